#pragma once

// Paints: one layer of colour that fills or strokes a shape. A layer carries ordered lists of fill
// and stroke paints, a paint style a list of its own. Plain values without identity; nothing here
// draws, and nothing is validated or clamped on write.

#include "core/coding/CompiledCoder.h"
#include "core/model/Color.h"
#include "core/model/Geometry.h"
#include "core/model/NodeID.h"
#include "core/model/OptionalBox.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelto {

enum class PaintKind {
    solid,
    linearGradient,
    radialGradient,
    angularGradient,
    diamondGradient,
    image,
    pattern,
};

template <> struct EnumNames<PaintKind> {
    static constexpr std::string_view typeName = "PaintKind";
    static constexpr std::array<std::string_view, 7> names{
        "solid",           "linearGradient", "radialGradient", "angularGradient",
        "diamondGradient", "image",          "pattern"};
};

/// True for the four gradient kinds.
[[nodiscard]] constexpr bool isGradient(PaintKind kind) {
    return kind == PaintKind::linearGradient || kind == PaintKind::radialGradient ||
           kind == PaintKind::angularGradient || kind == PaintKind::diamondGradient;
}

/// One colour of a gradient ramp. `position` is nominally 0...1 along the gradient; the model neither
/// clamps nor sorts stops, so renderers must tolerate any order and range.
struct GradientStop {
    // The parameterless form exists for the decoder; callers make stops with all their values.
    GradientStop() = default;
    GradientStop(double position, RGBA color, std::optional<std::string> variable = std::nullopt)
        : position(position), color(color), variable(std::move(variable)) {}

    double position = 0;
    RGBA color;
    /// Id of a colour variable bound to `color`; absent when unbound.
    std::optional<std::string> variable;

    bool operator==(const GradientStop&) const = default;
    static GradientStop schemaDefault() { return {}; }
    template <class Self = GradientStop> static constexpr auto codingFields() {
        return std::tuple{field("position", &Self::position), field("color", &Self::color),
                          field("variable", &Self::variable)};
    }
};
template <> struct Coder<GradientStop> : CompiledCoder<GradientStop> {};
extern template struct CompiledCoder<GradientStop>;

enum class ImageScaleMode {
    fill, ///< scaled uniformly to cover the layer's box, centred
    fit,  ///< scaled uniformly to lie inside the layer's box, centred
    crop, ///< placed by the paint's `imageTransform` in the layer's unit square
    tile, ///< repeated at its own size times `scalingFactor`
};

template <> struct EnumNames<ImageScaleMode> {
    static constexpr std::string_view typeName = "ImageScaleMode";
    static constexpr std::array<std::string_view, 4> names{"fill", "fit", "crop", "tile"};
};

/// Adjustments of an image paint: signed amounts, 0 leaves the image unchanged. The editor offers
/// -1...1; the model stores whatever it is given.
struct ImageFilters {
    double exposure = 0;
    double contrast = 0;
    double saturation = 0;
    double temperature = 0;
    double tint = 0;
    double highlights = 0;
    double shadows = 0;

    /// True when every value is exactly 0 (negative zero included); renderers then skip the adjustment.
    [[nodiscard]] bool isIdentity() const { return *this == ImageFilters{}; }

    bool operator==(const ImageFilters&) const = default;
    static ImageFilters schemaDefault() { return {}; }
    template <class Self = ImageFilters> static constexpr auto codingFields() {
        return std::tuple{field("exposure", &Self::exposure),
                          field("contrast", &Self::contrast),
                          field("saturation", &Self::saturation),
                          field("temperature", &Self::temperature),
                          field("tint", &Self::tint),
                          field("highlights", &Self::highlights),
                          field("shadows", &Self::shadows)};
    }
};
template <> struct Coder<ImageFilters> : CompiledCoder<ImageFilters> {};
extern template struct CompiledCoder<ImageFilters>;

/// One fill or stroke paint. A paint keeps every field whatever its kind (switching a solid to a
/// gradient and back keeps its colour); `visible`, `opacity` and `blendMode` apply to every kind, the
/// rest only to the kinds they belong to.
///
/// The gradient handles are points in the layer's unit square ((0, 0) top left, (1, 1) bottom right).
/// A linear gradient runs from the first handle (position 0) to the second (position 1) and ignores
/// the third; the other gradients take the first as the centre, first→second as the first axis
/// (position 1 at its end) and first→third as the second axis.
struct Paint {
    PaintKind kind = PaintKind::solid;
    bool visible = true;
    /// Multiplies the paint's alpha, nominally 0...1.
    double opacity = 1;
    BlendMode blendMode = BlendMode::normal;
    /// The colour of a solid paint.
    RGBA color{0.85, 0.85, 0.85, 1};
    /// Id of a colour variable bound to `color`. This and the image hash are boxed: most paints
    /// have neither, and a layer's paints are held by value.
    OptionalBox<std::string> colorVariable;
    std::vector<GradientStop> stops;
    std::vector<Point> gradientHandles{{0.5, 0}, {0.5, 1}, {0, 0}};
    /// Hash of the document image an image paint shows.
    OptionalBox<std::string> imageHash;
    ImageScaleMode scaleMode = ImageScaleMode::fill;
    /// Placement of the image in crop mode, in the layer's unit square.
    AffineTransform imageTransform;
    /// Size factor of the tiles in tile mode.
    double scalingFactor = 1;
    /// Quarter turns of the image; see `quarterTurns()`.
    std::int64_t imageRotation = 0;
    ImageFilters filters;
    /// The layer a pattern paint repeats.
    std::optional<NodeID> patternSource;
    /// Horizontal and vertical spacing between the repeats of a pattern paint.
    Point patternSpacing;

    /// A solid paint of the colour and opacity, every other field at its default.
    [[nodiscard]] static Paint solid(RGBA color, double opacity);
    /// A paint of `kind` with the stops. The handles are the vertical top-to-bottom ramp for a linear
    /// gradient and, for any other kind (non-gradient kinds included), a centre in the middle with the
    /// first axis pointing down to the bottom edge and the second to the left edge.
    [[nodiscard]] static Paint gradient(PaintKind kind, std::vector<GradientStop> stops);
    /// An image paint of the document image with that hash.
    [[nodiscard]] static Paint image(std::string hash, ImageScaleMode mode);

    /// True when the paint draws nothing: hidden, opacity 0 or less, or a solid whose colour has
    /// alpha 0 or less. Gradients, images and patterns are never invisible by their colours.
    [[nodiscard]] bool isInvisible() const;

    /// `imageRotation` modulo 4 as a two's-complement integer (its low two bits): 5 turns like 1 and
    /// -1 like 3. An odd count swaps the image's width and height.
    [[nodiscard]] int quarterTurns() const { return static_cast<int>(imageRotation & 3); }

    bool operator==(const Paint&) const = default;
    static Paint schemaDefault() { return {}; }
    template <class Self = Paint> static constexpr auto codingFields() {
        return std::tuple{field("kind", &Self::kind),
                          field("visible", &Self::visible),
                          field("opacity", &Self::opacity),
                          field("blendMode", &Self::blendMode),
                          field("color", &Self::color),
                          field("colorVariable", &Self::colorVariable),
                          field("stops", &Self::stops),
                          field("gradientHandles", &Self::gradientHandles),
                          field("imageHash", &Self::imageHash),
                          field("scaleMode", &Self::scaleMode),
                          field("imageTransform", &Self::imageTransform),
                          field("scalingFactor", &Self::scalingFactor),
                          field("imageRotation", &Self::imageRotation),
                          field("filters", &Self::filters),
                          field("patternSource", &Self::patternSource),
                          field("patternSpacing", &Self::patternSpacing)};
    }
};
template <> struct Coder<Paint> : CompiledCoder<Paint> {};
extern template struct CompiledCoder<Paint>;

} // namespace pelto
