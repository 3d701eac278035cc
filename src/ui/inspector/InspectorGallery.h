#pragma once

// Developer tooling: the inspector's floating panels built by a short name against a live editor,
// each on its card, so that one can be looked at, grabbed or probed alone; and three probes of the
// overlay machinery. Samples change the document they are shown for, so a host gives them a scratch
// document (the comment samples also the process's record of agent activity).

#include <QRect>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QPoint;
class QWidget;

class QMenu;

namespace pelto {

class Editor;
class OverlayManager;
namespace MenuPanel {
class Session;
}

namespace InspectorGallery {

/// The 26 sample names, in order.
[[nodiscard]] const std::vector<std::string_view>& names();
/// The icon names the gallery offers a host, stored exactly so (one twice).
[[nodiscard]] const std::vector<std::string_view>& symbols();

/// The sample `name` for `editor` on its card; none for a name not in the list or a sample whose
/// precondition fails.
[[nodiscard]] std::unique_ptr<QWidget> view(std::string_view name, Editor& editor, MenuPanel::Session& menus,
                                            OverlayManager& overlays);

/// The menu `name` of the gallery: "font-weights" gives the weight menu of a weight field at 400 over
/// the family Inter, whose choices do nothing; every other name gives none.
[[nodiscard]] std::unique_ptr<QMenu> menu(std::string_view name);

/// Opens a 240-point overlay left of a column at `columnFrame` for an anchor at `anchorFrame` in
/// `window`: the overlay's frame and the number of open overlays.
[[nodiscard]] std::optional<std::pair<QRect, int>> probeOverlay(QWidget& window, OverlayManager& overlays,
                                                                QRect anchorFrame, QRect columnFrame);
/// A press at `point` of `window`, as the person's would be: the number of overlays still open.
int probeClick(QWidget& window, OverlayManager& overlays, QPoint point);
/// Closes every open overlay, the newest first.
void closeAllOverlays(OverlayManager& overlays);

} // namespace InspectorGallery
} // namespace pelto
