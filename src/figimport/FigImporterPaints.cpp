// Colours, paints and the images that image paints bring into the document.

#include "base/HexText.h"
#include "figimport/FigImporter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace pelto {

namespace {

// The inverse of a transform whose determinant is far enough from zero; the identity otherwise.
AffineTransform safeInverse(const std::optional<AffineTransform>& t) {
    if (!t || std::abs(t->determinant()) <= 1e-12)
        return {};
    return t->inverted();
}

// Equal to the last bit: 0 and -0 differ, so a shared list is exactly what each layer would hold.
template <class T> bool sameBits(const T& a, const T& b) {
    static_assert(std::is_trivially_copyable_v<T>);
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T> void appendBits(std::string& key, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    key.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

// Whether every field but the kind, visibility, opacity, blend mode and colour is at its default, bit
// for bit: the paint is the colour alone.
bool isPlainSolid(const Paint& p) {
    static_assert(sizeof(Paint) == 280, "a new field of the paint must be compared here");
    static const Paint plain;
    const auto handlesPlain = [&] {
        return p.gradientHandles.size() == plain.gradientHandles.size() &&
               std::memcmp(p.gradientHandles.data(), plain.gradientHandles.data(),
                           plain.gradientHandles.size() * sizeof(Point)) == 0;
    };
    return p.kind == PaintKind::solid && !p.colorVariable && p.stops.empty() && handlesPlain() &&
           !p.imageHash && p.scaleMode == plain.scaleMode &&
           sameBits(p.imageTransform, plain.imageTransform) &&
           sameBits(p.scalingFactor, plain.scalingFactor) && p.imageRotation == plain.imageRotation &&
           sameBits(p.filters, plain.filters) && !p.patternSource &&
           sameBits(p.patternSpacing, plain.patternSpacing);
}

// The key of a list of plain colours in `key`; false for a list with any other paint.
bool plainSolidsKey(const std::vector<Paint>& list, std::string& key) {
    key.clear();
    for (const Paint& p : list) {
        if (!isPlainSolid(p))
            return false;
        appendBits(key, p.visible);
        appendBits(key, p.blendMode);
        appendBits(key, p.opacity);
        appendBits(key, p.color);
    }
    return true;
}

} // namespace

std::optional<RGBA> FigImporter::color(const KiwiObject* object) {
    if (!object)
        return std::nullopt;
    return RGBA{object->number("r").value_or(0), object->number("g").value_or(0),
                object->number("b").value_or(0), object->number("a").value_or(1)};
}

std::vector<Paint> FigImporter::paints(const std::vector<const KiwiObject*>& objects) {
    std::vector<Paint> out;
    out.reserve(objects.size());
    for (const KiwiObject* o : objects)
        if (auto p = paint(*o))
            out.push_back(std::move(*p));
    return out;
}

Cow<std::vector<Paint>> FigImporter::paintList(const std::vector<const KiwiObject*>& objects) {
    std::vector<Paint> list = paints(objects);
    if (!plainSolidsKey(list, paintKey_))
        return Cow<std::vector<Paint>>(std::move(list));
    if (const auto found = plainLists_.find(paintKey_); found != plainLists_.end())
        return found->second;
    Cow<std::vector<Paint>> shared(std::move(list));
    if (plainLists_.size() < maxPlainLists)
        plainLists_.emplace(paintKey_, shared);
    return shared;
}

std::optional<Paint> FigImporter::paint(const KiwiObject& object) {
    Paint p;
    if (const auto v = object.boolean("visible"))
        p.visible = *v;
    if (const auto v = object.number("opacity"))
        p.opacity = *v;
    if (const auto v = object.string("blendMode")) {
        p.blendMode = blendMode(*v);
        if (p.blendMode == BlendMode::passThrough)
            p.blendMode = BlendMode::normal;
    }
    const std::string_view type = object.string("type").value_or("SOLID");
    if (type == "SOLID") {
        p.kind = PaintKind::solid;
        p.color = color(object.object("color")).value_or(RGBA::black());
        return p;
    }
    static const std::unordered_map<std::string_view, PaintKind> gradients{
        {"GRADIENT_LINEAR", PaintKind::linearGradient},
        {"GRADIENT_RADIAL", PaintKind::radialGradient},
        {"GRADIENT_ANGULAR", PaintKind::angularGradient},
        {"GRADIENT_DIAMOND", PaintKind::diamondGradient},
    };
    if (const auto g = gradients.find(type); g != gradients.end()) {
        p.kind = g->second;
        for (const KiwiObject* stop : object.objects("stops")) {
            const KiwiValue* position = (*stop)["position"];
            p.stops.emplace_back(position ? position->asDouble().value_or(0) : 0,
                                 color(stop->object("color")).value_or(RGBA::black()));
        }
        const AffineTransform t = safeInverse(transform(object.object("transform")));
        if (p.kind == PaintKind::linearGradient)
            p.gradientHandles = {t.apply(Point{0, 0.5}), t.apply(Point{1, 0.5}), t.apply(Point{0, 1})};
        else
            p.gradientHandles = {t.apply(Point{0.5, 0.5}), t.apply(Point{1, 0.5}), t.apply(Point{0.5, 1})};
        return p;
    }
    if (type != "IMAGE")
        return std::nullopt;

    p.kind = PaintKind::image;
    auto hash = imageHash(object.object("image"));
    if (!hash) {
        ++report_.missingImages;
        return std::nullopt;
    }
    p.imageHash = std::move(hash);
    const std::string_view mode = object.string("imageScaleMode").value_or("FILL");
    if (mode == "FIT") {
        p.scaleMode = ImageScaleMode::fit;
    } else if (mode == "TILE") {
        p.scaleMode = ImageScaleMode::tile;
    } else if (mode == "STRETCH") {
        p.scaleMode = ImageScaleMode::crop;
        p.imageTransform = safeInverse(transform(object.object("transform")));
    } else {
        p.scaleMode = ImageScaleMode::fill;
    }
    if (const auto v = object.number("scale"); v && *v > 0)
        p.scalingFactor = *v;
    if (const auto v = object.number("rotation")) {
        // Quarter turns, halves away from zero; values beyond any sensible angle count as none.
        const double turns = std::round(*v / 90);
        p.imageRotation = std::abs(turns) < 9e15 ? static_cast<std::int64_t>(turns) & 3 : 0;
    }
    if (const KiwiObject* f = object.object("paintFilter")) {
        p.filters = {f->number("exposure").value_or(0),   f->number("contrast").value_or(0),
                     f->number("saturation").value_or(0), f->number("temperature").value_or(0),
                     f->number("tint").value_or(0),       f->number("highlights").value_or(0),
                     f->number("shadows").value_or(0)};
    }
    return p;
}

std::optional<std::string> FigImporter::imageHash(const KiwiObject* image) {
    if (!image)
        return std::nullopt;
    std::optional<std::string> key;
    const std::vector<std::uint8_t>* data = nullptr;
    if (const KiwiValue* hash = (*image)["hash"]; hash && hash->asBytes() && !hash->asBytes()->empty()) {
        key = lowerHex(*hash->asBytes());
        if (const auto found = fig_.images().find(*key); found != fig_.images().end())
            data = &found->second;
    }
    if (!data) {
        const auto blob = image->integer("dataBlob");
        if (blob && *blob >= 0 && static_cast<std::uint64_t>(*blob) < fig_.blobs().size() &&
            !fig_.blobs()[static_cast<std::size_t>(*blob)].empty()) {
            data = &fig_.blobs()[static_cast<std::size_t>(*blob)];
            if (!key)
                key = "blob:" + std::to_string(*blob);
        }
    }
    if (!key)
        return std::nullopt;
    if (const auto known = imageMap_.find(*key); known != imageMap_.end())
        return known->second;
    if (!data)
        return std::nullopt;
    const std::size_t imagesBefore = doc_.images().size();
    const ImageAssetPtr asset = doc_.addImage(*data);
    if (asset->pixelSize().width <= 0)
        return std::nullopt;
    imageMap_.emplace(*key, asset->hash());
    // Counted once per asset: two keys (an archive file and a blob) of the same bytes are one image.
    if (doc_.images().size() > imagesBefore)
        ++report_.images;
    return asset->hash();
}

} // namespace pelto
