#pragma once

// Turning copied layers (Clipboard.h) back into layers of the document. Each paste reads the bytes,
// refuses an unreadable record without a step, and otherwise makes one named step whose new layers it
// selects (nothing selected when nothing was made).
//
// A record copied in this very editor keeps its links: a copied main component comes back as an
// instance of it, and style links, bindings and instance links stay. From any other editor the links
// would name nothing or, worse, unrelated things of this document, so they are cleared, instances
// become frames and prototype destinations inside the copied layers follow the copies (others are
// cleared). No paste ever puts an instance inside its own component: such a root is skipped.

#include "core/model/Geometry.h"

#include <optional>
#include <string_view>

namespace pelto {

class Editor;

namespace commands {

/// Pastes the record ("Paste"): into the last top-level selected layer when it is a frame, section
/// or component larger than the copied layers, else directly in front of it, else onto the page. With
/// `at`, the copied layers are centred on that page point; without it they land where they were
/// copied when that is in view, beside copied top-level frames, or centred on the target container or
/// the visible area. With `replacing`, the top-level selected layers are removed afterwards and the
/// pasted layers take the place of the last of them.
void paste(Editor& editor, std::string_view bytes, std::optional<Point> at = std::nullopt,
           bool replacing = false);

/// One copy of the record at each top-level selected layer, its top-left on the layer's top-left and
/// directly in front of it ("Paste over selection"); a plain `paste` when nothing is selected.
void pasteOverSelection(Editor& editor, std::string_view bytes);

/// `pasteOverSelection` that removes each selected layer and gives the pasted roots its constraints
/// and layout-child settings ("Paste to replace").
void pasteReplacingSelection(Editor& editor, std::string_view bytes);

} // namespace commands
} // namespace pelto
