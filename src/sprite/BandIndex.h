#pragma once
// Which visible commands of a snapshot reach which band, and which column
// tile of a band, so that a small dirty rectangle looks only at the commands
// near it; the search that keeps the lists sorted; and the walks that hand a
// band's commands out in drawing order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <tessary/pixel/Geometry.h>
#include <tessary/sprite/DrawCommand.h>
#include "sprite/BandLayout.h"

namespace tessary {

// Hints only: the first two cache lines of an object, where its fields lie.
inline void prefetchObject(const void* object) {
#if defined(__GNUC__) || defined(__clang__)
    const char* bytes = static_cast<const char*>(object);
    __builtin_prefetch(bytes);
    __builtin_prefetch(bytes + 64);
#else
    (void)object;
#endif
}

// One visible command in a band's or a tile's list, with its columns clipped
// to the target, so that a walk skips what lies beside its dirty rectangle
// without reading the command itself.
struct BandEntry {
    uint32_t slot = 0;
    uint16_t left = 0;
    uint16_t right = 0;
};
using EntryList = std::vector<BandEntry>;

// The first entry of a list sorted by slot whose slot is not below `slot`.
// Where a sprite lies on the target has nothing to do with its place in the
// drawing order, so a list's slots spread evenly over 0 .. slotCount: the
// search starts where that puts the slot and widens from there. A plain
// binary search over a long band list waits for a cache miss at nearly
// every step.
template <class Entry>
typename std::vector<Entry>::iterator findSlot(std::vector<Entry>& entries, uint32_t slot, std::size_t slotCount) {
    const auto below = [](const Entry& entry, uint32_t key) { return entry.slot < key; };
    const std::size_t size = entries.size();
    const auto begin = entries.begin();
    if (size == 0 || slotCount == 0) return std::lower_bound(begin, entries.end(), slot, below);
    const std::size_t guess = std::min<std::size_t>(size - 1, uint64_t{slot} * size / slotCount);
    std::size_t low = 0;
    std::size_t high = 0;
    std::size_t step = 1;
    if (entries[guess].slot < slot) {
        // Everything before low is below the slot.
        low = guess + 1;
        high = low;
        while (high < size && entries[high].slot < slot) {
            low = high + 1;
            high += step;
            step *= 2;
        }
        high = std::min(high, size);
    } else {
        // entries[high] is not below the slot.
        high = guess;
        while (true) {
            if (high < step) {
                low = 0;
                break;
            }
            low = high - step;
            if (entries[low].slot < slot) {
                ++low;
                break;
            }
            high = low;
            step *= 2;
        }
    }
    return std::lower_bound(begin + std::ptrdiff_t(low), begin + std::ptrdiff_t(high), slot, below);
}

// How many entries ahead of the one being drawn a walk asks for a command's
// memory.
constexpr std::size_t kBandPrefetchDistance = 4;

// Whether an index entry's columns meet the rectangle's.
template <class Entry>
bool meetsColumns(const Entry& entry, const Rect& rect) {
    return entry.left < rect.right && rect.left < entry.right;
}

// The entries of one band's list whose columns meet the dirty rectangle, in
// drawing order. Nearly all of them do when a rectangle this wide is dirty,
// so the command a few entries on is asked for whatever its columns: a
// band's commands lie apart among all the sprites', each a cache miss once
// there are many.
template <class Entry>
class ListWalk {
public:
    ListWalk(const std::vector<Entry>& entries, const DrawCommand* commands, const Rect& dirtyRect)
        : at_(entries.data()), end_(entries.data() + entries.size()), commands_(commands), dirtyRect_(dirtyRect) {}

    const Entry* take() {
        while (at_ != end_) {
            const Entry* const entry = at_++;
            if (end_ - entry > std::ptrdiff_t{kBandPrefetchDistance}) {
                prefetchObject(&commands_[entry[kBandPrefetchDistance].slot]);
            }
            if (meetsColumns(*entry, dirtyRect_)) return entry;
        }
        return nullptr;
    }

private:
    const Entry* at_;
    const Entry* const end_;
    const DrawCommand* const commands_;
    const Rect& dirtyRect_;
};

// The entries of one or two tiles' lists whose columns meet the dirty
// rectangle, merged in drawing order; a command listed in both (it reaches
// both tiles) comes out once. Most entries of a tile lie beside a small
// rectangle, so only those that meet it have their commands asked for, as
// they come out of the merge a few places before they are taken.
template <class Entry>
class MergedWalk {
public:
    MergedWalk(const std::vector<Entry>& first, const std::vector<Entry>& second, const DrawCommand* commands,
               const Rect& dirtyRect)
        : a_(first.data()),
          aEnd_(first.data() + first.size()),
          b_(second.data()),
          bEnd_(second.data() + second.size()),
          commands_(commands),
          dirtyRect_(dirtyRect) {
        for (const Entry*& coming : ahead_) coming = nextMeeting();
    }

    const Entry* take() {
        const Entry* const entry = ahead_[at_];
        ahead_[at_] = nextMeeting();
        at_ = (at_ + 1) % kBandPrefetchDistance;
        return entry;
    }

private:
    const Entry* nextMeeting() {
        while (a_ != aEnd_ || b_ != bEnd_) {
            const Entry* entry;
            if (b_ == bEnd_ || (a_ != aEnd_ && a_->slot < b_->slot)) {
                entry = a_++;
            } else {
                if (a_ != aEnd_ && a_->slot == b_->slot) ++a_;
                entry = b_++;
            }
            if (meetsColumns(*entry, dirtyRect_)) {
                prefetchObject(&commands_[entry->slot]);
                return entry;
            }
        }
        return nullptr;
    }

    const Entry* a_;
    const Entry* const aEnd_;
    const Entry* b_;
    const Entry* const bEnd_;
    const DrawCommand* const commands_;
    const Rect& dirtyRect_;
    const Entry* ahead_[kBandPrefetchDistance] = {};
    std::size_t at_ = 0;
};

// The band index of one snapshot: band b's entries, in drawing order (by
// slot), are getBandEntries(b); each band is also cut into column tiles,
// each with the entries that reach it, in drawing order too, so that a small
// dirty rectangle walks the one or two tiles it lies in instead of its whole
// band. Unusable, and every band walks every command, when it would take
// more entries than the budget (many tall commands over very many bands) or
// the target is too wide for the entries' 16-bit columns.
class BandIndex {
public:
    explicit BandIndex(const BandLayout& layout) : layout_(layout) {}

    bool isUsable() const { return usable_; }

    // Lists, for each of slotCount slots in drawing order, the rectangle
    // listedRect(slot) points to, or nothing for a null pointer (a hidden
    // sprite). Throws what a list's growth throws, the index left unusable.
    template <class ListedRect>
    void build(std::size_t slotCount, ListedRect listedRect);
    // Frees every list; the index is unusable until it is built again.
    void drop();
    // Brings one slot's entries up to date: listed over oldRect before (or not
    // at all for null), over newRect now (or not at all). Drops the index
    // when it grows past its budget.
    void move(uint32_t slot, std::size_t slotCount, const Rect* oldRect, const Rect* newRect);

    const EntryList& getBandEntries(uint32_t band) const { return bandEntries_[band]; }
    const EntryList& getTileEntries(uint32_t band, uint32_t tile) const {
        return tileEntries_[std::size_t{band} * layout_.getTilesPerBand() + tile];
    }
    // Entries in all lists together.
    uint64_t getEntryCount() const { return entryCount_; }

private:
    EntryList& tileList(uint32_t band, uint32_t tile) {
        return tileEntries_[std::size_t{band} * layout_.getTilesPerBand() + tile];
    }
    bool fitsColumns() const;
    void startBuild();
    uint64_t getBudget(std::size_t slotCount) const;
    BandEntry makeEntry(uint32_t slot, const Rect& rect) const;
    // Band and tile entries one slot over `rect` takes.
    static uint64_t countEntries(BandSpan bands, TileSpan tiles) {
        return uint64_t{bands.end - bands.first} * (1 + tiles.end - tiles.first);
    }

    BandLayout layout_;
    bool usable_ = false;
    std::vector<EntryList> bandEntries_;
    std::vector<EntryList> tileEntries_;
    uint64_t entryCount_ = 0;
};

template <class ListedRect>
void BandIndex::build(std::size_t slotCount, ListedRect listedRect) {
    if (!fitsColumns()) {
        drop();
        return;
    }
    startBuild();
    const uint64_t budget = getBudget(slotCount);
    uint64_t entries = 0;
    for (uint32_t slot = 0; slot < slotCount; ++slot) {
        const Rect* rect = listedRect(slot);
        if (rect == nullptr) continue;
        const BandSpan bands = layout_.getBandSpan(*rect);
        if (bands.first == bands.end) continue;
        const TileSpan tiles = layout_.getTileSpan(*rect);
        entries += countEntries(bands, tiles);
        // Checked before the lists grow, so that they never hold more than the budget.
        if (entries > budget) {
            drop();
            return;
        }
        const BandEntry entry = makeEntry(slot, *rect);
        for (uint32_t band = bands.first; band < bands.end; ++band) {
            bandEntries_[band].push_back(entry);
            for (uint32_t tile = tiles.first; tile < tiles.end; ++tile) tileList(band, tile).push_back(entry);
        }
    }
    entryCount_ = entries;
    usable_ = true;
}

}  // namespace tessary
