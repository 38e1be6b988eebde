#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <tessary/Export.h>
#include <tessary/pixel/Color.h>
#include <tessary/pixel/Geometry.h>
#include <tessary/pixel/IImage.h>
#include <tessary/sprite/DrawCommand.h>

namespace tessary {

class ISprite;
class SpriteBase;
class SpriteManager;

/// Composes the sprites of one screen band by band. The target is cut into
/// horizontal bands with one dirty rectangle each; a frame redraws only those
/// rectangles.
///
/// Cost follows change. The drawer keeps every sprite's draw command, in
/// drawing order, from frame to frame, with an index of the commands that
/// reach each band and each column tile of a band, so that a small dirty
/// rectangle looks only at the commands near it. A sprite reports each
/// change of what it draws (through its weak link to the drawer), and the
/// next frame takes again only the commands of the sprites that reported,
/// moving them in the index, or rebuilding the index in one sweep when many
/// changed at once. Only an added sprite or a re-sort of the manager makes a
/// frame take every command again. A frame then costs the changed sprites
/// plus the draws its dirty rectangles need, however many sprites stand
/// still elsewhere.
///
/// Frames. beginFrame() opens a frame: it takes the dirty rectangles marked so
/// far and brings the commands up to date, and from then on drawBand() reads
/// only that frame's own state. Everything that happens while
/// the frame is open -- invalidations, sprite changes, sprites created or
/// dropped, a new background -- leaves the open frame as it was (the frame
/// keeps alive whatever it draws) and is kept for the next frame: endFrame()
/// closes the frame and clears nothing that arrived in the meantime. One frame
/// is open at a time; render workers call drawBand concurrently for different
/// bands while the thread that opened the frame goes on changing sprites.
///
/// While the frame is drawn, the thread that opened it may prepare the next
/// one (prepareNextFrame()): the commands changed so far are taken into a
/// second snapshot, which the next beginFrame() only brings up to date. The
/// next frame draws exactly what it would have drawn without the head start.
///
/// While a frame is open, isDirty(), getBandDirtyRect() and getCommands()
/// describe that frame, which is what the workers draw; otherwise they
/// describe what the next frame will draw. After endFrame(), isDirty() tells
/// whether anything is pending for the next frame.
///
/// Owned by the Screen. Everything but drawBand() belongs to the thread that
/// holds the Screen's frame lock.
class TESSARY_API SpriteDrawer {
public:
    /// Band height = min(requestedBandHeight, height), at least 1 row (a target
    /// wider than 8192 pixels gets a requested height of 0 from the screen).
    /// Throws std::invalid_argument unless 1 <= width, height <= INT32_MAX:
    /// dirty rectangles are int32 Rects. Without a background until
    /// setBackground is called.
    SpriteDrawer(uint32_t width, uint32_t height, uint32_t requestedBandHeight, std::weak_ptr<SpriteManager> manager);
    virtual ~SpriteDrawer();

    SpriteDrawer(const SpriteDrawer&) = delete;
    SpriteDrawer& operator=(const SpriteDrawer&) = delete;

    /// Marks the part of rect inside the target for redraw in the next frame.
    /// An empty rect (zero width or height) means the whole target. A rect
    /// that only touches the left or right edge marks the bands it spans
    /// wholly but does not make the drawer dirty; one touching only the top or
    /// bottom edge marks nothing. An inverted rect (left > right or top >
    /// bottom) covers no pixel and marks nothing.
    void invalidate(const Rect& rect);
    /// The open frame draws something, or, with no frame open, the next one
    /// will (see Frames above).
    bool isDirty() const { return frameOpen_ ? frameDraws_ : pendingDirty_; }

    /// The colour a dirty rectangle's pixels show where no visible command
    /// covers them, from the next frame on: composition starts from it. Its
    /// alpha is ignored: the background is opaque, so every presented pixel is
    /// defined. Throws std::invalid_argument for a colour of unknown kind.
    /// Without a background, such pixels keep whatever the band image held.
    void setBackground(const Color& color);
    /// Background fills drawn so far. A band whose lowest reaching command is
    /// an opaque Normal fill over the whole dirty rectangle needs none. Any
    /// thread may ask.
    uint64_t getBackgroundFillCount() const { return backgroundFills_.load(std::memory_order_relaxed); }
    /// Commands drawn so far: each command that reached a band's dirty
    /// rectangle counts once for that band. Any thread may ask.
    uint64_t getCommandDrawCount() const { return commandDraws_.load(std::memory_order_relaxed); }

    /// Opens a frame (see Frames above). When something is pending it sorts
    /// the manager if needed and takes the draw commands of the sprites that
    /// changed (of all sprites after an add or a re-sort); otherwise the frame
    /// draws nothing and the marks and changes stay pending. A frame still
    /// open is folded back into the pending state first. Throws
    /// std::length_error for 2^32 - 1 sprites or more.
    void beginFrame();

    /// A head start for the next frame, taken while the open one is drawn:
    /// when the next frame would take every command or rebuild the band
    /// index (many sprites changed), that work is done now, into a snapshot
    /// of its own, so that drawBand() is not disturbed. Otherwise, or with
    /// no frame open, nothing. Throws what beginFrame() throws.
    void prepareNextFrame();

    /// Composes band `index` of the open frame into `target`, whose row 0 is
    /// the band's first target row, touching only the band's dirty rectangle:
    /// the background first where needed, then the commands in drawing order.
    /// Safe to call from several threads at once for different targets while
    /// the frame is open, also while sprites and the drawer's pending state
    /// change. Draws nothing when no frame is open. Throws std::out_of_range
    /// for an index >= getBandCount().
    void drawBand(uint32_t index, IImage& target) const;

    /// Closes the open frame; what arrived while it was open stays pending.
    void endFrame();
    /// Closes the open frame like endFrame(), for a frame that failed (a band
    /// not drawn or not presented): its dirty rectangles go back into the
    /// pending ones, so the next frame draws them again. Never throws.
    void abandonFrame() noexcept;

    ///@{
    /// The target's size and its cut into bands (the last band may be shorter).
    uint32_t getWidth() const { return width_; }
    uint32_t getHeight() const { return height_; }
    uint32_t getBandHeight() const { return bandHeight_; }
    uint32_t getBandCount() const { return static_cast<uint32_t>(pendingBands_.size()); }
    ///@}
    /// The band's dirty rectangle, in target coordinates (see Frames above);
    /// empty ({0, 0, 0, 0}) when the band needs no redraw. Throws
    /// std::out_of_range for an index >= getBandCount().
    Rect getBandDirtyRect(uint32_t index) const;

    /// The open frame's commands of visible sprites, in drawing order; empty
    /// when no frame is open or the open one draws nothing. Made on request,
    /// for inspection.
    std::vector<DrawCommand> getCommands() const;

    /// Called by a sprite whose drawn state changed, under the same lock as
    /// every sprite change.
    void noteChanged(SpriteBase& sprite);

private:
    // Bands (or column tiles) first .. end - 1 are the ones a rectangle
    // shares pixels with.
    struct BandSpan {
        uint32_t first = 0;
        uint32_t end = 0;
    };
    using TileSpan = BandSpan;

    // What the drawer keeps of each sprite besides its command.
    struct SpriteState {
        ISprite* sprite = nullptr;
        bool visible = false;
    };

    // One visible command in a band's or a tile's list, with its columns
    // clipped to the target, so that a walk skips what lies beside its dirty
    // rectangle without reading the command itself.
    struct BandEntry {
        uint32_t slot = 0;
        uint16_t left = 0;
        uint16_t right = 0;
    };
    using EntryList = std::vector<BandEntry>;

    // Every sprite's command and state, kept from frame to frame, one slot
    // per manager entry in drawing order, with the band index over them.
    // The commands apart from the rest, so that drawing a band reads nothing
    // else.
    //
    // The band index: which visible commands reach which band, band b's
    // entries in drawing order being bandEntries[b]. Each band is also cut
    // into column tiles of tileWidth_ pixels, each with the entries that
    // reach it, in drawing order too: a small dirty rectangle walks the one
    // or two tiles it lies in instead of its whole band. Empty, and every
    // band walks every command, when it would take more entries than the
    // budget (many tall commands over very many bands) or the target is too
    // wide for the entries' 16-bit columns.
    struct Snapshot {
        std::vector<DrawCommand> commands;
        std::vector<SpriteState> states;
        bool bandIndexed = false;
        std::vector<EntryList> bandEntries;
        std::vector<EntryList> tileEntries;
        uint64_t bandIndexEntries = 0;
    };

    Rect getBandArea(uint32_t index) const;
    void checkBandIndex(uint32_t index) const;
    BandSpan getBandSpan(const Rect& rect) const;
    void foldOpenFrameBack();
    // Sorts the manager if needed and brings the model up to date with it.
    void takeCommands(SpriteManager& manager);
    bool mustTakeEveryCommand(const SpriteManager& manager) const;
    // Whether the changes reported so far are many enough that the index is
    // rebuilt in one sweep rather than moved entry by entry.
    bool changesRebuildIndex() const;
    void takeEveryCommand(const SpriteManager& manager);
    void takeChangedCommands();
    // Whether taking a command moves it in the band index at once, or leaves
    // that to a rebuild after all changed commands are taken.
    enum class IndexUpdate { Now, Later };
    void takeCommand(uint32_t slot, IndexUpdate update);
    void forgetCommands();
    void buildBandIndex();
    void dropBandIndex();
    void moveInBandIndex(uint32_t slot, BandSpan from, BandSpan to, const Rect& oldRect, const Rect& newRect);
    uint64_t getBandIndexBudget() const;
    // The bands the slot's entries are listed in, for its command's rect:
    // none while the sprite is hidden.
    BandSpan getIndexedSpan(uint32_t slot, const Rect& rect) const;
    TileSpan getTileSpan(const Rect& rect) const;
    BandEntry makeBandEntry(uint32_t slot, const Rect& rect) const;
    EntryList& getTileEntries(Snapshot& snapshot, uint32_t band, uint32_t tile) const {
        return snapshot.tileEntries[std::size_t{band} * tilesPerBand_ + tile];
    }
    const EntryList& getTileEntries(const Snapshot& snapshot, uint32_t band, uint32_t tile) const {
        return snapshot.tileEntries[std::size_t{band} * tilesPerBand_ + tile];
    }
    // Draws the commands the walk hands out (in drawing order, from the band
    // index) that reach the dirty rectangle, the background first where
    // needed; returns how many were drawn.
    template <class Walk>
    uint64_t drawWalk(Walk& walk, const Rect& dirtyRect, const ClipContext& context, IImage& target) const;
    void drawBackgroundIfUncovered(const DrawCommand* lowest, const Rect& dirtyRect, const ClipContext& context,
                                   IImage& target) const;
    // True when the command reached the dirty rectangle and went to the kernels.
    bool drawCommand(const DrawCommand& command, const Rect& dirtyRect, const ClipContext& context,
                     IImage& target) const;

    std::weak_ptr<SpriteManager> manager_;
    uint32_t width_;
    uint32_t height_;
    uint32_t bandHeight_;

    // What the next frame will draw.
    std::vector<Rect> pendingBands_;
    bool pendingDirty_ = false;
    bool hasBackground_ = false;
    Color background_;
    // Slots of sprites that reported a change since their command was taken.
    std::vector<uint32_t> changedSlots_;

    // The open frame: read by drawBand, changed only by beginFrame and endFrame.
    bool frameOpen_ = false;
    bool frameDraws_ = false;
    std::vector<Rect> frameBands_;
    bool frameHasBackground_ = false;
    Color frameBackground_;
    // Holds every sprite, and so every image the commands point to, until the frame closes.
    std::shared_ptr<SpriteManager> frameManager_;

    // The newest commands, which beginFrame and prepareNextFrame bring up to
    // date and the slots of sprites refer to, and the ones the open frame
    // draws. The same snapshot, unless the next frame has been prepared into
    // the other while the open one is drawn.
    Snapshot snapshots_[2];
    Snapshot* model_ = &snapshots_[0];
    const Snapshot* drawn_ = &snapshots_[0];
    // The manager's order the slots follow; the model is valid only when set.
    bool haveCommands_ = false;
    uint64_t commandsOrderVersion_ = 0;
    // Slots of sprites that cannot report their changes (another ISprite, or
    // one whose drawer link is not this drawer): taken again every frame.
    std::vector<uint32_t> unreportedSlots_;
    uint32_t tileWidth_ = 1;
    uint32_t tilesPerBand_ = 1;

    mutable std::atomic<uint64_t> backgroundFills_{0};
    mutable std::atomic<uint64_t> commandDraws_{0};
};

}  // namespace tessary
