#include "render/export/SVGWriter.h"

#include "core/coding/Base64.h"
#include "core/model/RectAlgebra.h"
#include "render/export/Exporter.h"
#include "render/export/XMLEscape.h"
#include "render/geometry/LayerShape.h"
#include "render/geometry/StrokeOutline.h"
#include "render/image/ImageCodec.h"
#include "render/paint/ShaderRaster.h"
#include "render/text/TextLayout.h"
#include "render/text/TextLayoutResult.h"

#include <cairo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace pelto {

namespace {

// The most pixels per unit, and on the longer side, of an embedded shader image.
constexpr double maxShaderScale = 2;
constexpr double maxShaderSide = 2048;

// The same for the picture of a colour glyph: sharp at four times its size, and never a large image
// however large the text.
constexpr double maxGlyphScale = 4;
constexpr double maxGlyphSide = 512;

// How closely written stroke outlines follow their curves, in layer units: a hundredth of a point,
// ten times the precision numbers are written with.
constexpr double strokeTolerance = 0.01;

// Visible, opacity above 0, and not a solid whose colour alpha is 0 or less.
bool drawsSomething(const Paint& paint) {
    return paint.visible && paint.opacity > 0 && !(paint.kind == PaintKind::solid && paint.color.a <= 0);
}

// Stop order by position; a position that is not a number sorts after every number, so the order
// stays a strict weak ordering whatever the document holds.
bool stopBefore(const GradientStop& l, const GradientStop& r) {
    if (std::isnan(l.position))
        return false;
    if (std::isnan(r.position))
        return true;
    return l.position < r.position;
}

void appendAttribute(std::string& out, const char* name, double v) {
    out += ' ';
    out += name;
    out += "=\"";
    SVGWriter::appendNum(out, v);
    out += '"';
}

// A reference or data address as SVG 2's `href` and as the XLink attribute older readers (Inkscape
// among them) look for instead; the document's start tag declares the XLink namespace.
void appendHref(std::string& out, std::string_view head, std::string_view tail = {}) {
    for (const char* name : {" href=\"", " xlink:href=\""}) {
        out += name;
        out += head;
        out += tail;
        out += '"';
    }
}

// The media type of the image data by its signature: PNG and WebP by theirs, anything else as JPEG,
// the only other format the image store reads. Announcing WebP data as JPEG would leave readers
// that trust the type with an image they cannot decode.
const char* mediaType(const std::vector<std::uint8_t>& data) {
    if (data.size() >= 2 && data[0] == 0x89 && data[1] == 0x50)
        return "image/png";
    if (data.size() >= 12 && std::equal(data.begin(), data.begin() + 4, "RIFF") &&
        std::equal(data.begin() + 8, data.begin() + 12, "WEBP"))
        return "image/webp";
    return "image/jpeg";
}

// The picture of a colour glyph whose drawing covers `bounds` (from its origin), as PNG data, and
// the size it stands for: its whole pixels, so that rounding the pixel size up does not stretch it.
struct GlyphImage {
    std::vector<std::uint8_t> png;
    Size size;
};
std::optional<GlyphImage> glyphImage(const TextLayoutResult::ColorGlyph& glyph, const Rect& bounds) {
    const double scale = std::min(maxGlyphScale, maxGlyphSide / std::max(bounds.width(), bounds.height()));
    const double w = std::ceil(bounds.width() * scale), h = std::ceil(bounds.height() * scale);
    if (!(w >= 1 && w <= maxGlyphSide && h >= 1 && h <= maxGlyphSide))
        return std::nullopt;
    std::shared_ptr<Bitmap> pixels = Bitmap::create(static_cast<int>(w), static_cast<int>(h));
    if (!pixels || pixels->stride() != cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pixels->width()))
        return std::nullopt;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        pixels->data(), CAIRO_FORMAT_ARGB32, pixels->width(), pixels->height(), pixels->stride());
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -bounds.minX(), -bounds.minY());
    TextLayoutResult::drawColorGlyph(cr, glyph);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (!drawn)
        return std::nullopt;
    std::optional<std::vector<std::uint8_t>> png = ImageCodec::encodePNG(*pixels);
    if (!png)
        return std::nullopt;
    return GlyphImage{std::move(*png), {w / scale, h / scale}};
}

} // namespace

void SVGWriter::appendNum(std::string& out, double v) {
    char buffer[40];
    if (std::isnan(v)) {
        out += '0';
        return;
    }
    if (std::isinf(v))
        v = v > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
    const double scaled = v * 1000;
    // Past about 1e305 the scaling overflows; such a value has no thousandths to round anyway.
    const double r = std::isfinite(scaled) ? std::round(scaled) / 1000 : v;
    if (r == std::trunc(r) && std::abs(r) < 0x1p63) {
        // A negative zero converts to the integer 0, so it is written "0".
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(r));
        out.append(buffer, result.ptr);
        return;
    }
    // std::to_chars writes what "%g" writes in the C locale, whatever locale the process runs in.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, r, std::chars_format::general, 6);
    out.append(buffer, result.ptr);
}

std::string SVGWriter::num(double v) {
    std::string out;
    appendNum(out, v);
    return out;
}

std::string SVGWriter::matrix(const AffineTransform& t) {
    std::string out = "matrix(";
    const double values[] = {t.a, t.b, t.c, t.d, t.tx, t.ty};
    for (std::size_t i = 0; i < 6; ++i) {
        if (i > 0)
            out += ' ';
        appendNum(out, values[i]);
    }
    out += ')';
    return out;
}

std::string SVGWriter::pathData(const Path& path) {
    std::string out;
    out.reserve(path.points().size() * 12 + path.elementCount());
    for (const PathElement& e : path) {
        switch (e.verb) {
        case PathVerb::move:
            out += 'M';
            break;
        case PathVerb::line:
            out += 'L';
            break;
        case PathVerb::quad:
            out += 'Q';
            break;
        case PathVerb::cubic:
            out += 'C';
            break;
        case PathVerb::close:
            out += 'Z';
            break;
        }
        for (std::size_t i = 0; i < e.points.size(); ++i) {
            if (i > 0)
                out += ' ';
            appendNum(out, e.points[i].x);
            out += ' ';
            appendNum(out, e.points[i].y);
        }
    }
    return out;
}

std::string SVGWriter::nextID(const char* prefix) {
    ++counter;
    return prefix + std::to_string(counter);
}

void SVGWriter::writePaintedPaths(const std::vector<Paint>& paints, const Rect& rect, const std::string& d,
                                  bool evenOdd) {
    for (const Paint& paint : paints) {
        if (!drawsSomething(paint))
            continue;
        const std::optional<PaintValue> ref = paintRef(paint, rect);
        if (!ref)
            continue;
        body += "<path d=\"";
        body += d;
        body += "\" fill=\"";
        body += ref->value;
        body += '"';
        if (ref->opacity < 1)
            appendAttribute(body, "fill-opacity", ref->opacity);
        if (evenOdd)
            body += " fill-rule=\"evenodd\"";
        body += "/>\n";
    }
}

void SVGWriter::node(const NodeBox& box) {
    const Node& n = box.node;
    if (!n.visible || std::find(walk_.begin(), walk_.end(), n.id) != walk_.end())
        return;
    const Rect rect{{0, 0}, n.size};
    const std::shared_ptr<const ShapePath> shape = Geometry::shape(box, doc);

    body += "<g transform=\"";
    body += matrix(n.transform);
    body += '"';
    if (includeIDs) {
        body += " id=\"";
        XMLEscape::appendAttribute(body, n.name);
        body += '"';
    }
    if (n.opacity < 1)
        appendAttribute(body, "opacity", n.opacity);
    body += ">\n";

    std::string textOutline;
    if (n.kind != NodeKind::group && n.kind != NodeKind::line) {
        Path textOutlines;
        TextLayoutResultRef layout;
        if (n.kind == NodeKind::text && n.text) {
            layout = TextLayout::layout(**n.text, n.size);
            textOutlines = layout->outlines();
        }
        const Path& fill = n.kind == NodeKind::text && n.text ? textOutlines : shape->fill;
        if (!fill.isEmpty()) {
            const std::string d = pathData(fill);
            if (layout)
                textOutline = d;
            writePaintedPaths(*n.fills, rect, d, shape->evenOdd);
            for (const Effect& effect : *n.effects)
                if (effect.visible && effect.kind == EffectKind::shader && n.size.width > 0 &&
                    n.size.height > 0)
                    writeShaderImage(effect, n.size, d, shape->evenOdd);
        }
        // Colour glyphs have no outline to fill; they show, in their own colours, where the text
        // is drawn with a solid fill.
        if (layout && std::any_of(n.fills->begin(), n.fills->end(), [](const Paint& p) {
                return drawsSomething(p) && p.kind == PaintKind::solid;
            }))
            writeColorGlyphs(*layout);
    }

    if (n.kind < NodeKind::rectangle) {
        const bool clips = n.clipsContent && isFrameLike(n.kind);
        if (clips) {
            const std::string id = nextID("clip");
            defs += "<clipPath id=\"" + id + "\"><path d=\"" + pathData(shape->fill) + "\"/></clipPath>\n";
            body += "<g clip-path=\"url(#" + id + ")\">\n";
        }
        walk_.push_back(n.id);
        for (NodeID child : *n.children)
            if (const NodeBox::Ptr& childBox = doc.box(child))
                node(*childBox);
        walk_.pop_back();
        if (clips)
            body += "</g>\n";
    }

    if (n.hasVisibleStroke() && n.kind != NodeKind::group && n.kind != NodeKind::text)
        writeStroke(n, *shape);
    // Text is stroked along its glyphs' outlines, as the other formats draw it.
    else if (n.kind == NodeKind::text && n.hasVisibleStroke() && !textOutline.empty())
        writeTextStroke(n, textOutline);
    body += "</g>\n";
}

void SVGWriter::writeStroke(const Node& n, const ShapePath& shape) {
    const std::optional<Geometry::CurvedStroke> stroke =
        Geometry::curvedStroke(shape, n.stroke, strokeTolerance);
    if (!stroke || stroke->band.isEmpty())
        return;
    const Rect rect{{0, 0}, n.size};
    const std::string d = pathData(stroke->band);
    // The band of an inside or outside stroke is twice as wide and centred; the shape's fill area
    // cuts it: as a clip inside, as a mask that hides it outside.
    std::string cut;
    if (stroke->align == StrokeAlign::inside) {
        const std::string id = "strokeClip" + std::to_string(++strokeCuts_);
        defs += "<clipPath id=\"" + id + "\"><path d=\"" + pathData(shape.fill) + "\"";
        if (shape.evenOdd)
            defs += " clip-rule=\"evenodd\"";
        defs += "/></clipPath>\n";
        cut = " clip-path=\"url(#" + id + ")\"";
    } else if (stroke->align == StrokeAlign::outside) {
        // A unit more than the band, so that no edge pixel of it falls outside the mask's region.
        const Rect reach = RectAlgebra::grown(stroke->band.bounds(), 1);
        const std::string id = "strokeMask" + std::to_string(++strokeCuts_);
        defs += "<mask id=\"" + id + "\" maskUnits=\"userSpaceOnUse\"";
        appendAttribute(defs, "x", reach.minX());
        appendAttribute(defs, "y", reach.minY());
        appendAttribute(defs, "width", reach.width());
        appendAttribute(defs, "height", reach.height());
        defs += "><rect";
        appendAttribute(defs, "x", reach.minX());
        appendAttribute(defs, "y", reach.minY());
        appendAttribute(defs, "width", reach.width());
        appendAttribute(defs, "height", reach.height());
        defs += " fill=\"#FFFFFF\"/><path d=\"" + pathData(shape.fill) + "\" fill=\"#000000\"";
        if (shape.evenOdd)
            defs += " fill-rule=\"evenodd\"";
        defs += "/></mask>\n";
        cut = " mask=\"url(#" + id + ")\"";
    }
    if (!cut.empty())
        body += "<g" + cut + ">\n";
    writePaintedPaths(*n.strokes, rect, d, false);
    if (!cut.empty())
        body += "</g>\n";
}

void SVGWriter::writeTextStroke(const Node& n, const std::string& d) {
    // As the renderer strokes glyphs: solid paints on the outlines' centre line, an off-centre stroke
    // at twice its weight, over the fills.
    const double width = n.stroke.weight * (n.stroke.align == StrokeAlign::center ? 1 : 2);
    const char* join = n.stroke.join == StrokeJoin::round   ? "round"
                       : n.stroke.join == StrokeJoin::bevel ? "bevel"
                                                            : "miter";
    for (const Paint& paint : *n.strokes) {
        if (!drawsSomething(paint) || paint.kind != PaintKind::solid)
            continue;
        const std::optional<PaintValue> ref = paintRef(paint, Rect{{0, 0}, n.size});
        if (!ref)
            continue;
        body += "<path d=\"" + d + "\" fill=\"none\" stroke=\"" + ref->value + "\"";
        appendAttribute(body, "stroke-width", width);
        body += " stroke-linejoin=\"";
        body += join;
        body += '"';
        if (ref->opacity < 1)
            appendAttribute(body, "stroke-opacity", ref->opacity);
        body += "/>\n";
    }
}

std::optional<SVGWriter::PaintValue> SVGWriter::paintRef(const Paint& paint, const Rect& rect) {
    switch (paint.kind) {
    case PaintKind::solid:
        return PaintValue{"#" + paint.color.hex(), paint.opacity * paint.color.a};
    case PaintKind::linearGradient:
    case PaintKind::radialGradient:
    case PaintKind::angularGradient:
    case PaintKind::diamondGradient: {
        const std::string id = nextID("paint");
        writeGradient(paint, rect, id);
        return PaintValue{"url(#" + id + ")", paint.opacity};
    }
    case PaintKind::image: {
        if (!paint.imageHash)
            return std::nullopt;
        const auto found = doc.images().find(*paint.imageHash);
        if (found == doc.images().end() || !found->second)
            return std::nullopt;
        const ImageAsset& asset = *found->second;
        const std::string id = nextID("image");
        defs += "<pattern id=\"" + id + "\" patternUnits=\"userSpaceOnUse\"";
        appendAttribute(defs, "x", rect.minX());
        appendAttribute(defs, "y", rect.minY());
        appendAttribute(defs, "width", rect.width());
        appendAttribute(defs, "height", rect.height());
        defs += '>';
        writePatternImage(asset, rect, paint.scaleMode == ImageScaleMode::fit);
        defs += "</pattern>\n";
        return PaintValue{"url(#" + id + ")", paint.opacity};
    }
    case PaintKind::pattern:
        break;
    }
    return std::nullopt;
}

void SVGWriter::writePatternImage(const ImageAsset& asset, const Rect& rect, bool fit) {
    const Size pixels = asset.pixelSize();
    if (!(pixels.width > 0 && pixels.height > 0)) {
        // Without a readable size the placement cannot be worked out here: the image goes inline and
        // the reader places it.
        defs += "<image";
        appendAttribute(defs, "width", rect.width());
        appendAttribute(defs, "height", rect.height());
        defs += " preserveAspectRatio=\"xMidYMid ";
        defs += fit ? "meet" : "slice";
        defs += '"';
        appendHref(defs, std::string("data:") + mediaType(asset.data()) + ";base64,",
                   base64Encode(asset.data()));
        defs += "/>";
        return;
    }
    // The data is written once per image, however many paints use it; each pattern places it as
    // preserveAspectRatio xMidYMid would (meet: the whole image inside the box; slice: the box
    // covered, the pattern's tile cutting off the rest).
    const std::string& source = imageSource(asset);
    const double sx = rect.width() / pixels.width, sy = rect.height() / pixels.height;
    const double s = fit ? std::min(sx, sy) : std::max(sx, sy);
    const AffineTransform place{s,
                                0,
                                0,
                                s,
                                rect.minX() + (rect.width() - s * pixels.width) / 2,
                                rect.minY() + (rect.height() - s * pixels.height) / 2};
    defs += "<use";
    appendHref(defs, "#" + source);
    defs += " transform=\"" + matrix(place) + "\"/>";
}

const std::string& SVGWriter::imageSource(const ImageAsset& asset) {
    const auto known = sources_.find(asset.hash());
    if (known != sources_.end())
        return known->second;
    const std::string id = "source" + std::to_string(sources_.size() + 1);
    const Size pixels = asset.pixelSize();
    std::string element = "<image id=\"" + id + "\"";
    appendAttribute(element, "width", pixels.width);
    appendAttribute(element, "height", pixels.height);
    element += " preserveAspectRatio=\"none\"";
    appendHref(element, std::string("data:") + mediaType(asset.data()) + ";base64,",
               base64Encode(asset.data()));
    element += "/>\n";
    sharedDefs_ += element;
    return sources_.emplace(asset.hash(), id).first->second;
}

void SVGWriter::writeColorGlyphs(const TextLayoutResult& layout) {
    for (const TextLayoutResult::ColorGlyph& glyph : layout.colorGlyphs()) {
        const Rect bounds = TextLayoutResult::colorGlyphBounds(glyph);
        if (bounds.isNull())
            continue;
        const FontDescriptor& font = glyph.font->descriptor();
        const std::string key = font.file + '\n' + std::to_string(font.index) + '\n' +
                                num(glyph.font->size()) + '\n' + std::to_string(glyph.glyph);
        auto known = glyphs_.find(key);
        if (known == glyphs_.end()) {
            const std::optional<GlyphImage> image = glyphImage(glyph, bounds);
            if (!image)
                continue;
            GlyphPicture picture{"glyph" + std::to_string(glyphs_.size() + 1), bounds.origin};
            sharedDefs_ += "<image id=\"" + picture.id + "\"";
            appendAttribute(sharedDefs_, "width", image->size.width);
            appendAttribute(sharedDefs_, "height", image->size.height);
            sharedDefs_ += " preserveAspectRatio=\"none\"";
            appendHref(sharedDefs_, "data:image/png;base64,", base64Encode(image->png));
            sharedDefs_ += "/>\n";
            known = glyphs_.emplace(key, std::move(picture)).first;
        }
        const GlyphPicture& picture = known->second;
        body += "<use";
        appendHref(body, "#" + picture.id);
        appendAttribute(body, "x", glyph.origin.x + picture.offset.x);
        appendAttribute(body, "y", glyph.origin.y + picture.offset.y);
        body += "/>\n";
    }
}

void SVGWriter::writeGradient(const Paint& paint, const Rect& rect, const std::string& id) {
    std::vector<GradientStop> stops = paint.stops;
    std::stable_sort(stops.begin(), stops.end(), stopBefore);
    const auto handle = [&](std::size_t k) {
        const Point h = k < paint.gradientHandles.size() ? paint.gradientHandles[k] : Point{0, 0};
        return Point{rect.minX() + h.x * rect.width(), rect.minY() + h.y * rect.height()};
    };
    const bool linear = paint.kind == PaintKind::linearGradient;
    if (linear) {
        const Point p0 = handle(0), p1 = handle(1);
        defs += "<linearGradient id=\"" + id + "\"";
        appendAttribute(defs, "x1", p0.x);
        appendAttribute(defs, "y1", p0.y);
        appendAttribute(defs, "x2", p1.x);
        appendAttribute(defs, "y2", p1.y);
        defs += " gradientUnits=\"userSpaceOnUse\">\n";
    } else {
        // Angular and diamond ramps have no SVG form; the radial ramp over the same axes is closest.
        const Point c = handle(0), p1 = handle(1), p2 = handle(2);
        const AffineTransform axes{p1.x - c.x, p1.y - c.y, p2.x - c.x, p2.y - c.y, c.x, c.y};
        defs += "<radialGradient id=\"" + id +
                "\" cx=\"0\" cy=\"0\" r=\"1\" gradientUnits=\"userSpaceOnUse\" gradientTransform=\"" +
                matrix(axes) + "\">\n";
    }
    for (const GradientStop& stop : stops) {
        defs += "<stop";
        appendAttribute(defs, "offset", stop.position);
        defs += " stop-color=\"#" + stop.color.hex() + "\"";
        if (stop.color.a < 1)
            appendAttribute(defs, "stop-opacity", stop.color.a);
        defs += "/>\n";
    }
    defs += linear ? "</linearGradient>\n" : "</radialGradient>\n";
}

void SVGWriter::writeShaderImage(const Effect& effect, const Size& size, const std::string& fillData,
                                 bool evenOdd) {
    const double scale = std::min(maxShaderSide / std::max(size.width, size.height), maxShaderScale);
    const BitmapPtr image = ShaderRaster::image(effect.shaderSettings(), size, {{0, 0}, size}, scale, 0);
    if (!image)
        return;
    const std::optional<std::vector<std::uint8_t>> png = ImageCodec::encodePNG(*image);
    if (!png)
        return;
    const std::string id = nextID("shader");
    defs += "<clipPath id=\"" + id + "\"><path d=\"" + fillData + "\"";
    if (evenOdd)
        defs += " clip-rule=\"evenodd\"";
    defs += "/></clipPath>\n";
    body += "<image clip-path=\"url(#" + id + ")\"";
    appendAttribute(body, "width", size.width);
    appendAttribute(body, "height", size.height);
    body += " preserveAspectRatio=\"none\"";
    appendHref(body, "data:image/png;base64,", base64Encode(*png));
    body += "/>\n";
}

std::optional<std::string> Exporter::svg(const Document& doc, NodeID node, SVGExportOptions options) {
    const NodeBox::Ptr& box = doc.box(node);
    if (!box)
        return std::nullopt;
    const Rect area = exportArea(*box, doc);
    const std::string W = SVGWriter::num(area.width()), H = SVGWriter::num(area.height());

    SVGWriter writer(doc, options.includeIDs);
    const AffineTransform t1 = AffineTransform::translation(-area.minX(), -area.minY());
    const AffineTransform& t = box->node.transform;
    // Cancels the layer's own placement, so it is drawn unrotated at its origin.
    const AffineTransform t2 =
        std::abs(t.determinant()) <= 1e-12 ? AffineTransform::identity() : t.inverted();
    writer.body += "<g transform=\"" + SVGWriter::matrix(t1) + "\">\n";
    writer.body += "<g transform=\"" + SVGWriter::matrix(t2) + "\">\n";
    writer.node(*box);
    writer.body += "</g>\n</g>\n";

    std::string out = "<svg width=\"" + W + "\" height=\"" + H + "\" viewBox=\"0 0 " + W + " " + H +
                      "\" fill=\"none\" xmlns=\"http://www.w3.org/2000/svg\" "
                      "xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n";
    if (!writer.defs.empty() || !writer.sharedDefs().empty()) {
        out += "<defs>\n";
        out += writer.sharedDefs();
        out += writer.defs;
        out += "</defs>\n";
    }
    out += writer.body;
    out += "</svg>\n";
    return out;
}

} // namespace pelto
