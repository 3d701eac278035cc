#pragma once

// The least forms of the left panel and the inspector, until their own views exist: the left panel
// lists the current page's top-level layers, the inspector names the selection. They only read the
// editor.

class QWidget;

namespace pelto {

class Editor;

namespace PlaceholderPanels {
[[nodiscard]] QWidget* layers(Editor& editor);
[[nodiscard]] QWidget* inspector(Editor& editor);
} // namespace PlaceholderPanels

} // namespace pelto
