#pragma once

// The page list: adding, deleting, duplicating, reordering and renaming pages, and stepping to the
// previous or next page. Switching pages is navigation, never an undo step.

#include "commands/CommandFrame.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pelto::commands {

/// Appends "Page N+1" (N pages before; the name may repeat one) and shows it ("Add page").
std::optional<NodeID> addPage(Editor& editor);

/// Removes a page with its layers ("Delete page"); never the last page. When it is the current page,
/// the page before it (the second page for the first) is shown first, outside the step.
void deletePage(Editor& editor, NodeID page);

/// Copies a page with its background, guides and layers (new ids) directly after it, named with
/// " copy" appended, and shows the copy ("Duplicate page").
std::optional<NodeID> duplicatePage(Editor& editor, NodeID page);

/// Moves a page to `position`, counted as the gap in front of the page that stood there before the
/// move, clamped to the list ("Reorder pages").
void movePage(Editor& editor, NodeID page, std::int64_t position);

/// Renames a page ("Rename page"); an empty name or an id that is no page does nothing.
void renamePage(Editor& editor, NodeID page, const std::string& name);

/// Shows the page `offset` places from the current one (-1 previous, +1 next); nothing past either
/// end.
void goToPage(Editor& editor, std::int64_t offset);

} // namespace pelto::commands
