#pragma once

// The overlay's retained display list: what the canvas draws over its tiles, as geometry in view
// points (flipped: y grows downward). One layer per kind of element holds a path rebuilt on every
// update and a fixed style; text items carry their frame and colour. The canvas paints the list;
// tests read it as tables of shapes.

#include "core/model/Geometry.h"
#include "core/model/MoodboardService.h"
#include "core/model/NodeID.h"
#include "render/image/Bitmap.h"
#include "render/path/Path.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

/// The design-token colours the overlay uses; the painter resolves them for the appearance.
enum class OverlayColor : std::uint8_t {
    none,
    accent,
    component,
    guide,
    measure,
    pixelGrid,
    textOnAccent,
    textSecondary,
    black,
};

/// The fonts of the overlay's texts, by design token.
enum class OverlayFont : std::uint8_t { body, bodyMedium, microNumeric, microNumericStrong };

/// Text measurement for the overlay and the rulers; the canvas supplies the one over the design
/// fonts, tests a fixed-width stand-in.
class OverlayFonts {
public:
    virtual ~OverlayFonts() = default;
    /// The advance width of `text` (UTF-8), points.
    [[nodiscard]] virtual double width(std::string_view text, OverlayFont font) const = 0;
    /// Above the baseline, positive.
    [[nodiscard]] virtual double ascender(OverlayFont font) const = 0;
    /// Below the baseline, negative.
    [[nodiscard]] virtual double descender(OverlayFont font) const = 0;
    /// The extra gap between lines, non-negative.
    [[nodiscard]] virtual double leading(OverlayFont) const { return 0; }
};

/// One piece of a layer's path.
struct OverlayShape {
    enum class Kind : std::uint8_t { polyline, ellipse, roundedRect, path };
    Kind kind = Kind::polyline;
    /// Polyline points; `closed` joins the last to the first.
    std::vector<Point> points;
    bool closed = false;
    /// Ellipse or rounded rectangle.
    Rect rect;
    double radius = 0;
    /// A layer's own outline, already in view points.
    Path path;

    [[nodiscard]] static OverlayShape segment(Point a, Point b) {
        return {Kind::polyline, {a, b}, false, {}, 0, {}};
    }
    [[nodiscard]] static OverlayShape polyline(std::vector<Point> points, bool closed) {
        return {Kind::polyline, std::move(points), closed, {}, 0, {}};
    }
    /// The 8-point circle centred on `p`.
    [[nodiscard]] static OverlayShape dot(Point p) {
        return {Kind::ellipse, {}, false, {{p.x - 4, p.y - 4}, {8, 8}}, 0, {}};
    }
    [[nodiscard]] static OverlayShape roundedRect(const Rect& r, double radius) {
        return {Kind::roundedRect, {}, false, r, radius, {}};
    }
    [[nodiscard]] static OverlayShape outline(Path p) { return {Kind::path, {}, false, {}, 0, std::move(p)}; }
    bool operator==(const OverlayShape&) const = default;
};

/// The shape layers, bottom to top (the drawing order).
enum class OverlayLayerId : std::uint8_t {
    pixelGrid,
    fillTint,
    textSelection,
    hover,
    outlines,
    componentOutlines,
    guides,
    handles,
    solidHandles,
    caret,
    sizePill,
    smartGaps,
    smartRings,
    smartDots,
    valuePill,
    widthLine,
    widthDot,
    widthHandle,
    widthPill,
    measureLines,
    measureDashes,
    gridCells,
    pills,
    count
};

struct OverlayLayer {
    std::vector<OverlayShape> path;
    bool hidden = false;
    OverlayColor stroke = OverlayColor::none;
    OverlayColor fill = OverlayColor::none;
    /// Opacity of the stroke and fill colours.
    double alpha = 1;
    double lineWidth = 1;
    /// On and off lengths in points; empty for a solid line.
    std::vector<double> dashes;
    /// Round line caps and joins (square caps and bevelled joins otherwise).
    bool round = false;
};

/// A text item: drawn in `frame` (centred unless `leading`), cut with an ellipsis when `elide`,
/// turned by `rotation` radians about the frame's bottom-left corner.
struct OverlayText {
    std::string text;
    Rect frame;
    OverlayColor color = OverlayColor::textOnAccent;
    OverlayFont font = OverlayFont::bodyMedium;
    bool leading = false;
    bool elide = false;
    double rotation = 0;
    bool operator==(const OverlayText&) const = default;
};

/// A picture beside a frame label (a moodboard's source): drawn in `frame`, scaled to fit with its
/// aspect kept, corners rounded by 4 points, turned with its label (entry `label` of the labels).
/// `image` is a web board's decoded favicon; a folder or album board has none and shows our own art
/// for its `service`.
struct LabelIcon {
    std::size_t label = 0;
    BitmapPtr image;
    MoodboardService service = MoodboardService::folder;
    Rect frame;
    bool operator==(const LabelIcon&) const = default;
};

/// Where a frame label was drawn, for hit testing (never narrower than 24 points).
struct LabelHit {
    Rect rect;
    NodeID node;
    bool operator==(const LabelHit&) const = default;
};

} // namespace pelto
