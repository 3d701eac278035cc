#pragma once

// A developer check of the picker overlays: it builds a small sample document, opens each picker
// (font family, font tokens, font size, colour picker, colour tokens, gradient, component swap, token
// editor, token alias picker) in a floating overlay of a test window, and checks that the overlay opened, became
// visible, is as tall as its content, draws its content from the top, and is as tall as the content
// alone would be. With a folder it writes one PNG per case there, named after the case.
//
// Only checks that ran are counted; a case that cannot be opened, or whose picture is missing or of
// one colour, fails. Started by the `--overlay-checks [folder]` switch; nothing else calls it.

#include <QImage>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace pelto {

class Editor;
class OverlayManager;

namespace OverlayCheck {

struct Case {
    std::string name;
    int width = 240;
    std::function<std::unique_ptr<QWidget>()> make;
};

struct Result {
    int run = 0;
    std::vector<std::string> failures;
};

/// The whole check on its own sample document.
[[nodiscard]] Result run(const std::optional<std::filesystem::path>& folder);

/// The per-case checks on `cases`, opened at `anchor` (a widget in a shown window; an anchor in no
/// window opens nothing). Pictures go to `folder` under "<name>.png".
[[nodiscard]] Result runCases(const std::vector<Case>& cases, OverlayManager& manager, QWidget& anchor,
                              const std::optional<std::filesystem::path>& folder);

/// The token editor's nested colour-token list driven by clicks on the window: the list opens to the
/// right of the editor and closes again on the next click, a slow click, a press released elsewhere
/// and a right click, without the editor changing height. Takes (or makes) a colour token aliased to
/// another; `anchor` lies in a shown window.
[[nodiscard]] Result nestedTokenChecks(Editor& editor, OverlayManager& manager, QWidget& anchor);

/// The first pixel row, from the top, that differs in brightness by more than 0.25 from the colour near
/// the bottom centre; none for a picture of one colour or fewer than three rows.
[[nodiscard]] std::optional<int> firstContentRow(const QImage& image);

/// Runs the event loop for `seconds` (a real wait: panels animate on the real clock).
void wait(double seconds);

} // namespace OverlayCheck

} // namespace pelto
