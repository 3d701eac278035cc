#pragma once

// Developer tooling: single panels built by name on a given editor, to be shown or drawn alone; the
// timings of the snapshot builders the inspector and the toolbar lean on; and quick checks of the small
// parsers and colour routines those panels use. Nothing in the application reaches it; tests do.
//
//     std::unique_ptr<QWidget> panel = PanelGallery::view("paint-gradient", editor);
//     const PanelGallery::Timings t = PanelGallery::benchmark(editor);
//     const auto [run, failures] = PanelGallery::selfTest();

#include <QWidget>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

class Editor;

namespace PanelGallery {

/// The panel names, in order.
[[nodiscard]] const std::vector<std::string>& names();

/// The panel `name` on `editor`'s document and selection, laid on the panel background; none for a
/// name not in the list, or a panel with nothing to show (no variable, no text style). The editor must
/// outlive the widget.
[[nodiscard]] std::unique_ptr<QWidget> view(std::string_view name, Editor& editor);

/// Seconds, the shortest of five runs each.
struct Timings {
    double designSnapshot = 0;
    double selectionColors = 0;
    double toolbar = 0;
};
[[nodiscard]] Timings benchmark(const Editor& editor);

struct Report {
    int run = 0;
    std::vector<std::string> failures;
};
/// The checks run and the failure texts of those that failed, in order.
[[nodiscard]] Report selfTest();

} // namespace PanelGallery
} // namespace pelto
