#pragma once
// What a SpriteDrawer keeps: the pending and the open frame's dirty
// rectangles, and every sprite's draw command from frame to frame, in one or
// two snapshots, each with its own band index.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <tessary/pixel/Color.h>
#include <tessary/pixel/Geometry.h>
#include <tessary/sprite/DrawCommand.h>
#include <tessary/sprite/SpriteDrawer.h>
#include "sprite/BandIndex.h"
#include "sprite/BandLayout.h"
#include "sprite/DirtyBands.h"

namespace tessary {

class ISprite;
class SpriteBase;
class SpriteManager;

// What the drawer keeps of each sprite besides its command.
struct SpriteState {
    ISprite* sprite = nullptr;
    bool visible = false;
};

// Every sprite's command and state, one slot per manager entry in drawing
// order, with the band index over the visible ones. The commands apart from
// the rest, so that drawing a band reads nothing else.
struct Snapshot {
    explicit Snapshot(const BandLayout& layout) : index(layout) {}

    // The rectangle the slot is listed over in the index: none while hidden.
    const Rect* getListedRect(uint32_t slot) const { return states[slot].visible ? &commands[slot].rect : nullptr; }
    void buildIndex() {
        index.build(states.size(), [this](uint32_t slot) { return getListedRect(slot); });
    }

    std::vector<DrawCommand> commands;
    std::vector<SpriteState> states;
    BandIndex index;
};

struct SpriteDrawer::State {
    State(const BandLayout& layout, std::weak_ptr<SpriteManager> manager);

    void checkBandIndex(uint32_t index) const;
    void foldOpenFrameBack();
    void endFrame();
    // Sorts the manager if needed and brings the snapshot up to date with it.
    void takeCommands(Snapshot& snapshot, SpriteManager& manager);
    bool mustTakeEveryCommand(const SpriteManager& manager) const;
    // Whether the changes reported so far are many enough that the index is
    // rebuilt in one sweep rather than moved entry by entry.
    bool changesRebuildIndex(const Snapshot& snapshot) const;
    void takeEveryCommand(Snapshot& snapshot, const SpriteManager& manager);
    void takeChangedCommands(Snapshot& snapshot);
    // Whether taking a command moves it in the band index at once, or leaves
    // that to a rebuild after all changed commands are taken.
    enum class IndexUpdate { Now, Later };
    void takeCommand(Snapshot& snapshot, uint32_t slot, IndexUpdate update);
    void forgetCommands(Snapshot& snapshot);
    void noteChanged(SpriteBase& sprite);
    // The slot of the newest snapshot that holds the sprite's command, or
    // none (the snapshot's size).
    std::size_t findNewestSlot(const SpriteBase& sprite) const;
    // Whether the newest snapshot's slots and index stand for the manager's
    // entries as they are now.
    bool newestFollows(const SpriteManager& manager) const;

    // What drawing one band did, counted by the thread that draws it and
    // added to the drawer's totals once a band: several threads adding once
    // a rectangle would pass the counters' cache line between processors
    // hundreds of times a frame.
    struct BandWork {
        uint64_t commandDraws = 0;
        uint64_t backgroundFills = 0;
    };

    // Composes one dirty rectangle of band `index`, with itself as the clip.
    void drawRect(const Snapshot& drawn, uint32_t index, const Rect& dirtyRect, IImage& target, BandWork& work) const;
    // Draws the commands that fresh walks (makeWalk()) hand out, in drawing
    // order from the band index, that reach the dirty rectangle: from the
    // topmost one that covers it opaquely, or else the background first
    // where set. Returns how many were drawn.
    template <class MakeWalk>
    uint64_t drawWalk(const Snapshot& drawn, const MakeWalk& makeWalk, const Rect& dirtyRect,
                      const ClipContext& context, IImage& target, BandWork& work) const;
    // The same over every visible command, for a snapshot without an index.
    uint64_t drawEveryVisible(const Snapshot& drawn, const Rect& dirtyRect, const ClipContext& context, IImage& target,
                              BandWork& work) const;
    void drawBackground(const ClipContext& context, const Rect& dirtyRect, IImage& target, BandWork& work) const;
    // True when the command reached the dirty rectangle and went to the kernels.
    bool drawCommand(const DrawCommand& command, const Rect& dirtyRect, const ClipContext& context,
                     IImage& target) const;

    const BandLayout layout;
    const std::weak_ptr<SpriteManager> manager;

    // What the next frame will draw, and what the open frame draws.
    DirtyBands dirty;
    bool hasBackground = false;
    Color background;
    // Slots of sprites that reported a change since their command was taken.
    std::vector<uint32_t> changedSlots;

    // The open frame: read by drawBand, changed only by beginFrame and endFrame.
    bool frameOpen = false;
    bool frameHasBackground = false;
    Color frameBackground;
    // Holds every sprite, and so every image the commands point to, until the frame closes.
    std::shared_ptr<SpriteManager> frameManager;
    // Sprites taken out of the manager and images sprites no longer show
    // while the frame is open, held until it closes.
    std::vector<std::shared_ptr<const void>> keptForFrame;

    // newest: the commands beginFrame and prepareNextFrame bring up to date,
    // which the slots of sprites refer to; drawing: the ones the open frame
    // draws. The same snapshot, unless the next frame has been prepared into
    // the other while the open one is drawn. Each helper is handed, or names,
    // the one it works on.
    Snapshot snapshots[2];
    Snapshot* newest = &snapshots[0];
    const Snapshot* drawing = &snapshots[0];
    // The manager's order the slots follow; the newest snapshot is valid only when set.
    bool haveCommands = false;
    uint64_t commandsOrderVersion = 0;
    // Slots of sprites that cannot report their changes (another ISprite, or
    // one whose drawer link is not this drawer): taken again every frame.
    std::vector<uint32_t> unreportedSlots;
    // The drawer itself, which sprites link to.
    const SpriteDrawer* self = nullptr;

    // Written by the drawing threads; on a cache line of their own, so that
    // their writes do not move what the threads read while they draw.
    struct alignas(64) Totals {
        std::atomic<uint64_t> backgroundFills{0};
        std::atomic<uint64_t> commandDraws{0};
    };
    mutable Totals totals;
};

}  // namespace tessary
