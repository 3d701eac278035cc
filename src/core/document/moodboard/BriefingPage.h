#pragma once

// The page that holds the document's brief, and its moodboards as reference lines for the brief's
// summary. The page is found by its `briefing` field, not its name: renaming it keeps it the briefing
// page, and removing the field makes it an ordinary page. Further pages with a brief are ignored.

#include "core/document/tree/Document.h"
#include "core/model/NodeID.h"

#include <optional>
#include <string>
#include <vector>

namespace pelto {

/// The first page, in page order, that carries a `briefing`.
[[nodiscard]] std::optional<NodeID> briefingPage(const Document& doc);

/// The briefing page; when there is none, a new page "Briefing" with an empty brief, put first in the
/// page order. Calling it again changes nothing.
NodeID ensureBriefingPage(Document& doc);

/// One line per moodboard on the briefing page, in the order of `moodboardFrames`, such as
/// `Are.na “Colour studies” (12 images, layer 4294967303)`: the service, the board's title (its
/// `board` when the title is empty) in curly quotes, the number of items the frame shows and the
/// frame's id. Empty without a briefing page.
[[nodiscard]] std::vector<std::string> briefingSourceLines(const Document& doc);

} // namespace pelto
