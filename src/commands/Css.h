#pragma once

// Copy as CSS: one layer described as a block of CSS declarations for web code. The text is safe to
// paste into a style sheet whatever the layer holds: its name goes into a comment that it cannot end,
// the font family into a quoted string it cannot leave, and only blend modes CSS knows are written.
// Numbers are written the same under every locale.

#include <optional>
#include <string>

namespace pelto {

class Editor;
struct Node;

namespace commands {

/// The CSS of the front-most top-level selected layer (else of the last selected id); nothing without
/// a selected layer.
[[nodiscard]] std::optional<std::string> cssForSelection(const Editor& editor);

/// The CSS declarations of `node`, one a line, after a comment with its name; no final line feed.
[[nodiscard]] std::string css(const Node& node);

} // namespace commands
} // namespace pelto
