#pragma once

// Hands the canvas's left-button presses to the prototype overlay first while the editor is in
// prototype mode: a press the overlay takes (a badge, the connection handle, an arrowhead, a curve)
// and its drags and release go to the overlay alone, and the canvas's own pointer handling never sees
// them. Presses with a modifier, with space held, or during a text or vector edit are left to the
// canvas. Hover reaches the overlay too, so the handle follows the pointer; the canvas still gets
// every hover event.
//
// Installed by the canvas on itself as an event filter, which runs before its handlers.

#include <QObject>

namespace pelto {

class CanvasView;
class Editor;
class PrototypeOverlay;

class PrototypeGesture final : public QObject {
    Q_OBJECT
public:
    PrototypeGesture(Editor& editor, PrototypeOverlay& overlay, CanvasView& canvas);

    /// A press taken by the overlay is being dragged.
    [[nodiscard]] bool active() const { return active_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    Editor& editor_;
    PrototypeOverlay& overlay_;
    CanvasView& canvas_;
    bool active_ = false;
};

} // namespace pelto
