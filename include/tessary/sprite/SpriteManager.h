#pragma once
// The registry of every sprite of one screen, kept in drawing order (ascending
// z-order). Sorting is lazy: it happens when the drawer starts a frame.

#include <cstdint>
#include <memory>
#include <vector>

#include <tessary/Export.h>
#include <tessary/sprite/ISprite.h>

namespace tessary {

struct TESSARY_API SpriteEntry {
    int32_t id = 0;
    std::shared_ptr<ISprite> sprite;
};

class TESSARY_API SpriteManager {
public:
    SpriteManager() = default;
    virtual ~SpriteManager();

    SpriteManager(const SpriteManager&) = delete;
    SpriteManager& operator=(const SpriteManager&) = delete;

    // Appends the sprite and marks the order stale. Throws
    // std::invalid_argument for an empty reference.
    void add(std::shared_ptr<ISprite> sprite);

    // The first entry with this id in the current order; empty if none.
    std::shared_ptr<ISprite> find(int32_t id) const;

    void markUnsorted();
    bool isUnsorted() const { return unsorted_; }

    // Unstable: sprites with equal z-orders may swap places on every sort.
    void sortIfUnsorted();

    const std::vector<SpriteEntry>& getEntries() const { return entries_; }

    // Changes whenever the entries change place or number (an add, a sort),
    // so that whoever keeps something per entry knows when to take it again.
    uint64_t getOrderVersion() const { return orderVersion_; }

private:
    bool unsorted_ = false;
    uint64_t orderVersion_ = 0;
    std::vector<SpriteEntry> entries_;
};

}  // namespace tessary
