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
#include <tessary/pixel/Image.h>
#include <tessary/pixel/TransformedBlit.h>
#include <tessary/sprite/SpriteBase.h>
#include <tessary/sprite/SpriteManager.h>
#include "sprite/OpaqueSource.h"
#include "sprite/SpriteDrawerState.h"
#include "sprite/SpriteHit.h"
#include "sprite/TransformedCommand.h"

namespace tessary {

namespace {

static_assert(SpriteDrawer::kMaxBandRects == RectJoining::kMaxRects);

constexpr uint32_t kMaxExtent = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());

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

// How many tiles a dirty rectangle may span and still be drawn from its
// tiles' lists, merged in drawing order; a wider one walks its band's list.
constexpr uint32_t kMaxMergedTiles = 2;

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

bool contains(const Rect& outer, const Rect& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

// Whatever lies below, the command leaves every pixel of `area` in a colour
// of its own: what lies below would be painted over unseen.
bool coversOpaquely(const DrawCommand& command, const Rect& area) {
    if (command.blendMode != BlendMode::Normal || command.opacity != 255 || !contains(command.rect, area)) {
        return false;
    }
    if (command.kind == DrawKind::Fill) return !command.color.isTranslucent();
    if (command.kind != DrawKind::Blit || command.image == nullptr) return false;
    const IImage& image = *command.image;
    if (isTransformedBlit(command)) {
        // The whole rectangle is drawn; every sample of opaque pixels is
        // opaque, bilinear ones too (their weights add up to one exactly),
        // and a tint alpha of 255 leaves it so.
        if (!drawsTransformed(command) || command.tint.getAlpha() != 255) return false;
    } else {
        // Only the part of the rectangle over source pixels is drawn.
        const int64_t sourceLeft = int64_t{command.rect.left} - command.sourceOrigin.x;
        const int64_t sourceTop = int64_t{command.rect.top} - command.sourceOrigin.y;
        if (sourceLeft > area.left || sourceTop > area.top || sourceLeft + image.getWidth() < area.right ||
            sourceTop + image.getHeight() < area.bottom) {
            return false;
        }
    }
    switch (image.getFormat()) {
        case PixelFormat::Gray8:
        case PixelFormat::Bgr24:
        case PixelFormat::Bgrx32: return true;
        case PixelFormat::GrayAlpha16:
        case PixelFormat::Bgra32: return isOpaqueImage(image);
    }
    return false;  // a format the kernels do not draw
}

BandLayout makeLayout(uint32_t width, uint32_t height, uint32_t requestedBandHeight) {
    checkedExtent(width, "width");
    checkedExtent(height, "height");
    return BandLayout(width, height, std::max<uint32_t>(1, std::min(requestedBandHeight, height)));
}

}  // namespace

SpriteDrawer::State::State(const BandLayout& bandLayout, std::weak_ptr<SpriteManager> spriteManager)
    : layout(bandLayout),
      manager(std::move(spriteManager)),
      dirty(bandLayout),
      snapshots{Snapshot(bandLayout), Snapshot(bandLayout)} {}

SpriteDrawer::SpriteDrawer(uint32_t width, uint32_t height, uint32_t requestedBandHeight,
                           std::weak_ptr<SpriteManager> manager)
    : state_(std::make_unique<State>(makeLayout(width, height, requestedBandHeight), std::move(manager))) {
    state_->self = this;
}

SpriteDrawer::~SpriteDrawer() = default;

uint32_t SpriteDrawer::getWidth() const { return state_->layout.getWidth(); }
uint32_t SpriteDrawer::getHeight() const { return state_->layout.getHeight(); }
uint32_t SpriteDrawer::getBandHeight() const { return state_->layout.getBandHeight(); }
uint32_t SpriteDrawer::getBandCount() const { return state_->layout.getBandCount(); }

bool SpriteDrawer::isDirty() const {
    return state_->frameOpen ? state_->dirty.frameDraws() : state_->dirty.isPending();
}

uint64_t SpriteDrawer::getBackgroundFillCount() const {
    return state_->totals.backgroundFills.load(std::memory_order_relaxed);
}

uint64_t SpriteDrawer::getCommandDrawCount() const {
    return state_->totals.commandDraws.load(std::memory_order_relaxed);
}

void SpriteDrawer::State::checkBandIndex(uint32_t index) const {
    if (index >= layout.getBandCount()) {
        throw std::out_of_range("SpriteDrawer: band " + std::to_string(index) + " of " +
                                std::to_string(layout.getBandCount()));
    }
}

Rect SpriteDrawer::getBandDirtyRect(uint32_t index) const {
    const State& s = *state_;
    s.checkBandIndex(index);
    return s.frameOpen ? s.dirty.getFrameRect(index) : s.dirty.getPendingRect(index);
}

uint32_t SpriteDrawer::getBandDirtyRectCount(uint32_t index) const {
    const State& s = *state_;
    s.checkBandIndex(index);
    return (s.frameOpen ? s.dirty.getFrameRects(index) : s.dirty.getPendingRects(index)).count;
}

Rect SpriteDrawer::getBandDirtyRect(uint32_t index, uint32_t rectangle) const {
    const State& s = *state_;
    s.checkBandIndex(index);
    const BandRects rects = s.frameOpen ? s.dirty.getFrameRects(index) : s.dirty.getPendingRects(index);
    if (rectangle >= rects.count) {
        throw std::out_of_range("SpriteDrawer: dirty rectangle " + std::to_string(rectangle) + " of " +
                                std::to_string(rects.count) + " in band " + std::to_string(index));
    }
    return rects.rects[rectangle];
}

void SpriteDrawer::setDamageMode(DamageMode mode) {
    if (mode != DamageMode::Band && mode != DamageMode::Rectangles) {
        throw std::invalid_argument("SpriteDrawer::setDamageMode: unknown damage mode " +
                                    std::to_string(static_cast<int32_t>(mode)));
    }
    state_->dirty.setMode(mode);
}

DamageMode SpriteDrawer::getDamageMode() const { return state_->dirty.getMode(); }

void SpriteDrawer::setBackground(const Color& color) {
    state_->background = opaqueBackground(color);
    state_->hasBackground = true;
}

void SpriteDrawer::invalidate(const Rect& rect) { state_->dirty.invalidate(rect); }

void SpriteDrawer::invalidate(const Rect& oldArea, const Rect& newArea) { state_->dirty.invalidate(oldArea, newArea); }

void SpriteDrawer::State::foldOpenFrameBack() {
    if (!frameOpen) return;
    dirty.foldFrameBack();
    endFrame();
}

void SpriteDrawer::beginFrame() {
    State& s = *state_;
    s.foldOpenFrameBack();
    s.frameOpen = true;
    // From here on the frame draws the newest commands, prepared or not.
    s.drawing = s.newest;
    if (!s.dirty.isPending()) return;
    // The screen keeps the manager alive for as long as the drawer; without
    // one there is nothing to draw, and the marks are dropped like drawn ones.
    s.frameManager = s.manager.lock();
    s.dirty.takeIntoFrame();
    s.frameHasBackground = s.hasBackground;
    s.frameBackground = s.background;
    if (!s.frameManager) {
        s.forgetCommands(*s.newest);
        return;
    }
    s.takeCommands(*s.newest, *s.frameManager);
}

void SpriteDrawer::prepareNextFrame() {
    State& s = *state_;
    // Only what the open frame leaves pending, and only while it is being
    // drawn: with nothing pending the next frame takes nothing either.
    if (!s.frameOpen || !s.dirty.frameDraws() || !s.dirty.isPending() || s.newest != s.drawing) return;
    const std::shared_ptr<SpriteManager> manager = s.manager.lock();
    if (!manager) return;
    // The open frame draws from its own snapshot, not from the manager.
    manager->sortIfUnsorted();
    // A few changed commands are moved in the index in less time than the
    // open frame's snapshot takes to copy: those are left to beginFrame.
    const bool everything = s.mustTakeEveryCommand(*manager);
    if (!everything && !s.changesRebuildIndex(*s.newest)) return;
    Snapshot& spare = s.drawing == &s.snapshots[0] ? s.snapshots[1] : s.snapshots[0];
    if (!everything) {
        // Only the commands and states: the index is rebuilt from them.
        spare.commands = s.drawing->commands;
        spare.states = s.drawing->states;
    }
    s.newest = &spare;
    s.takeCommands(*s.newest, *manager);
}

void SpriteDrawer::State::takeCommands(Snapshot& snapshot, SpriteManager& spriteManager) {
    spriteManager.sortIfUnsorted();
    if (mustTakeEveryCommand(spriteManager)) {
        takeEveryCommand(snapshot, spriteManager);
    } else {
        takeChangedCommands(snapshot);
    }
}

bool SpriteDrawer::State::mustTakeEveryCommand(const SpriteManager& spriteManager) const {
    return !haveCommands || spriteManager.getOrderVersion() != commandsOrderVersion;
}

bool SpriteDrawer::State::changesRebuildIndex(const Snapshot& snapshot) const {
    // Moving one sprite in the index costs a search and a shift per band and
    // tile it leaves or enters; when a good share of all sprites changed
    // (every flake of a snowfall moves each pass), one sweep over all of them
    // costs less.
    const std::size_t changes = changedSlots.size() + unreportedSlots.size();
    return changes != 0 && changes * kRebuildShare >= snapshot.states.size();
}

void SpriteDrawer::noteChanged(SpriteBase& sprite) { state_->noteChanged(sprite); }

void SpriteDrawer::State::noteChanged(SpriteBase& sprite) {
    const std::size_t slot = findNewestSlot(sprite);
    if (slot == newest->states.size()) return;
    // Room for every slot was reserved: reporting never allocates, so a
    // setter cannot fail after it changed the sprite.
    changedSlots.push_back(static_cast<uint32_t>(slot));
    sprite.changeReported_ = true;
}

void SpriteDrawer::State::takeEveryCommand(Snapshot& snapshot, const SpriteManager& spriteManager) {
    const std::vector<SpriteEntry>& entries = spriteManager.getEntries();
    if (entries.size() >= SpriteBase::kNoDrawerSlot) {
        forgetCommands(snapshot);
        throw std::length_error("SpriteDrawer: too many sprites, " + std::to_string(entries.size()));
    }
    forgetCommands(snapshot);
    // A program that spawned many sprites and let them go gets the memory back.
    if (entries.size() < snapshot.states.capacity() / 4) {
        snapshot.commands.shrink_to_fit();
        snapshot.states.shrink_to_fit();
        changedSlots.shrink_to_fit();
        unreportedSlots.shrink_to_fit();
    }
    snapshot.commands.resize(entries.size());
    snapshot.states.resize(entries.size());
    changedSlots.reserve(entries.size());
    for (uint32_t slot = 0; slot < entries.size(); ++slot) {
        // Sprites are separate heap objects, and after sorting their order
        // no longer follows their addresses: with many sprites, waiting for
        // each one's memory would cost more than everything else here.
        if (slot + kSnapshotPrefetchDistance < entries.size()) {
            prefetchObject(entries[slot + kSnapshotPrefetchDistance].sprite.get());
        }
        ISprite* sprite = entries[slot].sprite.get();
        snapshot.states[slot].sprite = sprite;
        auto* reporting = dynamic_cast<SpriteBase*>(sprite);
        if (reporting != nullptr && reporting->drawer_.lock().get() == self) {
            const uint32_t earlier = reporting->drawerSlot_;
            if (earlier < slot && snapshot.states[earlier].sprite == sprite) {
                // In the manager twice: one slot cannot stand for both.
                reporting->drawerSlot_ = SpriteBase::kNoDrawerSlot;
                unreportedSlots.push_back(earlier);
                unreportedSlots.push_back(slot);
            } else {
                reporting->drawerSlot_ = slot;
            }
            reporting->changeReported_ = false;
        } else {
            unreportedSlots.push_back(slot);
        }
        const bool visible = sprite->isVisible();
        snapshot.commands[slot] = sprite->getDrawCommand();
        snapshot.states[slot].visible = visible;
    }
    haveCommands = true;
    commandsOrderVersion = spriteManager.getOrderVersion();
    snapshot.buildIndex();
}

void SpriteDrawer::State::takeChangedCommands(Snapshot& snapshot) {
    const bool rebuild = changesRebuildIndex(snapshot);
    const IndexUpdate update = rebuild ? IndexUpdate::Later : IndexUpdate::Now;
    for (const uint32_t slot : changedSlots) {
        static_cast<SpriteBase*>(snapshot.states[slot].sprite)->changeReported_ = false;
        takeCommand(snapshot, slot, update);
    }
    changedSlots.clear();
    for (const uint32_t slot : unreportedSlots) takeCommand(snapshot, slot, update);
    if (rebuild) snapshot.buildIndex();
}

void SpriteDrawer::State::takeCommand(Snapshot& snapshot, uint32_t slot, IndexUpdate update) {
    SpriteState& state = snapshot.states[slot];
    // Read before the command changes; a rebuild later has no use for it.
    const Rect oldRect = snapshot.commands[slot].rect;
    const bool wasListed = state.visible;
    const bool visible = state.sprite->isVisible();
    snapshot.commands[slot] = state.sprite->getDrawCommand();
    state.visible = visible;
    if (update == IndexUpdate::Now) {
        snapshot.index.move(slot, snapshot.states.size(), wasListed ? &oldRect : nullptr, snapshot.getListedRect(slot));
    }
}

void SpriteDrawer::State::forgetCommands(Snapshot& snapshot) {
    // Sprites may be gone with their manager: nothing here touches them.
    snapshot.commands.clear();
    snapshot.states.clear();
    changedSlots.clear();
    unreportedSlots.clear();
    haveCommands = false;
    snapshot.index.drop();
}

std::vector<DrawCommand> SpriteDrawer::getCommands() const {
    const State& s = *state_;
    const Snapshot& drawn = *s.drawing;
    std::vector<DrawCommand> visible;
    if (!s.dirty.frameDraws()) return visible;
    for (std::size_t slot = 0; slot < drawn.states.size(); ++slot) {
        if (drawn.states[slot].visible) visible.push_back(drawn.commands[slot]);
    }
    return visible;
}

void SpriteDrawer::drawBand(uint32_t index, IImage& target) const {
    const State& s = *state_;
    s.checkBandIndex(index);
    if (!s.dirty.frameDraws()) return;
    State::BandWork work;
    for (const Rect& dirtyRect : s.dirty.getFrameRects(index)) s.drawRect(*s.drawing, index, dirtyRect, target, work);
    if (work.commandDraws != 0) s.totals.commandDraws.fetch_add(work.commandDraws, std::memory_order_relaxed);
    if (work.backgroundFills != 0) s.totals.backgroundFills.fetch_add(work.backgroundFills, std::memory_order_relaxed);
}

void SpriteDrawer::State::drawRect(const Snapshot& drawn, uint32_t index, const Rect& dirtyRect, IImage& target,
                                   BandWork& work) const {
    // An empty clip would clip nothing at all: the kernels would then draw the
    // whole band, outside the area that is presented.
    if (isEmpty(dirtyRect)) return;

    // Below height <= INT32_MAX, so it fits.
    const int32_t bandTop = static_cast<int32_t>(uint64_t{index} * layout.getBandHeight());
    const ClipContext context{
        Rect{dirtyRect.left, dirtyRect.top - bandTop, dirtyRect.right, dirtyRect.bottom - bandTop}, Point{0, -bandTop}};

    uint64_t draws = 0;
    if (!drawn.index.isUsable()) {
        draws = drawEveryVisible(drawn, dirtyRect, context, target, work);
    } else {
        const TileSpan tiles = layout.getTileSpan(dirtyRect);
        if (tiles.end - tiles.first > kMaxMergedTiles) {
            const auto makeWalk = [&] {
                return ListWalk<BandEntry>(drawn.index.getBandEntries(index), drawn.commands.data(), dirtyRect);
            };
            draws = drawWalk(drawn, makeWalk, dirtyRect, context, target, work);
        } else {
            static const EntryList none;
            const EntryList& second =
                tiles.end - tiles.first == 2 ? drawn.index.getTileEntries(index, tiles.first + 1) : none;
            const auto makeWalk = [&] {
                return MergedWalk<BandEntry>(drawn.index.getTileEntries(index, tiles.first), second,
                                             drawn.commands.data(), dirtyRect);
            };
            draws = drawWalk(drawn, makeWalk, dirtyRect, context, target, work);
        }
    }
    work.commandDraws += draws;
}

template <class MakeWalk>
uint64_t SpriteDrawer::State::drawWalk(const Snapshot& drawn, const MakeWalk& makeWalk, const Rect& dirtyRect,
                                       const ClipContext& context, IImage& target, BandWork& work) const {
    const std::vector<DrawCommand>& commands = drawn.commands;
    // Only an entry whose columns span the rectangle's can cover it, so the
    // search reads few commands besides the ones that are drawn anyway.
    const auto covers = [&](const BandEntry* entry) {
        return entry->left <= dirtyRect.left && entry->right >= dirtyRect.right &&
               coversOpaquely(commands[entry->slot], dirtyRect);
    };
    // The topmost cover is known only at the end of the walk. The entries of
    // a small rectangle are kept on the way, so that they are drawn from
    // there; a rectangle with more walks its list a second time.
    constexpr std::size_t kKeptEntries = 64;
    const BandEntry* kept[kKeptEntries];
    std::size_t count = 0;
    std::size_t cover = kKeptEntries;
    auto walk = makeWalk();
    const BandEntry* entry = walk.take();
    for (; entry != nullptr && count < kKeptEntries; entry = walk.take()) {
        if (covers(entry)) cover = count;
        kept[count++] = entry;
    }
    uint64_t draws = 0;
    if (entry == nullptr) {
        if (cover == kKeptEntries) {
            drawBackground(context, dirtyRect, target, work);
            cover = 0;
        }
        for (std::size_t k = cover; k < count; ++k)
            draws += drawCommand(commands[kept[k]->slot], dirtyRect, context, target);
        return draws;
    }
    const BandEntry* topCover = cover != kKeptEntries ? kept[cover] : nullptr;
    for (; entry != nullptr; entry = walk.take()) {
        if (covers(entry)) topCover = entry;
    }
    auto again = makeWalk();
    entry = again.take();
    if (topCover != nullptr) {
        // Both walks hand out the same entries in the same order.
        while (entry->slot != topCover->slot) entry = again.take();
    } else {
        drawBackground(context, dirtyRect, target, work);
    }
    for (; entry != nullptr; entry = again.take())
        draws += drawCommand(commands[entry->slot], dirtyRect, context, target);
    return draws;
}

uint64_t SpriteDrawer::State::drawEveryVisible(const Snapshot& drawn, const Rect& dirtyRect, const ClipContext& context,
                                               IImage& target, BandWork& work) const {
    const std::size_t count = drawn.commands.size();
    std::size_t first = count;
    for (std::size_t k = count; k-- > 0 && first == count;) {
        if (drawn.states[k].visible && coversOpaquely(drawn.commands[k], dirtyRect)) first = k;
    }
    if (first == count) {
        drawBackground(context, dirtyRect, target, work);
        first = 0;
    }
    uint64_t draws = 0;
    for (std::size_t k = first; k < count; ++k) {
        if (drawn.states[k].visible) draws += drawCommand(drawn.commands[k], dirtyRect, context, target);
    }
    return draws;
}

void SpriteDrawer::State::drawBackground(const ClipContext& context, const Rect& dirtyRect, IImage& target,
                                         BandWork& work) const {
    if (!frameHasBackground) return;
    fill(frameBackground, &context, target, BlendMode::Normal, dirtyRect, 255);
    ++work.backgroundFills;
}

bool SpriteDrawer::State::drawCommand(const DrawCommand& command, const Rect& dirtyRect, const ClipContext& context,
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
            if (isTransformedBlit(command)) {
                if (drawsTransformed(command)) {
                    blitTransformed(&context, *command.image, target, command.blendMode, command.rect,
                                    transformOf(command), command.opacity);
                }
                break;
            }
            if (OpaqueSource::serves(command)) {
                blit(command.sourceOrigin, &context, OpaqueSource(*command.image), target, command.blendMode,
                     command.rect, command.opacity);
                break;
            }
            blit(command.sourceOrigin, &context, *command.image, target, command.blendMode, command.rect,
                 command.opacity);
            break;
    }
    return true;
}

void SpriteDrawer::abandonFrame() noexcept { state_->foldOpenFrameBack(); }

void SpriteDrawer::endFrame() { state_->endFrame(); }

void SpriteDrawer::State::endFrame() {
    if (!frameOpen) return;
    frameOpen = false;
    dirty.clearFrame();
    frameManager.reset();
    keptForFrame.clear();
}

void SpriteDrawer::keepForOpenFrame(std::shared_ptr<const void> object) {
    State& s = *state_;
    if (s.frameOpen && s.dirty.frameDraws()) s.keptForFrame.push_back(std::move(object));
}

std::size_t SpriteDrawer::State::findNewestSlot(const SpriteBase& sprite) const {
    const uint32_t slot = sprite.drawerSlot_;
    if (slot >= newest->states.size() || newest->states[slot].sprite != &sprite) return newest->states.size();
    return slot;
}

void SpriteDrawer::forgetSprite(ISprite& sprite) {
    State& s = *state_;
    // Where it shows now, and where the drawer last took it to be.
    if (sprite.isVisible()) {
        const Rect area = sprite.getDrawCommand().rect;
        if (coversPixels(area)) invalidate(area);
    }
    auto* reporting = dynamic_cast<SpriteBase*>(&sprite);
    if (reporting == nullptr || reporting->drawer_.lock().get() != this) return;
    const std::size_t slot = s.findNewestSlot(*reporting);
    if (slot < s.newest->states.size() && s.newest->states[slot].visible) {
        const Rect& taken = s.newest->commands[slot].rect;
        if (coversPixels(taken)) invalidate(taken);
    }
    reporting->detach();
}

bool SpriteDrawer::State::newestFollows(const SpriteManager& spriteManager) const {
    return haveCommands && commandsOrderVersion == spriteManager.getOrderVersion() && !spriteManager.isUnsorted() &&
           newest->states.size() == spriteManager.getEntries().size();
}

std::shared_ptr<ISprite> SpriteDrawer::findSpriteAt(const Point& point) const {
    const State& s = *state_;
    if (point.x < 0 || point.y < 0 || uint32_t(point.x) >= s.layout.getWidth() ||
        uint32_t(point.y) >= s.layout.getHeight()) {
        return nullptr;
    }
    const std::shared_ptr<SpriteManager> spriteManager = s.manager.lock();
    if (!spriteManager) return nullptr;
    const std::vector<SpriteEntry>& entries = spriteManager->getEntries();
    const auto shows = [&](std::size_t entry) { return showsAt(*entries[entry].sprite, point); };
    if (spriteManager->isUnsorted()) {
        // The next frame sorts first: the topmost is the greatest z-order,
        // the latest added among equals.
        const SpriteEntry* top = nullptr;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const SpriteEntry& entry = entries[i];
            if (top != nullptr && !drawnAbove(entry, *top)) continue;
            if (shows(i)) top = &entry;
        }
        return top != nullptr ? top->sprite : nullptr;
    }
    if (!s.newestFollows(*spriteManager) || !s.newest->index.isUsable()) {
        for (std::size_t i = entries.size(); i-- > 0;) {
            if (shows(i)) return entries[i].sprite;
        }
        return nullptr;
    }
    // The slots follow the entries: the index lists every sprite that showed
    // near the point when its command was taken, and only the sprites that
    // changed since may show there now without being listed.
    const EntryList& near = s.newest->index.getTileEntries(uint32_t(point.y) / s.layout.getBandHeight(),
                                                           uint32_t(point.x) / s.layout.getTileWidth());
    std::size_t top = entries.size();
    for (auto entry = near.rbegin(); entry != near.rend(); ++entry) {
        if (shows(entry->slot)) {
            top = entry->slot;
            break;
        }
    }
    for (const std::vector<uint32_t>* changed : {&s.changedSlots, &s.unreportedSlots}) {
        for (const uint32_t slot : *changed) {
            if ((top == entries.size() || slot > top) && shows(slot)) top = slot;
        }
    }
    return top != entries.size() ? entries[top].sprite : nullptr;
}

}  // namespace tessary
