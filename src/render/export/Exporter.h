#pragma once

// Turning one layer of a document, with everything under it, into an exported form: a raster image,
// encoded PNG, JPEG or WebP data, a one-page PDF (or one page a layer), or SVG text.
//
// Every export covers the layer's export area (`exportArea`) in the layer's own coordinates, so the
// layer is drawn unrotated and unscaled whatever its place on the page, and nothing of the page
// around it (no page background) is drawn. The operations hold no state and may run on any thread,
// several at once: each reads only the document it is given and the renderer's shared caches, which
// lock themselves. None of them reports why it failed; each answers nothing instead.
//
//     if (auto png = Exporter::bitmap(doc, id, 2, ExportFormat::png, std::nullopt))
//         write(path, *png);

#include "core/document/tree/Document.h"
#include "core/model/Color.h"
#include "core/model/ExportSetting.h"
#include "core/model/Geometry.h"
#include "core/model/NodeID.h"
#include "render/image/Bitmap.h"
#include "render/scene/RenderOptions.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pelto {

/// What `Exporter::svg` writes besides the geometry.
struct SVGExportOptions {
    /// Text is written as glyph outlines. Every caller asks for outlines and no other text form is
    /// written, so the flag is carried for callers but selects nothing.
    bool outlineText = true;
    /// Each layer's group carries the layer's name as its `id` attribute.
    bool includeIDs = false;
};

namespace Exporter {

/// The largest width or height, in pixels, of an exported raster.
inline constexpr int maxPixelSide = 16384;

/// The quality given to the lossy encoders (JPEG, WebP).
inline constexpr double lossyQuality = 0.92;

/// Pixels per PDF point at which whatever a PDF export rasterises (blurs, shadows, masks) is made.
inline constexpr double pdfRasterScale = 4;

/// The rectangle every export of the layer covers, in its own coordinates (its box runs from (0, 0)
/// to its size): exactly the box for a frame-like layer that clips its content; otherwise the box
/// united with the layer's local bounds, so the reach of strokes, shadows and blurs and overflowing
/// children are included and the box is never cropped.
[[nodiscard]] Rect exportArea(const NodeBox& box, const Document& doc);

/// The render options of every export: no outlines, no layout grids, nothing hidden, no layer
/// skipped for being small, no interaction, no page background, time 0.
[[nodiscard]] RenderOptions renderOptions();

/// The pixel size of a raster of `area` at `scale` pixels per unit: each side rounded up. Nothing
/// when a side is below 1 or above `maxPixelSide`, or not a number.
struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};
[[nodiscard]] std::optional<PixelSize> pixelSize(const Rect& area, double scale);

/// The layer rendered at `scale` pixels per unit over its export area, as a premultiplied argb32
/// bitmap whose first row is the top of the area. The area's minimum corner lands on the bitmap's
/// top-left corner; what rounding up adds lies at the right and bottom. Pixels the layer does not
/// cover are `background` (an sRGB colour, alpha included) or fully transparent. Nothing when the
/// layer is missing or the pixel size is out of range.
[[nodiscard]] BitmapPtr image(const Document& doc, NodeID node, double scale,
                              std::optional<RGBA> background = std::nullopt);

/// The encoded file of the layer's raster for `png`, `jpg` and `webp`; nothing for `svg` and `pdf`,
/// or when rendering or encoding fails (a WebP side cannot exceed 16383 pixels). JPEG has no alpha:
/// without a background it is drawn on opaque white. PNG and WebP keep transparency.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> bitmap(const Document& doc, NodeID node, double scale,
                                                              ExportFormat format,
                                                              std::optional<RGBA> background = std::nullopt);

/// A PDF document of one page whose media box is the export area, one unit to one point, the layer
/// upright on it. What the render rasterises is made at `pdfRasterScale` pixels per point. Nothing
/// when the layer is missing, the area has no positive finite size, or Cairo reports an error.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> pdf(const Document& doc, NodeID node);

/// One PDF document with a page for each layer of `nodes`, in their order, each page as `pdf` makes
/// it for that layer alone. A layer that is missing, has no positive finite export area or fails to
/// render is left out and the pages after it keep their order. Nothing when no page was made or the
/// document could not be written.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> pdfPages(const Document& doc,
                                                                std::span<const NodeID> nodes);

/// The layer as a standalone SVG document (see SVGWriter.h); nothing when it is missing.
[[nodiscard]] std::optional<std::string> svg(const Document& doc, NodeID node, SVGExportOptions options = {});

} // namespace Exporter

} // namespace pelto
