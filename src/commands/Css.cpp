#include "commands/Css.h"

#include "commands/TextCommands.h"
#include "core/document/tree/Document.h"
#include "core/document/tree/ImageAsset.h"
#include "editor/Editor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

namespace pelto::commands {

namespace {

// A number as CSS reads it, never NaN or infinite (which no declaration can hold) and never "-0".
double cssFinite(double v) {
    return std::isfinite(v) && v != 0 ? v : 0;
}

std::string cssShortest(double v) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, cssFinite(v)).ptr;
    return std::string(buffer, end);
}

std::string cssFixed(double v, int precision) {
    char buffer[400];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, cssFinite(v), std::chars_format::fixed, precision).ptr;
    return std::string(buffer, end);
}

std::string cssWhole(double v) {
    return cssShortest(std::round(cssFinite(v)));
}

// Two decimals at most, halves away from zero; a whole number without a fraction.
std::string cssPx(double v) {
    return cssShortest(std::round(cssFinite(v) * 100) / 100) + "px";
}

std::string cssHexByte(double channel) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const int byte = static_cast<int>(std::round(std::clamp(cssFinite(channel), 0.0, 1.0) * 255));
    return {digits[byte >> 4], digits[byte & 15]};
}

std::string cssColor(const RGBA& c, double factor) {
    const double alpha = cssFinite(c.a) * cssFinite(factor);
    if (alpha >= 0.999) {
        // Appended, not summed from a literal: GCC 12 at -O2 warns falsely on "#" + std::string.
        std::string hex(1, '#');
        hex += cssHexByte(c.r);
        hex += cssHexByte(c.g);
        hex += cssHexByte(c.b);
        return hex;
    }
    return "rgba(" + cssWhole(c.r * 255) + ", " + cssWhole(c.g * 255) + ", " + cssWhole(c.b * 255) + ", " +
           cssFixed(alpha, 2) + ")";
}

// Only a well-formed hash is written: any other text could leave the url() it stands in.
std::string cssImageURL(const Paint& paint) {
    const bool named = paint.imageHash && ImageAsset::isWellFormedHash(*paint.imageHash);
    return "url(" + (named ? *paint.imageHash : std::string("image")) + ")";
}

// Lengths that CSS refuses below zero (sizes, radii, blurs, font sizes, line heights, stroke widths).
double cssNonNegative(double v) {
    return std::max(cssFinite(v), 0.0);
}

std::optional<std::string> paintCSS(const Paint& paint, Size size) {
    if (!paint.visible)
        return std::nullopt;
    switch (paint.kind) {
    case PaintKind::solid:
        return cssColor(paint.color, paint.opacity);
    case PaintKind::image:
    case PaintKind::pattern:
        return cssImageURL(paint) + " center / cover no-repeat";
    default:
        break;
    }
    // A gradient needs a colour to draw; one without stops is no value at all.
    if (paint.stops.empty())
        return std::nullopt;
    std::string stops;
    for (const GradientStop& stop : paint.stops) {
        if (!stops.empty())
            stops += ", ";
        stops += cssColor(stop.color, paint.opacity) + " " + cssWhole(stop.position * 100) + "%";
    }
    if (paint.kind == PaintKind::linearGradient && paint.gradientHandles.size() >= 2) {
        const Point h0 = paint.gradientHandles[0];
        const Point h1 = paint.gradientHandles[1];
        const double radians = std::atan2((h1.x - h0.x) * size.width, -(size.height * (h1.y - h0.y)));
        const double degrees = std::round(cssFinite(radians) * 180 / std::numbers::pi);
        const long angle = (static_cast<long>(degrees) + 360) % 360;
        return "linear-gradient(" + std::to_string(angle) + "deg, " + stops + ")";
    }
    if (paint.kind == PaintKind::angularGradient)
        return "conic-gradient(" + stops + ")";
    return "radial-gradient(" + stops + ")";
}

// The name inside "/* ... */": a "*/" in it would end the comment and turn the rest into live CSS.
std::string cssComment(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        out.push_back(name[i]);
        if (name[i] == '*' && i + 1 < name.size() && name[i + 1] == '/')
            out.push_back(' ');
    }
    return out;
}

// A CSS string in double quotes: quotes and backslashes escaped, line breaks and other control
// characters as hexadecimal escapes (a raw line break ends a CSS string as a syntax error).
std::string cssString(std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20 || byte == 0x7F) {
            out += '\\';
            if (byte >= 16)
                out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 15]);
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
    return out;
}

// The CSS name of a blend mode; nothing for the modes CSS has no value for.
std::optional<std::string_view> cssBlendMode(BlendMode mode) {
    switch (mode) {
    case BlendMode::darken:
        return "darken";
    case BlendMode::multiply:
        return "multiply";
    case BlendMode::colorBurn:
        return "color-burn";
    case BlendMode::lighten:
        return "lighten";
    case BlendMode::screen:
        return "screen";
    case BlendMode::colorDodge:
        return "color-dodge";
    case BlendMode::overlay:
        return "overlay";
    case BlendMode::softLight:
        return "soft-light";
    case BlendMode::hardLight:
        return "hard-light";
    case BlendMode::difference:
        return "difference";
    case BlendMode::exclusion:
        return "exclusion";
    case BlendMode::hue:
        return "hue";
    case BlendMode::saturation:
        return "saturation";
    case BlendMode::color:
        return "color";
    case BlendMode::luminosity:
        return "luminosity";
    case BlendMode::passThrough:
    case BlendMode::normal:
    case BlendMode::linearBurn:
    case BlendMode::linearDodge:
        break;
    }
    return std::nullopt;
}

void addCssTextLines(const TextData& text, std::vector<std::string>& lines) {
    const TextStyle& style = text.style;
    lines.push_back("font-family: " + cssString(style.fontFamily) + ";");
    lines.push_back(std::string("font-style: ") +
                    (style.fontStyle.find("Italic") != std::string::npos ? "italic" : "normal") + ";");
    lines.push_back("font-weight: " + std::to_string(fontWeight(style.fontStyle)) + ";");
    lines.push_back("font-size: " + cssPx(cssNonNegative(style.fontSize)) + ";");
    switch (style.lineHeight.unit) {
    case LineHeightUnit::auto_:
        lines.emplace_back("line-height: normal;");
        break;
    case LineHeightUnit::pixels:
        lines.push_back("line-height: " + cssPx(cssNonNegative(style.lineHeight.value)) + ";");
        break;
    case LineHeightUnit::percent:
        lines.push_back("line-height: " + cssWhole(cssNonNegative(style.lineHeight.value)) + "%;");
        break;
    }
    if (cssFinite(style.letterSpacing.value) != 0) {
        if (style.letterSpacing.unit == LetterSpacingUnit::pixels) {
            lines.push_back("letter-spacing: " + cssPx(style.letterSpacing.value) + ";");
        } else {
            char buffer[64];
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, style.letterSpacing.value / 100,
                                           std::chars_format::general, 3)
                                 .ptr;
            lines.push_back("letter-spacing: " + std::string(buffer, end) + "em;");
        }
    }
    switch (text.alignH) {
    case TextAlignH::left:
        break;
    case TextAlignH::center:
        lines.emplace_back("text-align: center;");
        break;
    case TextAlignH::right:
        lines.emplace_back("text-align: right;");
        break;
    case TextAlignH::justified:
        lines.emplace_back("text-align: justify;");
        break;
    }
    switch (style.textCase) {
    case TextCase::original:
        break;
    case TextCase::upper:
        lines.emplace_back("text-transform: uppercase;");
        break;
    case TextCase::lower:
        lines.emplace_back("text-transform: lowercase;");
        break;
    case TextCase::title:
        lines.emplace_back("text-transform: capitalize;");
        break;
    case TextCase::smallCaps:
    case TextCase::smallCapsForced:
        lines.emplace_back("font-variant: small-caps;");
        break;
    }
    switch (style.decoration) {
    case TextDecoration::none:
        break;
    case TextDecoration::underline:
        lines.emplace_back("text-decoration: underline;");
        break;
    case TextDecoration::strikethrough:
        lines.emplace_back("text-decoration: line-through;");
        break;
    }
}

} // namespace

std::string css(const Node& node) {
    const bool isText = node.kind == NodeKind::text;
    std::vector<std::string> lines;
    lines.push_back("/* " + cssComment(node.name) + " */");
    if (!isText) {
        lines.push_back("width: " + cssPx(cssNonNegative(node.size.width)) + ";");
        lines.push_back("height: " + cssPx(cssNonNegative(node.size.height)) + ";");
    }
    if (const double rotation = cssFinite(node.rotation()); std::abs(rotation) > 0.0001)
        lines.push_back("transform: rotate(" + cssWhole(rotation * -180 / std::numbers::pi) + "deg);");
    if (node.opacity < 1)
        lines.push_back("opacity: " + cssFixed(node.opacity, 2) + ";");

    CornerRadii r = node.corners;
    for (double* radius : {&r.topLeft, &r.topRight, &r.bottomRight, &r.bottomLeft})
        *radius = cssNonNegative(*radius);
    if (node.kind == NodeKind::ellipse) {
        lines.emplace_back("border-radius: 50%;");
    } else if (r.topLeft == r.topRight && r.topLeft == r.bottomRight && r.topLeft == r.bottomLeft) {
        if (r.topLeft != 0)
            lines.push_back("border-radius: " + cssPx(r.topLeft) + ";");
    } else {
        lines.push_back("border-radius: " + cssPx(r.topLeft) + " " + cssPx(r.topRight) + " " +
                        cssPx(r.bottomRight) + " " + cssPx(r.bottomLeft) + ";");
    }

    // Front-most first, as CSS stacks background layers; each with whether it is a plain colour.
    std::vector<std::pair<std::string, bool>> fills;
    for (auto it = node.fills->rbegin(); it != node.fills->rend(); ++it)
        if (std::optional<std::string> value = paintCSS(*it, node.size))
            fills.emplace_back(std::move(*value), it->kind == PaintKind::solid);
    if (!fills.empty() && isText && fills.front().second) {
        lines.push_back("color: " + fills.front().first + ";");
    } else if (!fills.empty()) {
        // CSS takes a plain colour only as the bottom layer; a colour above another layer is written
        // as a gradient of that one colour.
        std::string joined;
        for (std::size_t i = 0; i < fills.size(); ++i) {
            const auto& [value, plain] = fills[i];
            joined +=
                (i == 0 ? "" : ", ") +
                (plain && i + 1 < fills.size() ? "linear-gradient(" + value + ", " + value + ")" : value);
        }
        lines.push_back("background: " + joined + ";");
        if (isText) {
            // A text painted with a gradient or an image shows its background through its glyphs.
            lines.emplace_back("background-clip: text;");
            lines.emplace_back("color: transparent;");
        }
    }

    if (node.hasVisibleStroke()) {
        std::optional<std::string> value;
        const Paint* paint = nullptr;
        for (auto it = node.strokes->rbegin(); it != node.strokes->rend() && !value; ++it) {
            value = paintCSS(*it, node.size);
            paint = &*it;
        }
        if (value) {
            // A border or outline takes a plain colour; a gradient or an image becomes the border's
            // image (an outline has none, so it keeps the text colour).
            const bool plain = paint->kind == PaintKind::solid;
            const std::string line = cssPx(cssNonNegative(node.stroke.weight)) + " " +
                                     (node.stroke.dashes.empty() ? "solid" : "dashed") +
                                     (plain ? " " + *value : std::string()) + ";";
            const std::string image =
                isGradient(paint->kind) ? *value : (plain ? std::string() : cssImageURL(*paint));
            switch (node.stroke.align) {
            case StrokeAlign::center:
                lines.push_back("border: " + line);
                break;
            case StrokeAlign::inside:
                lines.push_back("border: " + line);
                lines.emplace_back("box-sizing: border-box;");
                break;
            case StrokeAlign::outside:
                lines.push_back("outline: " + line);
                break;
            }
            if (!image.empty() && node.stroke.align != StrokeAlign::outside)
                lines.push_back("border-image: " + image + " 1;");
        }
    }

    std::vector<std::string> shadows;
    for (const Effect& effect : *node.effects) {
        if (!effect.visible)
            continue;
        switch (effect.kind) {
        case EffectKind::layerBlur:
            lines.push_back("filter: blur(" + cssPx(cssNonNegative(effect.radius) / 2) + ");");
            break;
        case EffectKind::backgroundBlur:
            lines.push_back("backdrop-filter: blur(" + cssPx(cssNonNegative(effect.radius) / 2) + ");");
            break;
        case EffectKind::dropShadow:
        case EffectKind::innerShadow: {
            // A text shadow has no inner form and no spread.
            if (isText && effect.kind == EffectKind::innerShadow)
                break;
            std::string shadow = effect.kind == EffectKind::innerShadow ? "inset " : "";
            shadow += cssPx(effect.offset.x) + " " + cssPx(effect.offset.y) + " " +
                      cssPx(cssNonNegative(effect.radius));
            if (!isText && cssFinite(effect.spread) != 0)
                shadow += " " + cssPx(effect.spread);
            shadow += " " + cssColor(effect.color, 1);
            shadows.push_back(std::move(shadow));
            break;
        }
        default:
            break;
        }
    }
    if (!shadows.empty()) {
        std::string joined;
        for (const std::string& shadow : shadows)
            joined += (joined.empty() ? "" : ", ") + shadow;
        lines.push_back((isText ? "text-shadow: " : "box-shadow: ") + joined + ";");
    }

    if (const std::optional<std::string_view> mode = cssBlendMode(node.blendMode))
        lines.push_back("mix-blend-mode: " + std::string(*mode) + ";");
    if (node.text)
        addCssTextLines(**node.text, lines);

    std::string out;
    for (const std::string& line : lines) {
        if (!out.empty())
            out.push_back('\n');
        out += line;
    }
    return out;
}

std::optional<std::string> cssForSelection(const Editor& editor) {
    const Document& doc = editor.document();
    const std::vector<NodeID> top = doc.topLevel(editor.selection());
    std::optional<NodeID> id;
    if (!top.empty())
        id = top.back();
    else if (!editor.selection().empty())
        id = editor.selection().back();
    const Node* node = id ? doc.find(*id) : nullptr;
    if (!node)
        return std::nullopt;
    return css(*node);
}

} // namespace pelto::commands
