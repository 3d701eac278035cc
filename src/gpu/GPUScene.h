#pragma once

// The GPU scene model: plain values that describe what a page draws as flat lists of drawing items,
// one list (a `Frame`) per top-level layer. Builders produce them, the geometry cache flattens their
// paths, command preparation turns them into kernel commands.
//
// Spaces: page space is the page's coordinate system in document units, y down. Every item with a
// path also carries the transform from the path's coordinates to page space; paint geometry, stroke
// widths and dash lengths are in path coordinates. Rectangles carried without a path (shadow, layer,
// mask and effect bounds, glass rectangles, frame bounds) are in page space. The null rectangle
// stands for an empty extent, the infinite rectangle for an unbounded one.
//
// Every type here is an immutable value that holds no reference to a document, so frames can be
// handed between threads freely.

#include "gpu/GPUPath.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <variant>
#include <vector>

namespace pelto::GPU {

/// Straight (not premultiplied) RGBA in 0…1.
struct Color {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;

    bool operator==(const Color&) const = default;
};

/// The gradient shapes; the raw values are the paint codes of kernel commands, where 0 is a solid
/// colour and 5 an image.
enum class GradientKind : std::uint32_t { linear = 1, radial = 2, angular = 3, diamond = 4 };

/// The compositing modes of groups, in the order of their raw values (0…17).
enum class BlendMode : std::uint32_t {
    normal,
    multiply,
    screen,
    overlay,
    darken,
    lighten,
    colorDodge,
    colorBurn,
    hardLight,
    softLight,
    difference,
    exclusion,
    hue,
    saturation,
    color,
    luminosity,
    linearBurn,
    linearDodge,
};

/// Every blend mode in raw-value order.
[[nodiscard]] std::span<const BlendMode> allBlendModes();

/// What a mask's drawing turns into coverage: its alpha, or its luminance.
enum class MaskKind : std::uint32_t { alpha = 0, luminance = 1 };

enum class LineJoin : std::uint8_t { miter = 0, round = 1, bevel = 2 };
enum class LineCap : std::uint8_t { butt = 0, round = 1, square = 2 };
/// Where a stroke lies relative to its path.
enum class StrokeAlign { center, inside, outside };

/// The enumeration value of a raw value, or nothing for a raw value no case has.
[[nodiscard]] std::optional<GradientKind> gradientKind(std::uint32_t raw);
[[nodiscard]] std::optional<BlendMode> blendMode(std::uint32_t raw);
[[nodiscard]] std::optional<MaskKind> maskKind(std::uint32_t raw);
[[nodiscard]] std::optional<LineJoin> lineJoin(std::uint8_t raw);
[[nodiscard]] std::optional<LineCap> lineCap(std::uint8_t raw);

struct GradientStop {
    float position = 0;
    Color color;

    bool operator==(const GradientStop&) const = default;
};

/// A gradient in its general form: the kind, the transform from gradient space into path
/// coordinates, and the stops in ascending order of position.
struct GeneralGradient {
    GradientKind kind = GradientKind::linear;
    AffineTransform transform;
    std::vector<GradientStop> stops;

    bool operator==(const GeneralGradient&) const = default;
};

struct Paint {
    struct Solid {
        Color color;
        bool operator==(const Solid&) const = default;
    };
    /// Colour `from` at `start` and `to` at `end`, points in path coordinates.
    struct Linear {
        Point start;
        Point end;
        Color from;
        Color to;
        bool operator==(const Linear&) const = default;
    };
    /// `transform` maps gradient space into path coordinates; stops ascend by position.
    using Gradient = GeneralGradient;
    /// `index` names an image registered with the renderer; `transform` maps the image's unit square
    /// into path coordinates; `tile` repeats the image beyond it (else it is transparent outside);
    /// `opacity` multiplies its alpha.
    struct Image {
        std::int64_t index = 0;
        AffineTransform transform;
        bool tile = false;
        float opacity = 1;
        bool operator==(const Image&) const = default;
    };

    std::variant<Solid, Linear, Gradient, Image> value;

    [[nodiscard]] static Paint solid(Color c) { return {Solid{c}}; }
    [[nodiscard]] static Paint linear(Point start, Point end, Color from, Color to) {
        return {Linear{start, end, from, to}};
    }
    [[nodiscard]] static Paint gradient(GradientKind kind, const AffineTransform& transform,
                                        std::vector<GradientStop> stops) {
        return {Gradient{kind, transform, std::move(stops)}};
    }
    [[nodiscard]] static Paint image(std::int64_t index, const AffineTransform& transform, bool tile,
                                     float opacity) {
        return {Image{index, transform, tile, opacity}};
    }

    /// Any gradient in the general form: a two-colour linear gradient becomes the linear kind whose
    /// transform puts gradient (0, 0) on its start and (1, 0) on its end, with stops (0, from) and
    /// (1, to). Nothing for solid colours and images.
    [[nodiscard]] std::optional<GeneralGradient> general() const;

    bool operator==(const Paint&) const = default;
};

struct StrokeStyle {
    StrokeStyle() = default;
    StrokeStyle(double width, LineJoin join = LineJoin::miter, double miterLimit = 4,
                LineCap cap = LineCap::butt, std::vector<double> dashes = {}, double dashPhase = 0,
                StrokeAlign align = StrokeAlign::center)
        : width(width), join(join), miterLimit(miterLimit), cap(cap), dashes(std::move(dashes)),
          dashPhase(dashPhase), align(align) {}

    /// Full stroke width in path units.
    double width = 0;
    LineJoin join = LineJoin::miter;
    /// The greatest ratio of miter length to stroke width before a miter corner becomes a bevel.
    double miterLimit = 4;
    LineCap cap = LineCap::butt;
    /// Alternating on and off lengths in path units; empty means solid.
    std::vector<double> dashes;
    /// Offset into the dash pattern in path units.
    double dashPhase = 0;
    StrokeAlign align = StrokeAlign::center;

    /// How far the stroke reaches beyond its path, in path units (joins and caps included, plus one
    /// unit of slack).
    [[nodiscard]] double reach() const;

    bool operator==(const StrokeStyle&) const = default;
};

/// A liquid-glass effect. Lengths (rect, radius, frost, depth) are in page units; the light angle in
/// radians.
struct Glass {
    Rect rect;
    double radius = 0;
    /// The blur of what is seen through the glass (a standard deviation).
    double frost = 0;
    double depth = 0;
    float refraction = 0;
    float dispersion = 0;
    float lightAngle = 0;
    float lightIntensity = 0;
    bool clear = false;
    Color tint;

    bool operator==(const Glass&) const = default;
};

/// An effect applied to a nested item list. Lengths in page units; sigma is the standard deviation
/// of a Gaussian blur.
struct Effect {
    struct DropShadow {
        Color color;
        Point offset;
        double sigma = 0;
        bool operator==(const DropShadow&) const = default;
    };
    struct InnerShadow {
        Color color;
        Point offset;
        double sigma = 0;
        bool operator==(const InnerShadow&) const = default;
    };
    struct LayerBlur {
        double sigma = 0;
        bool operator==(const LayerBlur&) const = default;
    };
    struct BackgroundBlur {
        double sigma = 0;
        bool operator==(const BackgroundBlur&) const = default;
    };

    std::variant<DropShadow, InnerShadow, LayerBlur, BackgroundBlur, Glass> value;

    [[nodiscard]] static Effect dropShadow(Color c, Point offset, double sigma) {
        return {DropShadow{c, offset, sigma}};
    }
    [[nodiscard]] static Effect innerShadow(Color c, Point offset, double sigma) {
        return {InnerShadow{c, offset, sigma}};
    }
    [[nodiscard]] static Effect layerBlur(double sigma) { return {LayerBlur{sigma}}; }
    [[nodiscard]] static Effect backgroundBlur(double sigma) { return {BackgroundBlur{sigma}}; }
    [[nodiscard]] static Effect glass(const Glass& g) { return {g}; }

    /// How far the effect reaches beyond its content: three sigmas, plus the larger offset component
    /// for shadows; three times the frost for glass.
    [[nodiscard]] double reach() const;
    /// Background blur and glass sample what lies below them.
    [[nodiscard]] bool readsBackdrop() const;

    bool operator==(const Effect&) const = default;
};

/// The cases of `Item`, in order.
enum class ItemKind {
    fill,
    stroke,
    shadow,
    pushClip,
    pushLayer,
    pushMask,
    effect,
    popClip,
    popLayer,
    endMask
};

/// One drawing item. Lists nest properly: pushClip … popClip, pushLayer … popLayer and
/// pushMask … endMask … popClip, where pushMask's items draw the mask that endMask turns into a clip
/// for the items up to the popClip. A soft mask over content drawn first is written
/// pushLayer … pushMask … endMask popLayer popClip, with equal bounds on the layer and the mask:
/// the layer's content is then composited through the mask once, as one picture.
struct Item {
    /// Fill the path by its fill rule; `transform` maps path coordinates to page space.
    struct Fill {
        Path path;
        Paint paint;
        AffineTransform transform;
        bool operator==(const Fill&) const = default;
    };
    struct Stroke {
        Path path;
        StrokeStyle style;
        Paint paint;
        AffineTransform transform;
        bool operator==(const Stroke&) const = default;
    };
    /// A Gaussian-blurred rounded rectangle in page space, drawn without a path.
    struct Shadow {
        Rect rect;
        double radius = 0;
        double sigma = 0;
        Color color;
        bool operator==(const Shadow&) const = default;
    };
    /// Until the matching popClip, drawing is limited to the inside of the path, or to its outside
    /// when `invert` is set.
    struct PushClip {
        Path path;
        AffineTransform transform;
        bool invert = false;
        bool operator==(const PushClip&) const = default;
    };
    /// A transparent group composited with `opacity` and `blend` at the matching popLayer.
    struct PushLayer {
        float opacity = 1;
        BlendMode blend = BlendMode::normal;
        Rect bounds = Rect::null();
        bool operator==(const PushLayer&) const = default;
    };
    struct PushMask {
        MaskKind kind = MaskKind::alpha;
        Rect bounds = Rect::null();
        bool operator==(const PushMask&) const = default;
    };
    /// An effect applied to a nested list drawn apart. The list is shared, so an item stays a
    /// fixed-size value however deep effects nest.
    struct EffectScope {
        Effect effect;
        std::shared_ptr<const std::vector<Item>> items;
        Rect bounds = Rect::null();
        bool operator==(const EffectScope& other) const;
    };
    struct PopClip {
        bool operator==(const PopClip&) const = default;
    };
    struct PopLayer {
        bool operator==(const PopLayer&) const = default;
    };
    struct EndMask {
        bool operator==(const EndMask&) const = default;
    };

    std::variant<Fill, Stroke, Shadow, PushClip, PushLayer, PushMask, EffectScope, PopClip, PopLayer, EndMask>
        value;

    [[nodiscard]] static Item fill(Path path, Paint paint, const AffineTransform& transform) {
        return {Fill{std::move(path), std::move(paint), transform}};
    }
    [[nodiscard]] static Item stroke(Path path, StrokeStyle style, Paint paint,
                                     const AffineTransform& transform) {
        return {Stroke{std::move(path), std::move(style), std::move(paint), transform}};
    }
    [[nodiscard]] static Item shadow(const Rect& rect, double radius, double sigma, Color color) {
        return {Shadow{rect, radius, sigma, color}};
    }
    [[nodiscard]] static Item pushClip(Path path, const AffineTransform& transform, bool invert) {
        return {PushClip{std::move(path), transform, invert}};
    }
    [[nodiscard]] static Item pushLayer(float opacity, BlendMode blend, const Rect& bounds) {
        return {PushLayer{opacity, blend, bounds}};
    }
    [[nodiscard]] static Item pushMask(MaskKind kind, const Rect& bounds) { return {PushMask{kind, bounds}}; }
    [[nodiscard]] static Item effect(Effect effect, std::vector<Item> items, const Rect& bounds);
    [[nodiscard]] static Item popClip() { return {PopClip{}}; }
    [[nodiscard]] static Item popLayer() { return {PopLayer{}}; }
    [[nodiscard]] static Item endMask() { return {EndMask{}}; }

    [[nodiscard]] ItemKind kind() const { return static_cast<ItemKind>(value.index()); }
    template <class T> [[nodiscard]] const T* as() const { return std::get_if<T>(&value); }
    /// The paint of a fill or a stroke; none for every other item.
    [[nodiscard]] const Paint* paint() const {
        if (const auto* fill = as<Fill>())
            return &fill->paint;
        if (const auto* stroke = as<Stroke>())
            return &stroke->paint;
        return nullptr;
    }

    /// The page-space rectangle the item can touch: the mapped path bounds (grown by the stroke's
    /// reach for strokes), the shadow rectangle grown by three sigmas, the infinite rectangle for an
    /// inverted clip, the bounds of layers and masks, an effect's bounds grown by its reach, and the
    /// null rectangle for pops and endMask.
    [[nodiscard]] Rect pageBounds() const;

    bool operator==(const Item&) const = default;
};

/// The items of one top-level layer. `id` is its identity across renders (0 for none: its position
/// in the frame list stands in); `version` changes whenever the items change, so frames with equal
/// id and version have equal items.
struct Frame {
    Rect bounds = Rect::null();
    std::vector<Item> items;
    std::uint64_t id = 0;
    std::uint64_t version = 0;

    bool operator==(const Frame&) const = default;
};

/// `items` moved into the page space scaled by `s` and shifted by (dx, dy): x' = s·x + dx,
/// y' = s·y + dy. Transforms are followed by that mapping, so stroke widths and dashes scale with
/// them; rectangles are mapped (the null and the infinite one stay); shadow and effect lengths are
/// multiplied by `s`; nested effect lists are scaled the same way.
[[nodiscard]] std::vector<Item> scaledItems(std::span<const Item> items, double s, double dx, double dy);

/// The items that draw a stroke with its alignment: the stroke itself when centred; for inside and
/// outside strokes a centred stroke of twice the width clipped to the inside (outside) of the path.
[[nodiscard]] std::vector<Item> strokeItems(const Path& path, const StrokeStyle& style, const Paint& paint,
                                            const AffineTransform& transform);

/// Adds the index of every image the items paint with, nested effect lists included.
void imageIndices(std::span<const Item> items, std::set<std::int64_t>& into);

/// How deeply the scopes of an item list nest, counted the way the raster kernel holds them: clip
/// levels (a pushClip, and a mask once its endMask turns it into a clip), open groups (a pushLayer,
/// and a pushMask while its mask is drawn), and effects inside effects (each nested list is drawn in
/// a pass of its own, whose clips and groups start afresh).
struct ScopeDepth {
    int clips = 0;
    int groups = 0;
    int effects = 0;

    bool operator==(const ScopeDepth&) const = default;
};

/// The deepest nesting anywhere in `items` and their nested effect lists.
[[nodiscard]] ScopeDepth scopeDepth(std::span<const Item> items);

/// The levels the raster kernel keeps: clips, groups, and effect passes inside one another.
inline constexpr int kernelClipLevels = 3;
inline constexpr int kernelGroupLevels = 3;
inline constexpr int kernelEffectLevels = 3;

/// Whether the kernel can draw `items` as they nest. Beyond its levels a clip would stop limiting
/// the content after an inner pop, a group would lose its opacity and blend mode, and an effect would
/// not be drawn at all; a builder that gets false marks its frame unsupported so that the CPU
/// renderer draws it instead.
[[nodiscard]] bool fitsKernel(std::span<const Item> items);

} // namespace pelto::GPU
