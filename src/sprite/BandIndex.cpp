#include "sprite/BandIndex.h"

namespace tessary {

namespace {

// The band index may hold this many entries per command, plus two per band
// (room for full-height backgrounds); beyond that it would cost more memory
// than the walk it saves.
constexpr uint64_t kIndexEntriesPerCommand = 16;

// Index entries hold columns in 16 bits: a wider target walks every command.
constexpr uint32_t kMaxIndexedWidth = 65535;

// Calls visit(index, inA, inB) once for every index in span a or span b.
template <class Visit>
void forEachInEither(BandSpan a, BandSpan b, Visit visit) {
    const auto in = [](uint32_t index, BandSpan span) { return index >= span.first && index < span.end; };
    for (uint32_t i = a.first; i < a.end; ++i) visit(i, true, in(i, b));
    for (uint32_t i = b.first; i < b.end; ++i) {
        if (!in(i, a)) visit(i, false, true);
    }
}

// Brings one sprite's entry in a list sorted by slot up to date: it leaves,
// enters, or stays with its columns moved.
void moveInList(EntryList& entries, const BandEntry& entry, std::size_t slotCount, bool wasIn, bool isIn) {
    const auto at = findSlot(entries, entry.slot, slotCount);
    if (wasIn && !isIn) {
        entries.erase(at);
    } else if (!wasIn && isIn) {
        entries.insert(at, entry);
    } else if (wasIn && isIn) {
        *at = entry;
    }
}

}  // namespace

bool BandIndex::fitsColumns() const { return layout_.getWidth() <= kMaxIndexedWidth; }

void BandIndex::startBuild() {
    // While most sprites move, the index is rebuilt every pass: the lists are
    // emptied, not freed, so that once they have grown, filling them again
    // allocates nothing and needs no counting pass first. Should a list fail
    // to grow, the half-filled index stays unused and every band walks every command.
    usable_ = false;
    bandEntries_.resize(layout_.getBandCount());
    tileEntries_.resize(std::size_t{layout_.getBandCount()} * layout_.getTilesPerBand());
    for (EntryList& list : bandEntries_) list.clear();
    for (EntryList& list : tileEntries_) list.clear();
}

uint64_t BandIndex::getBudget(std::size_t slotCount) const {
    // Both the band lists and the tile lists, and room for full-width
    // backgrounds in every band and tile.
    const uint64_t lists = uint64_t{layout_.getBandCount()} * (1 + uint64_t{layout_.getTilesPerBand()});
    return 2 * kIndexEntriesPerCommand * uint64_t{slotCount} + 2 * lists;
}

void BandIndex::drop() {
    usable_ = false;
    bandEntries_.clear();
    bandEntries_.shrink_to_fit();
    tileEntries_.clear();
    tileEntries_.shrink_to_fit();
    entryCount_ = 0;
}

void BandIndex::move(uint32_t slot, std::size_t slotCount, const Rect* oldRect, const Rect* newRect) {
    if (!usable_) return;
    const BandSpan from = oldRect != nullptr ? layout_.getBandSpan(*oldRect) : BandSpan{};
    const BandSpan to = newRect != nullptr ? layout_.getBandSpan(*newRect) : BandSpan{};
    // An empty band span lists the sprite in no tile either.
    const TileSpan fromTiles = from.first != from.end ? layout_.getTileSpan(*oldRect) : TileSpan{};
    const TileSpan toTiles = to.first != to.end ? layout_.getTileSpan(*newRect) : TileSpan{};
    // Only the slot matters for an entry that leaves.
    const BandEntry entry = newRect != nullptr ? makeEntry(slot, *newRect) : BandEntry{slot, 0, 0};
    forEachInEither(from, to, [&](uint32_t band, bool wasIn, bool isIn) {
        moveInList(bandEntries_[band], entry, slotCount, wasIn, isIn);
        forEachInEither(wasIn ? fromTiles : TileSpan{}, isIn ? toTiles : TileSpan{},
                        [&](uint32_t tile, bool wasInTile, bool isInTile) {
                            moveInList(tileList(band, tile), entry, slotCount, wasInTile, isInTile);
                        });
    });
    entryCount_ = entryCount_ + countEntries(to, toTiles) - countEntries(from, fromTiles);
    // Tall sprites moved over many thin bands: walking every command is now cheaper.
    if (entryCount_ > getBudget(slotCount)) drop();
}

BandEntry BandIndex::makeEntry(uint32_t slot, const Rect& rect) const {
    // Clipped to the target, the columns meet a dirty rectangle (which lies
    // inside it) exactly when the sprite's own columns do.
    const auto clip = [this](int32_t column) {
        return static_cast<uint16_t>(std::clamp<int64_t>(column, 0, layout_.getWidth()));
    };
    return BandEntry{slot, clip(rect.left), clip(rect.right)};
}

}  // namespace tessary
