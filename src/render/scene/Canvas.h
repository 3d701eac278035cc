#pragma once

// The drawing state the scene renderer needs on top of a Cairo context: a global alpha and a blend
// mode that every later drawing obeys, transparency layers that are composited with the alpha and
// blend mode in force when they began, and clips to a bitmap mask. Cairo keeps none of these the way
// the renderer uses them, so `Canvas` keeps them in its own stack, saved and restored in step with
// cairo_save and cairo_restore:
//
//     canvas.save();
//     canvas.setAlpha(0.5);
//     canvas.setBlendMode(BlendMode::multiply);
//     canvas.beginTransparencyLayer(bounds);   // ended by the matching restore
//     ...                                       // drawn at alpha 1, normal blending
//     canvas.restore();                         // the layer is composited at 0.5, multiplied
//     canvas.restore();
//
// Everything that draws goes through `fill*`, `paint*`, `stroke*`, `drawBitmap` or `composite`, which
// apply the alpha and the blend mode. Cairo's errors are sticky (one singular matrix or bad dash
// blanks the rest of a surface), so every input is checked before it reaches Cairo: transforms that
// cannot be inverted, non-finite coordinates and empty rectangles are refused here instead.
//
// A canvas borrows its context and belongs to the thread that draws; it is not shared.

#include "core/model/Color.h"
#include "core/model/Geometry.h"
#include "render/image/Bitmap.h"
#include "render/path/Path.h"

#include <functional>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace pelto {

/// How bitmaps are sampled when scaled.
enum class ImageQuality {
    low,    ///< while the user interacts
    medium, ///< every other render
};

class Canvas {
public:
    /// A canvas over `cr` (borrowed; it must outlive the canvas), with alpha 1 and normal blending.
    explicit Canvas(cairo_t* cr);
    /// Restores whatever is still saved, so the context is left as it was found.
    ~Canvas();

    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    [[nodiscard]] cairo_t* cr() const noexcept { return cr_; }

    // ---- State

    void save();
    /// Undoes the matching `save`, `beginTransparencyLayer` or `beginMaskedGroup`: a transparency
    /// layer is composited, a masked group is put back through its mask. Does nothing when nothing
    /// is saved.
    void restore();
    /// How many saves are open.
    [[nodiscard]] std::size_t depth() const noexcept { return stack_.size(); }

    [[nodiscard]] double alpha() const noexcept { return current_.alpha; }
    /// Replaces the alpha (clamped to 0...1; not a number counts as 0).
    void setAlpha(double alpha);
    [[nodiscard]] BlendMode blendMode() const noexcept { return current_.blend; }
    /// Pass-through draws as normal.
    void setBlendMode(BlendMode mode);

    [[nodiscard]] ImageQuality imageQuality() const noexcept { return quality_; }
    void setImageQuality(ImageQuality quality) noexcept { quality_ = quality; }

    // ---- Transformation and clip

    /// Concatenates `t` (applied before the current transformation). Refused, leaving everything as
    /// it was, when `t` has a non-finite entry or the result could not be inverted.
    [[nodiscard]] bool concat(const AffineTransform& t);
    /// User space to device pixels.
    [[nodiscard]] AffineTransform ctm() const;
    /// The bounding box of the current clip in user space; null when nothing can be drawn.
    [[nodiscard]] Rect clipBounds() const;

    void clipToRect(const Rect& rect);
    /// A path with a non-finite point clips everything away.
    void clipToPath(const Path& path, FillRule rule);
    /// Nothing drawn after this (until the matching restore) shows.
    void clipToNothing();

    // ---- Drawing (each obeys the alpha and the blend mode)

    /// `color`'s alpha is multiplied by the canvas alpha.
    void fillRect(const Rect& rect, const RGBA& color);
    void fillPath(const Path& path, FillRule rule, const RGBA& color);
    /// With the context's current line settings.
    void strokePath(const Path& path, const RGBA& color);
    /// Fills the whole clip.
    void paintColor(const RGBA& color);
    /// Fills the whole clip with `pattern` (the caller keeps its reference).
    void paintPattern(cairo_pattern_t* pattern);
    /// Draws `bitmap` upright into `rect`: its first row along the rectangle's top edge.
    void drawBitmap(const BitmapPtr& bitmap, const Rect& rect);
    /// A pattern showing `bitmap` stretched over `rect` (standardised, with an area), which keeps the
    /// bitmap alive while Cairo holds it; null when the bitmap cannot be wrapped. The caller owns it.
    [[nodiscard]] static cairo_pattern_t* bitmapPattern(const BitmapPtr& bitmap, const Rect& rect);
    /// Strokes `path` with the context's current line settings, filled with what `fill` paints over
    /// the clip (isolated, at normal blending; `fill` applies its own alpha). The stroke obeys the blend
    /// mode.
    void strokePathWith(const Path& path, const std::function<void()>& fill);
    /// Runs `draw`, which draws with Cairo directly under the context's operator, so that the result
    /// obeys the blend mode too (the modes Cairo has no operator for are composited here). `draw`
    /// must apply the alpha itself.
    void composite(const std::function<void()>& draw);

    // ---- Layers and masks

    /// Starts an isolated layer clipped to `bounds`: drawn at alpha 1 with normal blending, and
    /// composited onto what lies below with the alpha and blend mode in force now when the matching
    /// `restore` ends it.
    void beginTransparencyLayer(const Rect& bounds);
    /// From now until the matching `restore`, drawing is let through by `mask` (an a8 bitmap) laid
    /// over `rect`: full where its bytes are 255, not at all where they are 0 and outside `rect`.
    /// Nothing is let through when the mask is not a8. On a target without pixels (a PDF page) the
    /// drawing is isolated from what lies below and laid over it through the mask, which the page
    /// keeps as a soft mask image.
    void beginMaskedGroup(const BitmapPtr& mask, const Rect& rect);

    /// Whether the target can be read back pixel by pixel (an image surface, not a PDF page).
    [[nodiscard]] bool hasPixelAccess() const;

private:
    enum class EntryKind { plain, layer, mask };
    struct State {
        double alpha = 1;
        BlendMode blend = BlendMode::normal;
    };
    struct Entry {
        EntryKind kind = EntryKind::plain;
        State saved;
        BitmapPtr mask;
        Rect maskRect;
        bool isolated = false; // a masked group drawn without the backdrop under it
    };

    /// Puts `group` onto the current target with `alpha` and the blend mode `blend`.
    void compositeGroup(cairo_pattern_t* group, double alpha, BlendMode blend);
    /// What a path handed to Cairo is for: filling or clipping, or stroking with the context's line
    /// settings.
    enum class PathUse { fill, stroke };
    /// Whether `path` can be handed to Cairo (every point finite); appends it when so. A path that
    /// reaches past the range of Cairo's fixed-point coordinates is first cut down to the
    /// neighbourhood of the clip, which draws the same there.
    bool appendPath(const Path& path, PathUse use = PathUse::fill);
    /// The clip's bounding box in device pixels; null when nothing can be drawn.
    [[nodiscard]] Rect deviceClipBounds() const;
    /// `color`, its components kept inside 0...1, at the current alpha.
    void setSourceColor(const RGBA& color);

    cairo_t* cr_;
    State current_;
    ImageQuality quality_ = ImageQuality::medium;
    std::vector<Entry> stack_;
};

/// The Cairo context's transform as an affine transform.
[[nodiscard]] AffineTransform cairoMatrix(cairo_t* cr);

} // namespace pelto
