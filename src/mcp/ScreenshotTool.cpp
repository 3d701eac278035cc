// get_screenshot: renders through the exporter, so the agent sees exactly what an export of the layer
// would hold.

#include "mcp/ScreenshotTool.h"

#include "mcp/MCPToolbox.h"
#include "mcp/NodeDescription.h"
#include "mcp/ToolBodies.h"

#include "mcp/MCPHost.h"

#include "core/coding/Enum.h"
#include "core/document/file/ImageHeader.h"
#include "core/document/styles/Comments.h"
#include "editor/Editor.h"
#include "render/export/Exporter.h"
#include "render/image/ImageCodec.h"

#include <QByteArray>
#include <QPointer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace pelto::ToolBodies {

namespace {

constexpr int defaultMaxSize = 1600;
constexpr int smallestMaxSize = 64;
constexpr int largestMaxSize = 4096;
constexpr double defaultScale = 2;
constexpr double smallestScale = 0.01;
constexpr int maxRenders = 3;

/// A scale as the description line writes it: hundredths, at least one digit after the point.
std::string scaleText(double scale) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, NodeDescription::rounded(scale));
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

/// The size the agent is told about: the union of a page's top-level layers, or a layer's box turned
/// by its own transform (only the extent counts).
Rect targetBounds(const Document& doc, const Node& node) {
    if (node.kind == NodeKind::page) {
        const std::vector<NodeID> children = doc.children(node.id);
        return children.empty() ? Rect::null() : doc.absoluteBounds(std::span<const NodeID>(children));
    }
    return Rect{{0, 0}, node.size}.boundingBox(node.transform);
}

struct Render {
    std::vector<std::uint8_t> png;
    double scale = 0;
    int longestSide = 0;
};

std::optional<Render> render(const Document& doc, NodeID id, double scale, std::optional<RGBA> background) {
    auto png = Exporter::bitmap(doc, id, scale, ExportFormat::png, background);
    if (!png)
        return std::nullopt;
    const std::optional<Size> size = ImageHeader::pixelSize(*png);
    if (!size)
        return std::nullopt;
    return Render{std::move(*png), scale, static_cast<int>(std::max(size->width, size->height))};
}

std::string tooLarge(const Node& node, const Rect& bounds, int maxSize) {
    return node.name + " is too large to show within " + std::to_string(maxSize) + " pixels even at scale " +
           scaleText(smallestScale) + " (" + std::to_string(JSONValue::saturatingInt(bounds.width())) +
           "\u00D7" + std::to_string(JSONValue::saturatingInt(bounds.height())) +
           " pt). Take a screenshot of a smaller layer inside it.";
}

Json imageItem(const std::vector<std::uint8_t>& png) {
    const QByteArray data(reinterpret_cast<const char*>(png.data()), qsizetype(png.size()));
    return {{"type", "image"}, {"data", data.toBase64().toStdString()}, {"mimeType", "image/png"}};
}

/// Draws a ring of `radius` pixels around `center` over premultiplied argb32 pixels, its edges
/// smoothed over one pixel: a white band under a red one, so it shows on light and dark designs alike.
void drawRing(Bitmap& bitmap, Point center, double radius) {
    struct Band {
        double inner, outer;
        std::uint32_t red, green, blue;
    };
    const Band bands[] = {{radius - 3, radius + 3, 255, 255, 255}, {radius - 1.5, radius + 1.5, 255, 59, 48}};
    const int x0 = std::max(0, int(std::floor(center.x - radius - 4)));
    const int x1 = std::min(bitmap.width() - 1, int(std::ceil(center.x + radius + 4)));
    const int y0 = std::max(0, int(std::floor(center.y - radius - 4)));
    const int y1 = std::min(bitmap.height() - 1, int(std::ceil(center.y + radius + 4)));
    for (int y = y0; y <= y1; ++y) {
        std::uint32_t* row = bitmap.row32(y);
        for (int x = x0; x <= x1; ++x) {
            const double d = std::hypot(x + 0.5 - center.x, y + 0.5 - center.y);
            for (const Band& b : bands) {
                const double cover = std::clamp(std::min(d - b.inner, b.outer - d) + 0.5, 0.0, 1.0);
                if (cover <= 0)
                    continue;
                const auto a = static_cast<std::uint32_t>(std::lround(cover * 255));
                const std::uint32_t dst = row[x];
                const auto mix = [&](std::uint32_t source, int shift) {
                    const std::uint32_t under = (dst >> shift) & 0xFF;
                    return (source * a + under * (255 - a) + 127) / 255;
                };
                row[x] = mix(255, 24) << 24 | mix(b.red, 16) << 16 | mix(b.green, 8) << 8 | mix(b.blue, 0);
            }
        }
    }
}

} // namespace

ToolResult commentScreenshot(Editor& editor, const std::string& threadID, int maxSize) {
    const Document doc = editor.document();
    const auto found = doc.comments.find(threadID);
    if (found == doc.comments.end())
        throw ToolError("Comment thread " + threadID + " not found.");
    const CommentThread& thread = found->second;
    const Point pin = pinPoint(doc, thread);
    // The layer the pin is on, else the frame under it, else the whole page.
    std::optional<NodeID> target =
        thread.anchor && doc.contains(*thread.anchor) ? thread.anchor : std::nullopt;
    if (!target)
        target = commentAnchor(doc, pin, thread.page);
    if (!target)
        target = thread.page;
    const Node* node = doc.find(*target);
    const NodeBox::Ptr& box = doc.box(*target);
    if (!node || !box)
        throw ToolError("Nothing to show around this comment.");
    const Rect area = Exporter::exportArea(*box, doc);
    if (area.isNull() || !(area.width() > 0 && area.height() > 0))
        throw ToolError("Nothing to show around this comment.");
    const double scale = std::min(defaultScale, maxSize / std::max(area.width(), area.height()));
    if (scale < smallestScale)
        throw ToolError("Nothing to show around this comment: " + tooLarge(*node, area, maxSize));
    const std::optional<RGBA> background = node->kind == NodeKind::page
                                               ? std::optional<RGBA>(node->background)
                                               : std::optional<RGBA>(RGBA::white());
    const BitmapPtr pixels = Exporter::image(doc, *target, scale, background);
    if (!pixels)
        throw ToolError("Could not render the comment's surroundings.");
    // The exporter hands out shared, frozen pixels: the ring goes on a copy.
    const std::shared_ptr<Bitmap> picture = Bitmap::create(pixels->width(), pixels->height());
    if (!picture || picture->stride() != pixels->stride())
        throw ToolError("Could not draw the marker.");
    std::memcpy(picture->data(), pixels->data(), pixels->byteCount());
    // The pin in the target's own coordinates (a top-level layer's: the page's less its position), then
    // in pixels from the area's corner.
    const Point local =
        node->kind == NodeKind::page ? pin : doc.absoluteTransform(*target).inverted().apply(pin);
    drawRing(*picture, {(local.x - area.minX()) * scale, (local.y - area.minY()) * scale}, 12);
    const auto png = ImageCodec::encodePNG(*picture);
    if (!png)
        throw ToolError("Could not encode the image.");
    ToolResult result;
    result.content.push_back(imageItem(*png));
    const std::string author =
        thread.messages.empty() ? std::string() : " by " + thread.messages.front().author;
    result.appendText("Comment " + threadID + author + ": the red ring marks its pin at " + scaleText(pin.x) +
                      ", " + scaleText(pin.y) + " on the page, on " + node->name + " (" +
                      std::string(toString(node->kind)) + " " + idText(node->id) + ").");
    return result;
}

int screenshotMaxSize(const Args& args) {
    const std::optional<std::int64_t> asked = args.integer("maxSize");
    if (!asked)
        return defaultMaxSize;
    return static_cast<int>(std::clamp<std::int64_t>(*asked, smallestMaxSize, largestMaxSize));
}

ToolResult screenshot(MCPHost* host, Editor& editor, const Args& args) {
    if (auto thread = args.string("comment")) {
        ToolResult result = commentScreenshot(editor, *thread, screenshotMaxSize(args));
        if (host)
            noteCommentReading(*host, editor.document(), *thread,
                               MCPToolbox::mentionName(MCPToolbox::client(args)), host->clock().now());
        return result;
    }
    const Document doc = editor.document();
    std::optional<NodeID> target = args.nodeID("id");
    if (!target)
        target = editor.selection().size() == 1 ? editor.selection().front() : editor.currentPage();
    const Node& node = requireNode(doc, *target);
    const int maxSize = screenshotMaxSize(args);

    const Rect bounds = targetBounds(doc, node);
    if (bounds.isNull() || !(bounds.width() > 0 || bounds.height() > 0))
        return ToolResult::text(node.kind == NodeKind::page ? "The page is empty."
                                                            : "The layer has no visible size.");
    const std::optional<RGBA> background =
        node.kind == NodeKind::page ? std::optional<RGBA>(node.background) : std::nullopt;

    // What the exporter covers may reach past the bounds (strokes, shadows, overflowing children). When
    // even the smallest scale gives more pixels than allowed, nothing is rendered: the picture could
    // only be far larger than asked for.
    if (const NodeBox::Ptr& box = doc.box(*target)) {
        const Rect area = Exporter::exportArea(*box, doc);
        if (!area.isNull() && std::max(area.width(), area.height()) * smallestScale > maxSize)
            throw ToolError(tooLarge(node, bounds, maxSize));
    }

    const double requested = args.number("scale").value_or(defaultScale);
    const double fit = maxSize / std::max({bounds.width(), bounds.height(), 1.0});
    double s = std::min(fit, requested);
    std::optional<Render> chosen;
    for (int attempt = 0; attempt < maxRenders; ++attempt) {
        std::optional<Render> made = render(doc, *target, std::max(s, smallestScale), background);
        if (!made) {
            if (chosen)
                break;
            throw ToolError("Could not render " + node.name);
        }
        chosen = std::move(made);
        if (chosen->longestSide <= 0 || chosen->longestSide <= maxSize)
            break;
        s = s * (double(maxSize) / chosen->longestSide) * 0.995;
    }
    if (chosen->longestSide > maxSize)
        throw ToolError(tooLarge(node, bounds, maxSize));

    ToolResult result;
    result.content.push_back(imageItem(chosen->png));
    result.appendText(node.name + " (" + std::string(toString(node.kind)) + " " + idText(node.id) + "), " +
                      std::to_string(JSONValue::saturatingInt(bounds.width())) + "\u00D7" +
                      std::to_string(JSONValue::saturatingInt(bounds.height())) + " pt at scale " +
                      scaleText(std::max(chosen->scale, smallestScale)));
    return result;
}

MCPTool screenshotTool(MCPHost* host) {
    QPointer<MCPHost> weak(host);
    MCPTool t = record(
        "get_screenshot", "Screenshot",
        "Renders a layer (default: the selection, or the whole current page) as a PNG so you can check the "
        "result visually.",
        MCPToolbox::obj(
            {{"id", prop("string", "Layer or page id")},
             {"comment",
              prop("string", "Comment thread id: shows the layer the comment is on, with its pin marked")},
             {"scale", prop("number", "Pixels per point (default: as large as fits maxSize, at most 2)")},
             {"maxSize", prop("integer", "Longest side in pixels (default 1600, max 4096)")}}),
        true);
    t.run = [weak](Editor& e, const Args& a) { return screenshot(weak.data(), e, a); };
    return t;
}

} // namespace pelto::ToolBodies
