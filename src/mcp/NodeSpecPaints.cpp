// Paints and effects from agent input: colour strings, solid, gradient and image paints, and the
// effect objects with their glass keys.

#include "mcp/ImageFiles.h"
#include "mcp/NodeSpec.h"
#include "mcp/NodeSpec_p.h"

#include "core/document/tree/Document.h"
#include "core/model/Effect.h"
#include "core/model/Paint.h"

#include <QByteArray>

#include <cmath>
#include <numbers>

namespace pelto::NodeSpec {

using namespace NodeSpecDetail;

namespace {

const char* const paintTypes =
    "use solid, linearGradient, radialGradient, angularGradient, diamondGradient or image";

bool isGradientType(const std::string& type) {
    for (const char* name : {"lineargradient", "linear", "radialgradient", "radial", "angulargradient",
                             "angular", "diamondgradient", "diamond"})
        if (type == name)
            return true;
    return false;
}

PaintKind gradientKind(const std::string& type) {
    if (type.rfind("linear", 0) == 0)
        return PaintKind::linearGradient;
    if (type.rfind("radial", 0) == 0)
        return PaintKind::radialGradient;
    if (type.rfind("angular", 0) == 0)
        return PaintKind::angularGradient;
    return PaintKind::diamondGradient;
}

Paint finish(Paint paint, const Args& object) {
    if (auto opacity = object.number("opacity"))
        paint.opacity = fraction(*opacity);
    if (auto visible = object.boolean("visible"))
        paint.visible = *visible;
    if (auto mode = object.string("blendMode"))
        if (auto blend = exactCase<BlendMode>(EnumNames<BlendMode>::names, *mode))
            paint.blendMode = *blend;
    return paint;
}

Paint gradient(const std::string& type, const Args& object) {
    const Json* stops = object.array("stops");
    if (!stops || stops->size() < 2)
        throw ToolError("gradient needs at least two \"stops\"");
    std::vector<GradientStop> out;
    out.reserve(stops->size());
    const double last = double(stops->size() - 1);
    for (std::size_t i = 0; i < stops->size(); ++i) {
        const Json& stop = (*stops)[i];
        const double even = double(i) / last;
        if (auto color = JSONValue::color(stop); color && !stop.is_object()) {
            out.emplace_back(even, *color);
            continue;
        }
        const Args fields = Args::view(stop);
        const Json* colorValue = stop.is_object() ? fields["color"] : nullptr;
        const std::optional<RGBA> color = colorValue ? JSONValue::color(*colorValue) : std::nullopt;
        if (!color)
            throw ToolError("gradient stop: use a color or {position, color}");
        double position = fields.number("position").value_or(even);
        if (position > 1)
            position /= 100;
        out.emplace_back(position, *color);
    }
    const PaintKind kind = gradientKind(type);
    Paint paint = Paint::gradient(kind, std::move(out));
    if (kind == PaintKind::linearGradient)
        if (auto angle = object.number("angle")) {
            const double t = *angle * std::numbers::pi / 180;
            const double c = std::cos(t) / 2, s = std::sin(t) / 2;
            paint.gradientHandles = {{0.5 - c, 0.5 - s}, {0.5 + c, 0.5 + s}, {0.5 - s, 0.5 + c}};
        }
    return finish(std::move(paint), object);
}

// Base64 with anything outside the alphabet (line breaks, spaces) skipped; a data URL's header is the
// part before the last comma.
std::optional<std::vector<std::uint8_t>> base64Bytes(const std::string& text) {
    const std::size_t comma = text.rfind(',');
    QByteArray kept;
    kept.reserve(qsizetype(text.size()));
    for (std::size_t i = comma == std::string::npos ? 0 : comma + 1; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
            c == '/' || c == '=')
            kept += c;
    }
    const auto decoded = QByteArray::fromBase64Encoding(kept, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return std::vector<std::uint8_t>(decoded.decoded.begin(), decoded.decoded.end());
}

Paint image(const Args& object, Document& doc, const Context& context) {
    std::optional<std::vector<std::uint8_t>> bytes;
    if (auto path = object.string("path") ? object.string("path") : object.string("file")) {
        if (!context.allowsFiles)
            throw ToolError(
                "image: local files can't be read while answering a comment; use base64 or imageHash");
        const Json* file = nullptr;
        if (context.files && context.files->is_object())
            if (auto it = context.files->find(*path); it != context.files->end())
                file = &*it;
        if (!file || !file->contains("bytes") || !(*file)["bytes"].is_binary()) {
            std::string reason = "it was not read";
            if (file && file->contains("error") && (*file)["error"].is_string())
                reason = (*file)["error"].get<std::string>();
            throw ToolError("image: cannot read " + *path + " (" + reason + ")");
        }
        bytes = (*file)["bytes"].get_binary();
    } else if (auto text = object.string("base64") ? object.string("base64") : object.string("data")) {
        bytes = base64Bytes(*text);
        if (!bytes)
            throw ToolError("image: invalid base64");
        if (std::int64_t(bytes->size()) > ImageFiles::maxBytes)
            throw ToolError("image: larger than 32 MiB");
    } else if (auto hash = object.string("imageHash"); hash && doc.images()->contains(*hash)) {
        return finish(Paint::image(*hash, ImageScaleMode::fill), object);
    } else {
        throw ToolError("image paint needs \"path\" (local file) or \"base64\"");
    }
    if (ImageFiles::imageProblem(*bytes))
        throw ToolError("image: not a readable image");
    const ImageAssetPtr asset = doc.addImage(std::move(*bytes));
    if (!asset || asset->pixelSize().width <= 0)
        throw ToolError("image: not a readable image");
    ImageScaleMode mode = ImageScaleMode::fill;
    if (auto name = object.string("scaleMode"))
        mode = loweredCase<ImageScaleMode>(EnumNames<ImageScaleMode>::names, asciiLower(*name))
                   .value_or(ImageScaleMode::fill);
    return finish(Paint::image(asset->hash(), mode), object);
}

} // namespace

std::vector<Paint> paints(const Json& value, Document& doc, const Context& context) {
    std::vector<Paint> out;
    if (value.is_array()) {
        out.reserve(value.size());
        for (const Json& e : value)
            out.push_back(paint(e, doc, context));
        return out;
    }
    if (value.is_string()) {
        const std::string lowered = asciiLower(value.get<std::string>());
        if (lowered == "none" || lowered == "transparent" || lowered.empty())
            return out;
    }
    out.push_back(paint(value, doc, context));
    return out;
}

Paint paint(const Json& value, Document& doc, const Context& context) {
    if (!(value.is_object() && value.contains("type")))
        if (auto color = JSONValue::color(value))
            return Paint::solid(*color, 1);
    if (!value.is_object())
        throw ToolError("paint: use a hex color or an object with \"type\"");
    const Args object = Args::view(value);
    const std::string given = object.string("type").value_or("solid");
    const std::string type = asciiLower(given);
    if (type == "solid") {
        const Json* colorValue = object["color"];
        const std::optional<RGBA> color = colorValue ? JSONValue::color(*colorValue) : std::nullopt;
        if (!color)
            throw ToolError("solid paint needs \"color\"");
        return finish(Paint::solid(*color, 1), object);
    }
    if (isGradientType(type))
        return gradient(type, object);
    if (type == "image")
        return image(object, doc, context);
    throw ToolError("paint type " + given + ": " + paintTypes);
}

Effect effect(const Json& value) {
    if (!value.is_object())
        throw ToolError("effect: use an object with \"type\"");
    const Args object = Args::view(value);
    const std::string given = object.string("type").value_or("dropShadow");
    std::optional<EffectKind> kind = exactCase<EffectKind>(EnumNames<EffectKind>::names, given);
    if (!kind)
        kind = loweredCase<EffectKind>(EnumNames<EffectKind>::names, asciiLower(given));
    if (!kind || *kind == EffectKind::shader)
        throw ToolError("effect type " + given +
                        ": use dropShadow, innerShadow, layerBlur, backgroundBlur, noise, texture or glass");
    Effect e;
    e.setKind(*kind);
    if (*kind == EffectKind::glass) {
        if (auto style = object.string("style")) {
            const std::string s = asciiLower(*style);
            if (s == "regular")
                e.applyGlassStyle(GlassStyle::regular);
            else if (s == "clear")
                e.applyGlassStyle(GlassStyle::clear);
        }
        if (auto frost = object.number("frost"))
            e.radius = std::max(*frost, 0.0);
        if (auto depth = object.number("depth"))
            e.spread = std::max(*depth, 0.0);
        if (auto refraction = object.number("refraction"))
            e.density = fraction(*refraction);
        if (auto dispersion = object.number("dispersion"))
            e.dispersion = fraction(*dispersion);
        if (auto angle = object.number("lightAngle"))
            e.lightAngle = *angle;
        if (auto intensity = object.number("lightIntensity"))
            e.lightIntensity = fraction(*intensity);
    }
    if (const Json* colorValue = object["color"])
        if (auto color = JSONValue::color(*colorValue))
            e.color = *color;
    if (present(value, "x") || present(value, "y"))
        e.offset = {object.number("x").value_or(0), object.number("y").value_or(0)};
    if (auto blur = object.number("blur") ? object.number("blur") : object.number("radius"))
        e.radius = std::max(*blur, 0.0);
    if (auto spread = object.number("spread"))
        e.spread = *spread;
    if (auto visible = object.boolean("visible"))
        e.visible = *visible;
    return e;
}

} // namespace pelto::NodeSpec
