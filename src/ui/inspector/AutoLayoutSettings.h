#pragma once

// The auto-layout settings overlay: whether strokes count in the layout, which child is drawn on top,
// text baseline alignment and, for wrapping flows, spacing between wrapped lines. Built afresh from
// the layout record each time it opens or the record changes while it is open.

#include "ui/controls/NumberEdit.h"
#include "ui/inspector/DesignSnapshot.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace pelto {

namespace MenuPanel {
class Session;
}

namespace AutoLayoutSettings {
static constexpr int width = 240;
using SetLayout = std::function<void(const std::string&, NumberEdit::Phase, const std::function<void(AutoLayout&)>&)>;
/// `close` runs from the header's close button.
[[nodiscard]] std::unique_ptr<QWidget> make(const DesignSnapshot::Layout& s, MenuPanel::Session& menus,
                                            const SetLayout& setLayout, std::function<void()> close);
} // namespace AutoLayoutSettings

} // namespace pelto
