#pragma once

// The "Paste SVG" command: an SVG document placed on the canvas as one new frame of layers.

#include "commands/svg/SVGTree.h"
#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <optional>
#include <string>
#include <string_view>

namespace pelto {

class Document;
class Editor;

namespace SVGImport {
struct ImportedSVG;
}

namespace commands {

/// Imports the SVG document `text` as one undo step "Paste SVG" and selects the new frame. The frame
/// is centred on `at` (a page point; the centre of the visible canvas when none), its top-left corner
/// rounded to whole units, inside the innermost container under that point, and named `name` (pastes
/// pass "svg", dropped files their base name). Returns the frame, or nothing when the text holds no
/// SVG document or the document may not be edited (then the refusal is counted as for any edit).
/// Throws `SVGImport::SVGImportError` for a document the import refuses to read, before anything
/// changes.
std::optional<NodeID> insertSVG(Editor& editor, std::string_view text, const std::string& name,
                                std::optional<Point> at = std::nullopt,
                                const SVGImport::Limits& limits = SVGImport::Limits{});

/// Copies the imported frame with its layers under `container` of `document`, centred on
/// `pagePoint`, named `name`; returns the copy's id (nothing when the container is not stored). The one write
/// of `insertSVG`, run inside its edit step. Throws `TreeError` (copying nothing) when the layers would nest
/// too deep there.
std::optional<NodeID> placeImportedSVG(Document& document, const SVGImport::ImportedSVG& imported,
                                       NodeID container, Point pagePoint, const std::string& name);

} // namespace commands
} // namespace pelto
