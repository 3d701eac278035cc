#pragma once

// Effects: one entry of a layer's (or an effect style's) effect list. One record serves all eight
// kinds; every effect carries every field and each kind reads only some of them. Nothing is clamped
// here; the inspector limits what it offers.

#include "core/coding/CompiledCoder.h"
#include "core/model/Color.h"
#include "core/model/Geometry.h"
#include "core/model/ShaderSettings.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace pelto {

enum class EffectKind {
    dropShadow,     ///< a blurred, offset copy of the layer's silhouette behind it
    innerShadow,    ///< a blurred, offset shadow inside the silhouette
    layerBlur,      ///< blurs the layer itself
    backgroundBlur, ///< blurs what lies behind the layer, seen through it
    noise,          ///< a noise overlay
    texture,        ///< a texture overlay
    glass,          ///< a liquid-glass lens over what lies behind the layer
    shader,         ///< a procedural image from the effect's shader settings
};

template <> struct EnumNames<EffectKind> {
    static constexpr std::string_view typeName = "EffectKind";
    static constexpr std::array<std::string_view, 8> names{
        "dropShadow", "innerShadow", "layerBlur", "backgroundBlur", "noise", "texture", "glass", "shader"};
};

/// One blur radius over the whole layer, or a radius that changes along a line.
enum class BlurKind { uniform, progressive };

template <> struct EnumNames<BlurKind> {
    static constexpr std::string_view typeName = "BlurKind";
    static constexpr std::array<std::string_view, 2> names{"uniform", "progressive"};
};

enum class GlassStyle { regular, clear };

template <> struct EnumNames<GlassStyle> {
    static constexpr std::string_view typeName = "GlassStyle";
    static constexpr std::array<std::string_view, 2> names{"regular", "clear"};
};

/// How a mask layer masks the layers above it.
enum class MaskType {
    alpha,     ///< by the mask's rendered opacity (a layer's default)
    vector,    ///< by the mask's outline only, whatever its paints
    luminance, ///< by the brightness of the mask's rendering
};

template <> struct EnumNames<MaskType> {
    static constexpr std::string_view typeName = "MaskType";
    static constexpr std::array<std::string_view, 3> names{"alpha", "vector", "luminance"};
};

/// One effect. Shadows are the two shadow kinds, blurs the two blur kinds, overlays noise and
/// texture. Glass reuses fields under its own names: `color` is its tint, `radius` its frost, `spread`
/// its depth and `density` its refraction.
struct Effect {
    EffectKind kind = EffectKind::dropShadow;
    bool visible = true;
    /// Shadow colour; overlay colour; the tint of glass.
    RGBA color{0, 0, 0, 0.25};
    /// Shadow offset in points.
    Point offset{0, 4};
    /// Shadow blur; uniform blur radius and end radius of a progressive one; texture radius; glass frost.
    double radius = 4;
    /// Shadow spread in points; glass depth.
    double spread = 0;
    /// Compositing of a shadow.
    BlendMode blendMode = BlendMode::normal;
    /// Whether a drop shadow shows through transparent areas of the layer.
    bool showBehindNode = false;
    /// Id of a colour variable bound to `color`.
    std::optional<std::string> colorVariable;
    BlurKind blurKind = BlurKind::uniform;
    /// Radius of a progressive blur at `startPoint`.
    double startRadius = 0;
    /// The blur line of a progressive blur, in the layer's unit square; `radius` is reached at its end.
    Point startPoint{0.5, 0};
    Point endPoint{0.5, 1};
    /// Grain size of noise and texture.
    double noiseSize = 1;
    /// Grain density of noise and texture; refraction of glass.
    double density = 0.5;
    /// The second colour of overlays.
    RGBA secondaryColor = RGBA::white();
    /// The generator of a shader effect; read through `shaderSettings()`, which never comes back empty.
    std::optional<ShaderSettings> shader;
    GlassStyle glassStyle = GlassStyle::regular;
    /// Direction of the light on glass, in degrees.
    double lightAngle = -45;
    double lightIntensity = 0.8;
    /// Colour dispersion at the edge of glass.
    double dispersion = 0.2;

    // Presets: every field not named keeps the default of `Effect()`.
    [[nodiscard]] static Effect dropShadow(RGBA color, Point offset, double radius, double spread);
    [[nodiscard]] static Effect innerShadow(RGBA color, Point offset, double radius, double spread);
    [[nodiscard]] static Effect layerBlur(double radius);
    [[nodiscard]] static Effect backgroundBlur(double radius);
    /// A clear-tinted lens of depth 16 whose frost follows the style (8 regular, 2 clear).
    [[nodiscard]] static Effect glass(GlassStyle style);
    /// A shader effect running the generator with nothing stored. (Not named `shader`, which is the field.)
    [[nodiscard]] static Effect makeShader(ShaderKind kind);

    /// Sets the glass style and the frost that goes with it; nothing else changes.
    void applyGlassStyle(GlassStyle style);

    /// Changes the kind, keeping `visible`. Turning into glass takes the whole regular glass preset,
    /// and turning glass into anything else restores the plain defaults, because glass gives the shared
    /// fields meanings (tint, frost, depth) that make no sense for the other kinds. Between the other
    /// kinds only `kind` changes, so a shadow turned into a blur and back is what it was.
    void setKind(EffectKind to);

    /// The stored shader settings, or fresh dithering settings when none are stored (without storing them).
    [[nodiscard]] ShaderSettings shaderSettings() const {
        return shader ? *shader : ShaderSettings(ShaderKind::dithering);
    }
    /// Stores the settings, whatever the effect's kind; `kind` does not change.
    void setShaderSettings(ShaderSettings settings) { shader = std::move(settings); }

    bool operator==(const Effect&) const = default;
    static Effect schemaDefault() { return {}; }
    template <class Self = Effect> static constexpr auto codingFields() {
        return std::tuple{field("kind", &Self::kind),
                          field("visible", &Self::visible),
                          field("color", &Self::color),
                          field("offset", &Self::offset),
                          field("radius", &Self::radius),
                          field("spread", &Self::spread),
                          field("blendMode", &Self::blendMode),
                          field("showBehindNode", &Self::showBehindNode),
                          field("colorVariable", &Self::colorVariable),
                          field("blurKind", &Self::blurKind),
                          field("startRadius", &Self::startRadius),
                          field("startPoint", &Self::startPoint),
                          field("endPoint", &Self::endPoint),
                          field("noiseSize", &Self::noiseSize),
                          field("density", &Self::density),
                          field("secondaryColor", &Self::secondaryColor),
                          field("shader", &Self::shader),
                          field("glassStyle", &Self::glassStyle),
                          field("lightAngle", &Self::lightAngle),
                          field("lightIntensity", &Self::lightIntensity),
                          field("dispersion", &Self::dispersion)};
    }
};
template <> struct Coder<Effect> : CompiledCoder<Effect> {};
extern template struct CompiledCoder<Effect>;

} // namespace pelto
