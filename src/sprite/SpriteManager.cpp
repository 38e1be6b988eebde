#include <tessary/sprite/SpriteManager.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>

namespace tessary {

namespace {

// What the sort orders by, read once per sprite rather than through a
// virtual call at every comparison.
struct SortKey {
    int32_t zOrder;
    uint32_t index;
    uint64_t sequence;
};

}  // namespace

SpriteManager::~SpriteManager() {
    // Sprites die in the order they were registered, not in whatever order the
    // vector's destructor happens to pick.
    for (SpriteEntry& entry : entries_) entry.sprite.reset();
}

void SpriteManager::add(std::shared_ptr<ISprite> sprite) {
    if (!sprite) throw std::invalid_argument("SpriteManager::add: empty sprite reference");
    const int32_t id = sprite->getId();
    entries_.push_back(SpriteEntry{id, std::move(sprite), nextSequence_});
    ++nextSequence_;
    ++orderVersion_;
    markUnsorted();
}

std::shared_ptr<ISprite> SpriteManager::find(int32_t id) const {
    for (const SpriteEntry& entry : entries_) {
        if (entry.id == id) return entry.sprite;
    }
    return nullptr;
}

std::shared_ptr<ISprite> SpriteManager::remove(int32_t id) {
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [id](const SpriteEntry& entry) { return entry.id == id; });
    if (found == entries_.end()) return nullptr;
    std::shared_ptr<ISprite> sprite = std::move(found->sprite);
    entries_.erase(found);
    ++orderVersion_;
    // A program that spawned many sprites and let them go gets the memory back.
    if (entries_.size() < entries_.capacity() / 4) entries_.shrink_to_fit();
    return sprite;
}

void SpriteManager::markUnsorted() { unsorted_ = true; }

void SpriteManager::sortIfUnsorted() {
    if (!unsorted_) return;
    // The keys are read afresh: a z-order changed since the last sort is the
    // reason we are sorting at all. The creation sequence breaks ties, so
    // that sprites of one z-order never swap places.
    std::vector<SortKey> keys(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        keys[i] = SortKey{entries_[i].sprite->getZOrder(), static_cast<uint32_t>(i), entries_[i].sequence};
    }
    std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
        return a.zOrder != b.zOrder ? a.zOrder < b.zOrder : a.sequence < b.sequence;
    });
    std::vector<SpriteEntry> sorted;
    sorted.reserve(entries_.size());
    for (const SortKey& key : keys) sorted.push_back(std::move(entries_[key.index]));
    entries_.swap(sorted);
    unsorted_ = false;
    ++orderVersion_;
}

}  // namespace tessary
