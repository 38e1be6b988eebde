#include <tessary/sprite/SpriteDrawer.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include <tessary/pixel/Blit.h>
#include <tessary/pixel/Fill.h>
#include <tessary/sprite/SpriteBase.h>
#include <tessary/sprite/SpriteManager.h>

namespace tessary {

namespace {

constexpr uint32_t kMaxExtent = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());

// The band index may hold this many entries per command, plus two per band
// (room for full-height backgrounds); beyond that it would cost more memory
// than the walk it saves.
constexpr uint64_t kIndexEntriesPerCommand = 16;

// Index entries hold columns in 16 bits: a wider target walks every command.
constexpr uint32_t kMaxIndexedWidth = 65535;

// Taking the changed commands rebuilds the band index in one sweep once at
// least one sprite in this many changed.
constexpr std::size_t kRebuildShare = 8;

uint32_t checkedExtent(uint32_t value, const char* name) {
    if (value == 0 || value > kMaxExtent) {
        throw std::invalid_argument(std::string("SpriteDrawer: the target ") + name +
                                    " must be between 1 and 2147483647 pixels, got " + std::to_string(value));
    }
    return value;
}

// How many sprites ahead taking every command asks for a sprite's memory.
constexpr std::size_t kSnapshotPrefetchDistance = 8;

// How many entries ahead of the one being drawn drawBand asks for a
// command's memory.
constexpr std::size_t kBandPrefetchDistance = 4;

// Columns per tile of the band index. Narrow enough that a sprite-sized
// dirty rectangle walks a small share of its band, wide enough that a small
// sprite is listed in one tile, seldom two. Very wide targets get wider
// tiles, so that the empty lists stay few.
constexpr uint32_t kTileWidth = 64;
constexpr uint32_t kMaxTilesPerBand = 256;

// How many tiles a dirty rectangle may span and still be drawn from its
// tiles' lists, merged in drawing order; a wider one walks its band's list.
constexpr uint32_t kMaxMergedTiles = 2;

// Hints only: the first two cache lines of an object, where its fields lie.
void prefetchObject(const void* object) {
#if defined(__GNUC__) || defined(__clang__)
    const char* bytes = static_cast<const char*>(object);
    __builtin_prefetch(bytes);
    __builtin_prefetch(bytes + 64);
#else
    (void)object;
#endif
}

void prefetchSprite(const ISprite* sprite) { prefetchObject(sprite); }
void prefetchCommand(const DrawCommand* command) { prefetchObject(command); }

// Bounding box; an empty operand adds nothing.
Rect unite(const Rect& a, const Rect& b) {
    if (isEmpty(a)) return b;
    if (isEmpty(b)) return a;
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// The background as drawn: its alpha ignored, so that it is always opaque.
Color opaqueBackground(const Color& color) {
    switch (color.kind) {
        case ColorKind::Gray:
        case ColorKind::GrayAlpha: return Color::gray(color.components[0]);
        case ColorKind::Rgb:
        case ColorKind::Rgba: return Color::rgb(color.components[0], color.components[1], color.components[2]);
    }
    throw std::invalid_argument("SpriteDrawer::setBackground: unknown colour kind " +
                                std::to_string(static_cast<int32_t>(color.kind)));
}

// Whatever lies below, the command leaves every pixel of `area` in one known
// colour: then the background under it would be painted over unseen.
bool coversWithOpaqueFill(const DrawCommand& command, const Rect& area) {
    return command.kind == DrawKind::Fill && command.blendMode == BlendMode::Normal && command.opacity == 255 &&
           !command.color.isTranslucent() && command.rect.left <= area.left && command.rect.top <= area.top &&
           command.rect.right >= area.right && command.rect.bottom >= area.bottom;
}

// Calls visit(index, inA, inB) once for every index in span a or span b.
template <class Span, class Visit>
void forEachInEither(Span a, Span b, Visit visit) {
    const auto in = [](uint32_t index, Span span) { return index >= span.first && index < span.end; };
    for (uint32_t i = a.first; i < a.end; ++i) visit(i, true, in(i, b));
    for (uint32_t i = b.first; i < b.end; ++i) {
        if (!in(i, a)) visit(i, false, true);
    }
}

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

// Brings one sprite's entry in a list sorted by slot up to date: it leaves,
// enters, or stays with its columns moved.
template <class Entry>
void moveInList(std::vector<Entry>& entries, const Entry& entry, std::size_t slotCount, bool wasIn, bool isIn) {
    const auto at = findSlot(entries, entry.slot, slotCount);
    if (wasIn && !isIn) {
        entries.erase(at);
    } else if (!wasIn && isIn) {
        entries.insert(at, entry);
    } else if (wasIn && isIn) {
        *at = entry;
    }
}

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
                prefetchCommand(&commands_[entry[kBandPrefetchDistance].slot]);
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
                prefetchCommand(&commands_[entry->slot]);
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

}  // namespace

SpriteDrawer::SpriteDrawer(uint32_t width, uint32_t height, uint32_t requestedBandHeight,
                           std::weak_ptr<SpriteManager> manager)
    : manager_(std::move(manager)),
      width_(checkedExtent(width, "width")),
      height_(checkedExtent(height, "height")),
      bandHeight_(std::max<uint32_t>(1, std::min(requestedBandHeight, height))) {
    // Rounded up without forming height + bandHeight - 1, which could wrap.
    const uint32_t bandCount = height_ / bandHeight_ + (height_ % bandHeight_ != 0 ? 1 : 0);
    pendingBands_.assign(bandCount, Rect{});
    frameBands_.assign(bandCount, Rect{});
    tileWidth_ = std::max(kTileWidth, width_ / kMaxTilesPerBand + (width_ % kMaxTilesPerBand != 0 ? 1 : 0));
    tilesPerBand_ = width_ / tileWidth_ + (width_ % tileWidth_ != 0 ? 1 : 0);
}

SpriteDrawer::~SpriteDrawer() = default;

Rect SpriteDrawer::getBandArea(uint32_t index) const {
    // In 64 bits: the end of the last band may lie past INT32_MAX before it is
    // capped at the height.
    const uint64_t top = uint64_t{index} * bandHeight_;
    const uint64_t bottom = std::min<uint64_t>(height_, top + bandHeight_);
    return Rect{0, static_cast<int32_t>(top), static_cast<int32_t>(width_), static_cast<int32_t>(bottom)};
}

void SpriteDrawer::checkBandIndex(uint32_t index) const {
    if (index >= pendingBands_.size()) {
        throw std::out_of_range("SpriteDrawer: band " + std::to_string(index) + " of " +
                                std::to_string(pendingBands_.size()));
    }
}

Rect SpriteDrawer::getBandDirtyRect(uint32_t index) const {
    checkBandIndex(index);
    return frameOpen_ ? frameBands_[index] : pendingBands_[index];
}

void SpriteDrawer::setBackground(const Color& color) {
    background_ = opaqueBackground(color);
    hasBackground_ = true;
}

void SpriteDrawer::invalidate(const Rect& rect) {
    if (rect.left > rect.right || rect.top > rect.bottom) return;
    const Rect target{0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)};
    // Either all zero or inside the target, so both rows below are in 0 .. height.
    const Rect visible = intersect(rect, target);
    const uint64_t first = static_cast<uint64_t>(visible.top) / bandHeight_;
    const uint64_t end = std::min<uint64_t>(pendingBands_.size(),
                                            (static_cast<uint64_t>(visible.bottom) + bandHeight_ - 1) / bandHeight_);
    // A zero-width visible part (rect touching a side edge) is an identity for
    // intersect, so the bands it spans become wholly dirty; one of zero height
    // spans no band at all.
    for (uint64_t i = first; i < end; ++i) {
        const Rect part = intersect(visible, getBandArea(static_cast<uint32_t>(i)));
        if (!isEmpty(part)) pendingBands_[i] = unite(part, pendingBands_[i]);
    }
    if (!isEmpty(visible)) pendingDirty_ = true;
}

void SpriteDrawer::foldOpenFrameBack() {
    if (!frameOpen_) return;
    // Nothing it was to redraw may be lost: the next frame draws it instead.
    if (frameDraws_) {
        for (std::size_t i = 0; i < frameBands_.size(); ++i) pendingBands_[i] = unite(frameBands_[i], pendingBands_[i]);
        pendingDirty_ = true;
    }
    endFrame();
}

void SpriteDrawer::beginFrame() {
    foldOpenFrameBack();
    frameOpen_ = true;
    // From here on the frame draws the newest commands, prepared or not.
    drawn_ = model_;
    if (!pendingDirty_) return;
    // The screen keeps the manager alive for as long as the drawer; without
    // one there is nothing to draw, and the marks are dropped like drawn ones.
    frameManager_ = manager_.lock();
    frameDraws_ = true;
    frameBands_.swap(pendingBands_);
    pendingDirty_ = false;
    frameHasBackground_ = hasBackground_;
    frameBackground_ = background_;
    if (!frameManager_) {
        forgetCommands();
        return;
    }
    takeCommands(*frameManager_);
}

void SpriteDrawer::prepareNextFrame() {
    // Only what the open frame leaves pending, and only while it is being
    // drawn: with nothing pending the next frame takes nothing either.
    if (!frameOpen_ || !frameDraws_ || !pendingDirty_ || model_ != drawn_) return;
    const std::shared_ptr<SpriteManager> manager = manager_.lock();
    if (!manager) return;
    // The open frame draws from its own snapshot, not from the manager.
    manager->sortIfUnsorted();
    // A few changed commands are moved in the index in less time than the
    // open frame's snapshot takes to copy: those are left to beginFrame.
    const bool everything = mustTakeEveryCommand(*manager);
    if (!everything && !changesRebuildIndex()) return;
    Snapshot& spare = drawn_ == &snapshots_[0] ? snapshots_[1] : snapshots_[0];
    if (!everything) {
        // Only the commands and states: the index is rebuilt from them.
        spare.commands = drawn_->commands;
        spare.states = drawn_->states;
    }
    model_ = &spare;
    takeCommands(*manager);
}

void SpriteDrawer::takeCommands(SpriteManager& manager) {
    manager.sortIfUnsorted();
    if (mustTakeEveryCommand(manager)) {
        takeEveryCommand(manager);
    } else {
        takeChangedCommands();
    }
}

bool SpriteDrawer::mustTakeEveryCommand(const SpriteManager& manager) const {
    return !haveCommands_ || manager.getOrderVersion() != commandsOrderVersion_;
}

bool SpriteDrawer::changesRebuildIndex() const {
    // Moving one sprite in the index costs a search and a shift per band and
    // tile it leaves or enters; when a good share of all sprites changed
    // (every flake of a snowfall moves each pass), one sweep over all of them
    // costs less.
    const std::size_t changes = changedSlots_.size() + unreportedSlots_.size();
    return changes != 0 && changes * kRebuildShare >= model_->states.size();
}

void SpriteDrawer::noteChanged(SpriteBase& sprite) {
    const uint32_t slot = sprite.drawerSlot_;
    if (slot >= model_->states.size() || model_->states[slot].sprite != &sprite) return;
    // Room for every slot was reserved: reporting never allocates, so a
    // setter cannot fail after it changed the sprite.
    changedSlots_.push_back(slot);
    sprite.changeReported_ = true;
}

void SpriteDrawer::takeEveryCommand(const SpriteManager& manager) {
    Snapshot& model = *model_;
    const std::vector<SpriteEntry>& entries = manager.getEntries();
    if (entries.size() >= SpriteBase::kNoDrawerSlot) {
        forgetCommands();
        throw std::length_error("SpriteDrawer: too many sprites, " + std::to_string(entries.size()));
    }
    forgetCommands();
    model.commands.resize(entries.size());
    model.states.resize(entries.size());
    changedSlots_.reserve(entries.size());
    for (uint32_t slot = 0; slot < entries.size(); ++slot) {
        // Sprites are separate heap objects, and after sorting their order
        // no longer follows their addresses: with many sprites, waiting for
        // each one's memory would cost more than everything else here.
        if (slot + kSnapshotPrefetchDistance < entries.size()) {
            prefetchSprite(entries[slot + kSnapshotPrefetchDistance].sprite.get());
        }
        ISprite* sprite = entries[slot].sprite.get();
        model.states[slot].sprite = sprite;
        auto* reporting = dynamic_cast<SpriteBase*>(sprite);
        if (reporting != nullptr && reporting->drawer_.lock().get() == this) {
            const uint32_t earlier = reporting->drawerSlot_;
            if (earlier < slot && model.states[earlier].sprite == sprite) {
                // In the manager twice: one slot cannot stand for both.
                reporting->drawerSlot_ = SpriteBase::kNoDrawerSlot;
                unreportedSlots_.push_back(earlier);
                unreportedSlots_.push_back(slot);
            } else {
                reporting->drawerSlot_ = slot;
            }
            reporting->changeReported_ = false;
        } else {
            unreportedSlots_.push_back(slot);
        }
        const bool visible = sprite->isVisible();
        model.commands[slot] = sprite->getDrawCommand();
        model.states[slot].visible = visible;
    }
    haveCommands_ = true;
    commandsOrderVersion_ = manager.getOrderVersion();
    buildBandIndex();
}

void SpriteDrawer::takeChangedCommands() {
    const bool rebuild = changesRebuildIndex();
    const IndexUpdate update = rebuild ? IndexUpdate::Later : IndexUpdate::Now;
    for (const uint32_t slot : changedSlots_) {
        static_cast<SpriteBase*>(model_->states[slot].sprite)->changeReported_ = false;
        takeCommand(slot, update);
    }
    changedSlots_.clear();
    for (const uint32_t slot : unreportedSlots_) takeCommand(slot, update);
    if (rebuild) buildBandIndex();
}

void SpriteDrawer::takeCommand(uint32_t slot, IndexUpdate update) {
    Snapshot& model = *model_;
    SpriteState& state = model.states[slot];
    const Rect oldRect = model.commands[slot].rect;
    // Read before the command changes; a rebuild later has no use for it.
    const BandSpan oldSpan = update == IndexUpdate::Now ? getIndexedSpan(slot, oldRect) : BandSpan{};
    const bool visible = state.sprite->isVisible();
    model.commands[slot] = state.sprite->getDrawCommand();
    state.visible = visible;
    if (update == IndexUpdate::Now) {
        moveInBandIndex(slot, oldSpan, getIndexedSpan(slot, model.commands[slot].rect), oldRect,
                        model.commands[slot].rect);
    }
}

void SpriteDrawer::forgetCommands() {
    // Sprites may be gone with their manager: nothing here touches them.
    model_->commands.clear();
    model_->states.clear();
    changedSlots_.clear();
    unreportedSlots_.clear();
    haveCommands_ = false;
    dropBandIndex();
}

uint64_t SpriteDrawer::getBandIndexBudget() const {
    // Both the band lists and the tile lists, and room for full-width
    // backgrounds in every band and tile.
    const uint64_t lists = uint64_t{pendingBands_.size()} * (1 + uint64_t{tilesPerBand_});
    return 2 * kIndexEntriesPerCommand * uint64_t{model_->states.size()} + 2 * lists;
}

void SpriteDrawer::buildBandIndex() {
    Snapshot& model = *model_;
    if (width_ > kMaxIndexedWidth) {
        dropBandIndex();
        return;
    }
    // While most sprites move, the index is rebuilt every pass: the lists are
    // emptied, not freed, so that once they have grown, filling them again
    // allocates nothing and needs no counting pass first. Should a list fail
    // to grow, the half-filled index stays unused and every band walks every command.
    model.bandIndexed = false;
    model.bandEntries.resize(pendingBands_.size());
    model.tileEntries.resize(pendingBands_.size() * tilesPerBand_);
    for (EntryList& list : model.bandEntries) list.clear();
    for (EntryList& list : model.tileEntries) list.clear();
    const uint64_t budget = getBandIndexBudget();
    uint64_t entries = 0;
    for (uint32_t slot = 0; slot < model.states.size(); ++slot) {
        const BandSpan span = getIndexedSpan(slot, model.commands[slot].rect);
        if (span.first == span.end) continue;
        const Rect& rect = model.commands[slot].rect;
        const TileSpan tiles = getTileSpan(rect);
        entries += uint64_t{span.end - span.first} * (1 + tiles.end - tiles.first);
        // Checked before the lists grow, so that they never hold more than the budget.
        if (entries > budget) {
            dropBandIndex();
            return;
        }
        const BandEntry entry = makeBandEntry(slot, rect);
        for (uint32_t band = span.first; band < span.end; ++band) {
            model.bandEntries[band].push_back(entry);
            for (uint32_t tile = tiles.first; tile < tiles.end; ++tile)
                getTileEntries(model, band, tile).push_back(entry);
        }
    }
    model.bandIndexEntries = entries;
    model.bandIndexed = true;
}

void SpriteDrawer::dropBandIndex() {
    model_->bandIndexed = false;
    model_->bandEntries.clear();
    model_->bandEntries.shrink_to_fit();
    model_->tileEntries.clear();
    model_->tileEntries.shrink_to_fit();
    model_->bandIndexEntries = 0;
}

void SpriteDrawer::moveInBandIndex(uint32_t slot, BandSpan from, BandSpan to, const Rect& oldRect,
                                   const Rect& newRect) {
    Snapshot& model = *model_;
    if (!model.bandIndexed) return;
    // An empty band span lists the sprite in no tile either.
    const TileSpan fromTiles = from.first != from.end ? getTileSpan(oldRect) : TileSpan{};
    const TileSpan toTiles = to.first != to.end ? getTileSpan(newRect) : TileSpan{};
    const BandEntry entry = makeBandEntry(slot, newRect);
    forEachInEither(from, to, [&](uint32_t band, bool wasIn, bool isIn) {
        moveInList(model.bandEntries[band], entry, model.states.size(), wasIn, isIn);
        forEachInEither(wasIn ? fromTiles : TileSpan{}, isIn ? toTiles : TileSpan{},
                        [&](uint32_t tile, bool wasInTile, bool isInTile) {
                            moveInList(getTileEntries(model, band, tile), entry, model.states.size(), wasInTile,
                                       isInTile);
                        });
    });
    const uint64_t fromEntries = uint64_t{from.end - from.first} * (1 + fromTiles.end - fromTiles.first);
    const uint64_t toEntries = uint64_t{to.end - to.first} * (1 + toTiles.end - toTiles.first);
    model.bandIndexEntries = model.bandIndexEntries + toEntries - fromEntries;
    // Tall sprites moved over many thin bands: walking every command is now cheaper.
    if (model.bandIndexEntries > getBandIndexBudget()) dropBandIndex();
}

SpriteDrawer::BandEntry SpriteDrawer::makeBandEntry(uint32_t slot, const Rect& rect) const {
    // Clipped to the target, the columns meet a dirty rectangle (which lies
    // inside it) exactly when the sprite's own columns do.
    const auto clip = [this](int32_t column) { return static_cast<uint16_t>(std::clamp<int64_t>(column, 0, width_)); };
    return BandEntry{slot, clip(rect.left), clip(rect.right)};
}

SpriteDrawer::BandSpan SpriteDrawer::getIndexedSpan(uint32_t slot, const Rect& rect) const {
    return model_->states[slot].visible ? getBandSpan(rect) : BandSpan{};
}

SpriteDrawer::TileSpan SpriteDrawer::getTileSpan(const Rect& rect) const {
    // Called for rectangles that share pixels with the target, so the clamped
    // columns are not empty.
    const auto left = static_cast<uint32_t>(std::max(rect.left, 0));
    const auto right = static_cast<uint32_t>(std::min<int64_t>(rect.right, width_));
    return TileSpan{left / tileWidth_, (right - 1) / tileWidth_ + 1};
}

SpriteDrawer::BandSpan SpriteDrawer::getBandSpan(const Rect& rect) const {
    const auto width = static_cast<int32_t>(width_);
    const auto height = static_cast<int32_t>(height_);
    // Bands span the full width, so sharing a pixel with one is a matter of rows.
    if (!shareAnyPixel(rect, Rect{0, 0, width, height})) {
        return BandSpan{};
    }
    const auto top = static_cast<uint64_t>(std::max(rect.top, 0));
    const auto bottom = static_cast<uint64_t>(std::min(rect.bottom, height));
    return BandSpan{static_cast<uint32_t>(top / bandHeight_),
                    static_cast<uint32_t>((bottom + bandHeight_ - 1) / bandHeight_)};
}

std::vector<DrawCommand> SpriteDrawer::getCommands() const {
    const Snapshot& drawn = *drawn_;
    std::vector<DrawCommand> visible;
    if (!frameDraws_) return visible;
    for (std::size_t slot = 0; slot < drawn.states.size(); ++slot) {
        if (drawn.states[slot].visible) visible.push_back(drawn.commands[slot]);
    }
    return visible;
}

void SpriteDrawer::drawBand(uint32_t index, IImage& target) const {
    const Snapshot& drawn = *drawn_;
    checkBandIndex(index);
    if (!frameDraws_) return;
    const Rect& dirtyRect = frameBands_[index];
    // An empty clip would clip nothing at all: the kernels would then draw the
    // whole band, outside the area that is presented.
    if (isEmpty(dirtyRect)) return;

    // Below height <= INT32_MAX, so it fits.
    const int32_t bandTop = static_cast<int32_t>(uint64_t{index} * bandHeight_);
    const ClipContext context{
        Rect{dirtyRect.left, dirtyRect.top - bandTop, dirtyRect.right, dirtyRect.bottom - bandTop}, Point{0, -bandTop}};
    const auto reaches = [&](const DrawCommand& command) { return shareAnyPixel(command.rect, dirtyRect); };

    // Counted per band, so that workers meet on the counter once a band.
    uint64_t draws = 0;
    if (!drawn.bandIndexed) {
        std::size_t k = 0;
        while (k < drawn.commands.size() && !(drawn.states[k].visible && reaches(drawn.commands[k]))) ++k;
        drawBackgroundIfUncovered(k < drawn.commands.size() ? &drawn.commands[k] : nullptr, dirtyRect, context, target);
        for (; k < drawn.commands.size(); ++k) {
            if (drawn.states[k].visible) draws += drawCommand(drawn.commands[k], dirtyRect, context, target);
        }
    } else {
        const TileSpan tiles = getTileSpan(dirtyRect);
        if (tiles.end - tiles.first > kMaxMergedTiles) {
            ListWalk<BandEntry> walk(drawn.bandEntries[index], drawn.commands.data(), dirtyRect);
            draws = drawWalk(walk, dirtyRect, context, target);
        } else {
            static const EntryList none;
            MergedWalk<BandEntry> walk(
                getTileEntries(drawn, index, tiles.first),
                tiles.end - tiles.first == 2 ? getTileEntries(drawn, index, tiles.first + 1) : none,
                drawn.commands.data(), dirtyRect);
            draws = drawWalk(walk, dirtyRect, context, target);
        }
    }
    commandDraws_.fetch_add(draws, std::memory_order_relaxed);
}

template <class Walk>
uint64_t SpriteDrawer::drawWalk(Walk& walk, const Rect& dirtyRect, const ClipContext& context, IImage& target) const {
    const std::vector<DrawCommand>& commands = drawn_->commands;
    const auto reaches = [&](const BandEntry* entry) { return shareAnyPixel(commands[entry->slot].rect, dirtyRect); };
    const BandEntry* entry = walk.take();
    while (entry != nullptr && !reaches(entry)) entry = walk.take();
    drawBackgroundIfUncovered(entry != nullptr ? &commands[entry->slot] : nullptr, dirtyRect, context, target);
    uint64_t draws = 0;
    for (; entry != nullptr; entry = walk.take()) {
        draws += drawCommand(commands[entry->slot], dirtyRect, context, target);
    }
    return draws;
}

void SpriteDrawer::drawBackgroundIfUncovered(const DrawCommand* lowest, const Rect& dirtyRect,
                                             const ClipContext& context, IImage& target) const {
    if (!frameHasBackground_) return;
    if (lowest != nullptr && coversWithOpaqueFill(*lowest, dirtyRect)) return;
    fill(frameBackground_, &context, target, BlendMode::Normal, dirtyRect, 255);
    backgroundFills_.fetch_add(1, std::memory_order_relaxed);
}

bool SpriteDrawer::drawCommand(const DrawCommand& command, const Rect& dirtyRect, const ClipContext& context,
                               IImage& target) const {
    // Rejecting here is cheaper than a trip through the dispatcher, and it
    // keeps an empty sprite rectangle from counting as "the whole clip".
    if (!shareAnyPixel(command.rect, dirtyRect)) return false;
    switch (command.kind) {
        case DrawKind::Fill:
            fill(command.color, &context, target, command.blendMode, command.rect, command.opacity);
            break;
        case DrawKind::Blit:
            if (command.image == nullptr) break;
            blit(command.sourceOrigin, &context, *command.image, target, command.blendMode, command.rect,
                 command.opacity);
            break;
    }
    return true;
}

void SpriteDrawer::abandonFrame() noexcept { foldOpenFrameBack(); }

void SpriteDrawer::endFrame() {
    if (!frameOpen_) return;
    frameOpen_ = false;
    if (!frameDraws_) return;
    frameDraws_ = false;
    std::fill(frameBands_.begin(), frameBands_.end(), Rect{});
    frameManager_.reset();
}

}  // namespace tessary
