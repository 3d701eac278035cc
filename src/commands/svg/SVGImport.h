#pragma once

// SVG documents turned into layers. The import is a pure function from the document's text to a
// finished layer subtree held in a scratch document of its own: one frame named "svg" whose layers
// carry the drawing with every transform baked into their geometry (groups and shapes keep only a
// translation to their top-left corner). Inserting that subtree into an open document is the
// command's business (InsertSVG.h).
//
// What is imported: groups ("g", "a", "switch"), "use" of elements and symbols, rectangles, circles,
// ellipses, lines, polylines, polygons and paths; fills and strokes as solid colours or linear and
// radial gradients; opacity, stroke width, caps, joins and dashes; a style sheet of element, class
// and id rules. What is not: text, images, clipping, masks, patterns, filters, markers, nested
// viewports and "preserveAspectRatio".

#include "commands/svg/SVGTree.h"
#include "core/document/tree/Document.h"
#include "core/model/VectorNetwork.h"

#include <optional>
#include <string_view>

namespace pelto::SVGImport {

/// The layers of one SVG document.
struct ImportedSVG {
    /// A scratch document holding the frame on its page; nothing else.
    Document document;
    /// The frame, at the origin of the page, sized by the document's width, height and view box.
    NodeID frame;
};

/// The layers of the SVG document `text`, or nothing when it holds no "svg" root element. Throws
/// `SVGImportError` for a document past the parse limits. Values that do not read (among them "nan",
/// "inf" and 1e999) are skipped as the import skips any unreadable value, and a layer whose geometry
/// would not be finite is left out, so every number stored is finite. `text` is only read during
/// the call.
[[nodiscard]] std::optional<ImportedSVG> importSVG(std::string_view text, const Limits& limits = {});

/// The vector network drawn by SVG path data (the "d" attribute), carried through `transform`: a
/// vertex per point, a segment per line or curve (arcs as cubics), and one region of `rule` holding
/// the closed subpaths. Nothing for data that breaks the path grammar, data longer than `maxBytes`,
/// data that draws nothing, or coordinates that would not be finite.
[[nodiscard]] std::optional<VectorNetwork>
vectorNetworkFromSVGPathData(std::string_view data, WindingRule rule,
                             const AffineTransform& transform = AffineTransform::identity(),
                             std::size_t maxBytes = Limits{}.maxPathData);

} // namespace pelto::SVGImport
