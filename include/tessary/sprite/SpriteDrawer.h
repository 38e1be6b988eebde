#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <tessary/Export.h>
#include <tessary/pixel/Color.h>
#include <tessary/pixel/Geometry.h>
#include <tessary/pixel/IImage.h>
#include <tessary/sprite/DamageMode.h>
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
/// changed at once. Only an added or removed sprite or a re-sort of the
/// manager makes a frame take every command again. A frame then costs the changed sprites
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
/// Threads. Owned by the Screen. While a frame is open, the render workers
/// call drawBand(), getBandDirtyRect(), getBandDirtyRectCount() and the size getters (getWidth(),
/// getHeight(), getBandHeight(), getBandCount()), concurrently for different
/// bands; these read only the open frame's state, which nothing changes until
/// endFrame() or abandonFrame(). The counters (getBackgroundFillCount(),
/// getCommandDrawCount()) may be read from any thread at any time. Everything
/// else -- invalidate(), setDamageMode(), getDamageMode(), setBackground(),
/// beginFrame(), prepareNextFrame(), endFrame(), abandonFrame(), isDirty(),
/// getCommands(), noteChanged(), keepForOpenFrame(), forgetSprite(),
/// findSpriteAt() --
/// belongs to the thread that holds the Screen's frame lock, which may call
/// it while the workers draw.
class TESSARY_API SpriteDrawer {
public:
    /// The most dirty rectangles a band keeps in the Rectangles mode.
    static constexpr uint32_t kMaxBandRects = 8;

    /// Band height = min(requestedBandHeight, height), at least 1 row (a target
    /// wider than 8192 pixels gets a requested height of 0 from the screen).
    /// Throws std::invalid_argument unless 1 <= width, height <= INT32_MAX:
    /// dirty rectangles are int32 Rects. Without a background until
    /// setBackground is called.
    SpriteDrawer(uint32_t width, uint32_t height, uint32_t requestedBandHeight, std::weak_ptr<SpriteManager> manager);
    virtual ~SpriteDrawer();

    SpriteDrawer(const SpriteDrawer&) = delete;
    SpriteDrawer& operator=(const SpriteDrawer&) = delete;

    ///@{
    /// How the bands keep their dirty areas from now on (Band until set). The
    /// marks made so far are kept; the open frame is drawn in the mode it
    /// was opened in. Pictures are the same in both modes wherever a band's
    /// rectangles are its bounding rectangle; elsewhere a translucent pixel
    /// may round differently, since it is drawn under a different clip.
    void setDamageMode(DamageMode mode);
    DamageMode getDamageMode() const;
    ///@}

    /// Marks the part of rect inside the target for redraw in the next frame.
    /// An empty rect (zero width or height) means the whole target. A rect
    /// that only touches the left or right edge marks the bands it spans
    /// wholly but does not make the drawer dirty; one touching only the top or
    /// bottom edge marks nothing. An inverted rect (left > right or top >
    /// bottom) covers no pixel and marks nothing.
    void invalidate(const Rect& rect);
    /// Marks an area a change leaves and the area it enters, such as a moved
    /// sprite's old and new rectangle, as invalidate(oldArea) and
    /// invalidate(newArea) would; where the two overlap, each band takes them
    /// as one mark, which halves the bookkeeping of a small move.
    void invalidate(const Rect& oldArea, const Rect& newArea);
    /// The open frame draws something, or, with no frame open, the next one
    /// will (see Frames above).
    bool isDirty() const;

    /// The colour a dirty rectangle's pixels show where no visible command
    /// covers them, from the next frame on: composition starts from it. Its
    /// alpha is ignored: the background is opaque, so every presented pixel is
    /// defined. Throws std::invalid_argument for a colour of unknown kind.
    /// Without a background, such pixels keep whatever the band image held.
    void setBackground(const Color& color);
    /// Background fills drawn so far. A dirty rectangle wholly covered by an
    /// opaque command needs none. Any thread may ask.
    uint64_t getBackgroundFillCount() const;
    /// Commands drawn so far: each command that reached a dirty rectangle
    /// counts once for that rectangle. Commands wholly hidden under an opaque
    /// command that covers the whole rectangle are not drawn and not counted.
    /// Any thread may ask.
    uint64_t getCommandDrawCount() const;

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
    /// the band's first target row, touching only the band's dirty rectangles,
    /// each with itself as the clip: the background first where needed, then
    /// the commands in drawing order, starting from the topmost one that
    /// covers the rectangle opaquely (an opaque Normal fill, or a Normal blit
    /// at opacity 255 of an image without alpha or whose Image::isOpaque()).
    /// Safe to call from several threads at once for different targets while
    /// the frame is open, also while sprites and the drawer's pending state
    /// change. Draws nothing when no frame is open. Throws std::out_of_range
    /// for an index >= getBandCount().
    void drawBand(uint32_t index, IImage& target) const;

    /// Closes the open frame; what arrived while it was open stays pending.
    void endFrame();
    /// Closes the open frame like endFrame(), for a frame that could not be
    /// drawn or presented wholly: its dirty rectangles go back to the pending
    /// ones, so the next frame draws them again. Nothing when no frame is
    /// open. Never throws.
    void abandonFrame() noexcept;

    ///@{
    /// The target's size and its cut into bands (the last band may be shorter).
    uint32_t getWidth() const;
    uint32_t getHeight() const;
    uint32_t getBandHeight() const;
    uint32_t getBandCount() const;
    ///@}
    /// The band's dirty rectangle, in target coordinates (see Frames above);
    /// empty ({0, 0, 0, 0}) when the band needs no redraw. Throws
    /// std::out_of_range for an index >= getBandCount().
    Rect getBandDirtyRect(uint32_t index) const;
    ///@{
    /// The band's dirty rectangles (see Frames above), disjoint and inside the
    /// band: its dirty rectangle alone in the Band mode, at most
    /// kMaxBandRects in the Rectangles mode, whose bounding box is
    /// getBandDirtyRect(index); none when the band needs no redraw. After
    /// drawBand, each is presented on its own. Throws std::out_of_range for an
    /// index >= getBandCount() or a rectangle >= getBandDirtyRectCount(index).
    uint32_t getBandDirtyRectCount(uint32_t index) const;
    Rect getBandDirtyRect(uint32_t index, uint32_t rectangle) const;
    ///@}

    /// The open frame's commands of visible sprites, in drawing order; empty
    /// when no frame is open or the open one draws nothing. Made on request,
    /// for inspection.
    std::vector<DrawCommand> getCommands() const;

    /// Called by a sprite whose drawn state changed, under the same lock as
    /// every sprite change.
    void noteChanged(SpriteBase& sprite);

    /// Holds `object` until the open frame is closed, so that whatever the
    /// frame's commands point to (an image a sprite no longer shows, a sprite
    /// taken out of the manager) outlives the drawing; with no frame open, or
    /// one that draws nothing, lets it go at once. Throws what a growing
    /// vector throws, keeping nothing then.
    void keepForOpenFrame(std::shared_ptr<const void> object);

    /// For a sprite just taken out of the manager: marks the area it covered
    /// for the next frame, and, when it is one of this drawer's sprites, cuts
    /// its links to this drawer and its manager, so that a reference the
    /// caller still holds reaches neither. The caller keeps it alive for the
    /// open frame (keepForOpenFrame()).
    void forgetSprite(ISprite& sprite);

    /// The topmost sprite of the manager, in the order the next frame draws,
    /// whose pixel at `point` (target coordinates) shows: visible, with an
    /// opacity above 0 and a known blend mode, over the point, and there a
    /// fill colour or an image pixel whose alpha is not 0 (formats without
    /// alpha count as covering; a transformed blit counts the sample it
    /// draws there, tinted). Empty for none, or for a point outside the
    /// target. Looks only at the sprites the band index lists near the point
    /// and at those changed since the last frame, unless sprites were added,
    /// removed or re-ordered since; then at every sprite.
    std::shared_ptr<ISprite> findSpriteAt(const Point& point) const;

private:
    // Kept out of this header, so that how the drawer keeps its commands may
    // change without changing the installed header.
    struct State;
    const std::unique_ptr<State> state_;
};

}  // namespace tessary
