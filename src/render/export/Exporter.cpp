#include "render/export/Exporter.h"

#include "render/geometry/LayerBounds.h"
#include "render/image/ImageCodec.h"
#include "render/scene/SceneRenderer.h"

#include "core/model/RectAlgebra.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <new>

namespace pelto::Exporter {

namespace {

// The owner of a Cairo surface and a context on it, released in the right order on every path.
struct CairoTarget {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;

    explicit CairoTarget(cairo_surface_t* s) : surface(s) {
        if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
            cr = cairo_create(surface);
    }
    ~CairoTarget() {
        if (cr)
            cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    CairoTarget(const CairoTarget&) = delete;
    CairoTarget& operator=(const CairoTarget&) = delete;

    // Cairo's errors are sticky: one failure anywhere in the render shows here, so a damaged picture
    // is never handed out as a result.
    [[nodiscard]] bool ok() const {
        return cr && cairo_status(cr) == CAIRO_STATUS_SUCCESS &&
               cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    }
};

// Collects the PDF bytes Cairo writes; a failed append is reported back to Cairo as a write error,
// which then shows in the surface's status.
struct PDFSink {
    std::vector<std::uint8_t> bytes;
    bool failed = false;

    static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
        auto* sink = static_cast<PDFSink*>(closure);
        try {
            sink->bytes.insert(sink->bytes.end(), data, data + length);
        } catch (const std::bad_alloc&) {
            sink->failed = true;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        return CAIRO_STATUS_SUCCESS;
    }
};

// Finishing writes the last page and the trailer; errors of that last write show only afterwards.
std::optional<std::vector<std::uint8_t>> finishPDF(CairoTarget& target, PDFSink& sink) {
    cairo_destroy(target.cr);
    target.cr = nullptr;
    cairo_surface_finish(target.surface);
    if (cairo_surface_status(target.surface) != CAIRO_STATUS_SUCCESS || sink.failed || sink.bytes.empty())
        return std::nullopt;
    return std::move(sink.bytes);
}

} // namespace

Rect exportArea(const NodeBox& box, const Document& doc) {
    const Node& node = box.node;
    const Rect own = node.localRect();
    if (isFrameLike(node.kind) && node.clipsContent)
        return own;
    return RectAlgebra::united(Geometry::localBounds(box, doc), own);
}

RenderOptions renderOptions() {
    RenderOptions options;
    options.outlineMode = false;
    options.showLayoutGrids = false;
    options.hidden.clear();
    options.minFeatureSize = 0;
    options.interactive = false;
    options.drawsBackground = false;
    options.canvasBackground.reset();
    options.moodboardBackground.reset();
    options.time = 0;
    return options;
}

std::optional<PixelSize> pixelSize(const Rect& area, double scale) {
    if (area.isNull())
        return std::nullopt;
    const double w = std::ceil(scale * area.width()), h = std::ceil(scale * area.height());
    // Written so that a NaN fails too.
    if (!(w >= 1 && w <= maxPixelSide && h >= 1 && h <= maxPixelSide))
        return std::nullopt;
    return PixelSize{static_cast<int>(w), static_cast<int>(h)};
}

BitmapPtr image(const Document& doc, NodeID node, double scale, std::optional<RGBA> background) {
    const NodeBox::Ptr& box = doc.box(node);
    if (!box)
        return nullptr;
    const Rect area = exportArea(*box, doc);
    const std::optional<PixelSize> size = pixelSize(area, scale);
    if (!size)
        return nullptr;
    std::shared_ptr<Bitmap> bitmap = Bitmap::create(size->width, size->height);
    if (!bitmap || bitmap->stride() != cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, size->width))
        return nullptr;
    {
        CairoTarget target(cairo_image_surface_create_for_data(bitmap->data(), CAIRO_FORMAT_ARGB32,
                                                               size->width, size->height, bitmap->stride()));
        if (!target.ok())
            return nullptr;
        if (background) {
            cairo_set_operator(target.cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_rgba(target.cr, background->r, background->g, background->b, background->a);
            cairo_paint(target.cr);
            cairo_set_operator(target.cr, CAIRO_OPERATOR_OVER);
        }
        // Cairo's device space already runs downwards, so the area's top-left corner goes to the
        // first pixel of the first row by a scale and a translation alone.
        cairo_scale(target.cr, scale, scale);
        cairo_translate(target.cr, -area.minX(), -area.minY());
        SceneRenderer::shared().renderLayer(doc, node, target.cr, scale, renderOptions());
        cairo_surface_flush(target.surface);
        if (!target.ok())
            return nullptr;
    }
    return bitmap;
}

std::optional<std::vector<std::uint8_t>> bitmap(const Document& doc, NodeID node, double scale,
                                                ExportFormat format, std::optional<RGBA> background) {
    if (format == ExportFormat::svg || format == ExportFormat::pdf)
        return std::nullopt;
    if (format == ExportFormat::jpg && !background)
        background = RGBA::white();
    const BitmapPtr raster = image(doc, node, scale, background);
    if (!raster)
        return std::nullopt;
    switch (format) {
    case ExportFormat::png:
        return ImageCodec::encodePNG(*raster);
    case ExportFormat::jpg:
        return ImageCodec::encodeJPEG(*raster, lossyQuality);
    case ExportFormat::webp:
        return ImageCodec::encodeWebP(*raster, lossyQuality);
    case ExportFormat::svg:
    case ExportFormat::pdf:
        break;
    }
    return std::nullopt;
}

namespace {

/// The export area of a layer that can become a PDF page: present, with a positive finite size.
std::optional<Rect> pageArea(const Document& doc, NodeID node) {
    const NodeBox::Ptr& box = doc.box(node);
    if (!box)
        return std::nullopt;
    const Rect area = exportArea(*box, doc);
    if (area.isNull() || !(area.width() > 0 && area.height() > 0) || !std::isfinite(area.width()) ||
        !std::isfinite(area.height()) || !std::isfinite(area.minX()) || !std::isfinite(area.minY()))
        return std::nullopt;
    return area;
}

} // namespace

std::optional<std::vector<std::uint8_t>> pdfPages(const Document& doc, std::span<const NodeID> nodes) {
    PDFSink sink;
    std::size_t pages = 0;
    // Every page's size is set before it is drawn, so the size given here is never used.
    CairoTarget target(cairo_pdf_surface_create_for_stream(&PDFSink::write, &sink, 1, 1));
    if (!target.ok())
        return std::nullopt;
    cairo_surface_set_fallback_resolution(target.surface, 72 * pdfRasterScale, 72 * pdfRasterScale);
    for (NodeID node : nodes) {
        const std::optional<Rect> area = pageArea(doc, node);
        if (!area)
            continue;
        // Each layer is drawn into a recording first: Cairo's errors are sticky, so one layer that
        // fails to render straight onto the document would spoil every page. A good recording
        // replays onto its page as vectors.
        const cairo_rectangle_t extents{0, 0, area->width(), area->height()};
        CairoTarget recording(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents));
        if (!recording.ok())
            continue;
        cairo_translate(recording.cr, -area->minX(), -area->minY());
        SceneRenderer::shared().renderLayer(doc, node, recording.cr, pdfRasterScale, renderOptions());
        if (!recording.ok())
            continue;
        cairo_pdf_surface_set_size(target.surface, area->width(), area->height());
        cairo_set_source_surface(target.cr, recording.surface, 0, 0);
        cairo_paint(target.cr);
        cairo_show_page(target.cr);
        if (!target.ok())
            return std::nullopt;
        ++pages;
    }
    if (pages == 0)
        return std::nullopt;
    return finishPDF(target, sink);
}

std::optional<std::vector<std::uint8_t>> pdf(const Document& doc, NodeID node) {
    const std::optional<Rect> found = pageArea(doc, node);
    if (!found)
        return std::nullopt;
    const Rect area = *found;

    PDFSink sink;
    CairoTarget target(
        cairo_pdf_surface_create_for_stream(&PDFSink::write, &sink, area.width(), area.height()));
    if (!target.ok())
        return std::nullopt;
    // What the render cannot express as vectors is rasterised at the same resolution as its own
    // offscreens.
    cairo_surface_set_fallback_resolution(target.surface, 72 * pdfRasterScale, 72 * pdfRasterScale);
    cairo_translate(target.cr, -area.minX(), -area.minY());
    SceneRenderer::shared().renderLayer(doc, node, target.cr, pdfRasterScale, renderOptions());
    if (!target.ok())
        return std::nullopt;
    return finishPDF(target, sink);
}

} // namespace pelto::Exporter
