#pragma once

// What the search palette lists for one document window: its pages, its components, the pictures of
// its moodboards, then the menu commands and the settings the caller made, in that order.
//
//     std::vector<SearchItem> items = SearchCatalog::items(editor, actions, settings);

#include "ui/controls/SearchItem.h"

#include <vector>

namespace pelto {

class Editor;

namespace SearchCatalog {

/// Pages ("page-" and the node id), components ("asset-"), moodboard pictures ("mb-"), then `actions`
/// and `settings` unchanged. Reads the editor now; each entry's run acts on the editor later, and does
/// nothing once the editor is gone.
/// The scale a component's thumbnail is drawn at, from the area the exporter draws (its box with
/// everything that sticks out): twice its size when small, its longer side at most 64 pixels.
[[nodiscard]] double thumbnailScale(double width, double height);

[[nodiscard]] std::vector<SearchItem> items(Editor& editor, std::vector<SearchItem> actions,
                                            std::vector<SearchItem> settings);

} // namespace SearchCatalog
} // namespace pelto
