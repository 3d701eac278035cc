#pragma once

// The typography and style samples of the inspector's developer gallery: the styles overlays, the
// create-style overlays, the style editor, the type settings, the font list and the weights list.

#include <QWidget>

#include <memory>
#include <string_view>

namespace pelto {

class Editor;
class OverlayManager;
namespace MenuPanel {
class Session;
}

namespace TypographyGallery {

/// The sample `name` (uncarded, 240 points wide) or none for a name that is not one of these. The
/// style editor's sample adds a text style to the document when it has none.
[[nodiscard]] std::unique_ptr<QWidget> view(std::string_view name, Editor& editor, MenuPanel::Session& menus,
                                            OverlayManager& overlays);

} // namespace TypographyGallery

} // namespace pelto
