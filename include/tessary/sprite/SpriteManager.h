#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <tessary/Export.h>
#include <tessary/sprite/ISprite.h>

namespace tessary {

/// One sprite of the manager's list with its id.
struct TESSARY_API SpriteEntry {
    int32_t id = 0;                   ///< The sprite's id.
    std::shared_ptr<ISprite> sprite;  ///< The sprite; the manager holds it.
    /// The order in which the sprites were added, counted from 0: sprites
    /// with equal z-orders are drawn in this order.
    uint64_t sequence = 0;
};

/// The registry of every sprite of one screen, kept in drawing order: ascending
/// z-order, and among equal z-orders the order in which the sprites were
/// added, whatever re-sorts happen. Sorting is lazy: it happens when the
/// drawer starts a frame.
///
/// Owned by the Screen and shared with whoever asks getSpriteManager(); it holds
/// every sprite. Used under the Screen's frame lock: in frame callbacks, or while
/// the Screen is not running.
class TESSARY_API SpriteManager {
public:
    SpriteManager() = default;
    virtual ~SpriteManager();

    SpriteManager(const SpriteManager&) = delete;
    SpriteManager& operator=(const SpriteManager&) = delete;

    /// Appends the sprite and marks the order stale. Throws
    /// std::invalid_argument for an empty reference.
    void add(std::shared_ptr<ISprite> sprite);

    /// The first entry with this id in the current order; empty if none.
    std::shared_ptr<ISprite> find(int32_t id) const;

    /// Takes the first entry with this id in the current order out of the
    /// list and returns its sprite (empty if none); the others keep their
    /// order, and the id may be added again. Screen::removeSprite() is the
    /// way to remove a sprite that may be on screen: it also redraws the
    /// area and keeps a frame being drawn intact.
    std::shared_ptr<ISprite> remove(int32_t id);

    ///@{
    /// Whether the order is stale: a sprite was added or changed its z-order
    /// (ISprite::invalidateOrder()) since the last sort.
    void markUnsorted();
    bool isUnsorted() const { return unsorted_; }
    ///@}

    /// Sorts by ascending z-order when the order is stale; sprites with equal
    /// z-orders stay in the order they were added.
    void sortIfUnsorted();

    /// Every sprite, in drawing order after a sort.
    const std::vector<SpriteEntry>& getEntries() const { return entries_; }

    /// Changes whenever the entries change place or number (an add, a removal, a sort),
    /// so that whoever keeps something per entry knows when to take it again.
    uint64_t getOrderVersion() const { return orderVersion_; }

private:
    bool unsorted_ = false;
    uint64_t orderVersion_ = 0;
    uint64_t nextSequence_ = 0;
    std::vector<SpriteEntry> entries_;
};

}  // namespace tessary
