#include "commands/PlaceContent.h"

#include "core/coding/Utf16.h"
#include "core/document/tree/Document.h"
#include "core/document/tree/ImageAsset.h"
#include "core/model/UnicodeText.h"
#include "editor/Editor.h"
#include "interaction/HitTesting.h"

#include <algorithm>
#include <cmath>

namespace pelto::commands {

namespace {

constexpr std::size_t insertedTextNameLength = 40;

struct Placement {
    Point point;
    NodeID container;
};

Placement placementAt(const Editor& editor, std::optional<Point> at) {
    const Point point = at.value_or(editor.viewCenterInPage());
    return {point, hits::dropContainer(editor, point)};
}

/// The first `count` user-perceived characters of `text`.
std::string leadingCharacters(const std::string& text, std::size_t count) {
    const std::u16string wide = toUtf16(text);
    const auto ranges = unicode::characterRanges(wide);
    if (ranges.size() <= count)
        return text;
    return toUtf8(std::u16string_view(wide).substr(0, static_cast<std::size_t>(ranges[count].first)));
}

} // namespace

std::optional<NodeID> placeImage(Editor& editor, std::vector<std::uint8_t> bytes, const std::string& name,
                                 const ImageDecodes& decodes, std::optional<Point> at,
                                 std::optional<std::int64_t> joining) {
    // Unreadable bytes would be stored in the document's image table for nothing and travel with its
    // file, so they are turned away before anything is written.
    if (!decodes || !decodes(bytes))
        return std::nullopt;
    const ImageAssetPtr probe = ImageAsset::make(std::move(bytes));
    const Size pixels = probe->pixelSize();
    if (!(pixels.width > 0) || !(pixels.height > 0))
        return std::nullopt;
    const Placement place = placementAt(editor, at);
    const double longest = std::max(pixels.width, pixels.height);
    const double scale = longest > maxPlacedImageSide ? maxPlacedImageSide / longest : 1.0;
    const Size size{std::round(pixels.width * scale), std::round(pixels.height * scale)};
    std::optional<NodeID> layer;
    editor.perform("Place image", joining, [&](Document& d) {
        const ImageAssetPtr asset = d.addImage(probe);
        const Point local = d.absoluteTransform(place.container).inverted().apply(place.point);
        layer = d.create(NodeKind::rectangle, name, place.container, std::nullopt, [&](Node& n) {
            Paint image;
            image.kind = PaintKind::image;
            image.imageHash = asset->hash();
            image.scaleMode = ImageScaleMode::fill;
            n.fills = std::vector<Paint>{image};
            n.size = size;
            n.aspectLocked = true;
            n.transform = AffineTransform::translation(std::round(local.x - size.width / 2),
                                                       std::round(local.y - size.height / 2));
        });
    });
    if (layer && !editor.document().contains(*layer))
        layer.reset();
    editor.select(layer);
    return layer;
}

std::optional<NodeID> insertText(Editor& editor, const std::string& text, std::optional<Point> at) {
    const Placement place = placementAt(editor, at);
    const std::string name =
        text.empty() ? std::string("Text") : leadingCharacters(text, insertedTextNameLength);
    std::optional<NodeID> layer;
    editor.perform("Insert text", [&](Document& d) {
        const Point local = d.absoluteTransform(place.container).inverted().apply(place.point);
        layer = d.create(NodeKind::text, name, place.container, std::nullopt, [&](Node& n) {
            n.text = Cow<TextData>(TextData(toUtf16(text), TextStyle{}));
            n.transform = AffineTransform::translation(std::round(local.x), std::round(local.y));
            n.sizingH = SizingMode::hug;
            n.sizingV = SizingMode::hug;
        });
    });
    if (layer && !editor.document().contains(*layer))
        layer.reset();
    editor.select(layer);
    return layer;
}

} // namespace pelto::commands
