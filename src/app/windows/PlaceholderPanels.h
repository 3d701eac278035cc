#pragma once

// The least forms of the left panel, the inspector and the toolbar, until their own views exist: the
// left panel lists the current page's top-level layers, the inspector names the selection, the
// toolbar shows the tools and marks the editor's current one. They only read the editor.

class QWidget;

namespace pelto {

class Editor;

namespace PlaceholderPanels {
[[nodiscard]] QWidget* layers(Editor& editor);
[[nodiscard]] QWidget* inspector(Editor& editor);
/// The toolbar pill; its size is its own (sizeHint).
[[nodiscard]] QWidget* toolbar(Editor& editor);
} // namespace PlaceholderPanels

} // namespace pelto
