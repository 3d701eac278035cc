#pragma once

// The open overlays of the application, in the order they opened (the last is the top). Only one chain
// exists at a time: an overlay opened from an ordinary window closes every open one; one opened from
// inside overlay k closes those above k. While any is open an application event filter closes them:
// a press inside overlay k closes the overlays above k; a press elsewhere in their window closes them
// all (calling `onAnchorClick` of an overlay whose anchor takes a plain left press); one Esc closes the
// top one unless the focused field handles Esc itself (the widget property "overlayHandlesEscape", or a
// FormTextField with an `onCancel`), and before any shortcut bound to Esc; closing the window closes
// them all. Presses are never swallowed.
//
// The application owns one manager and hands it to whoever opens overlays.

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace pelto {

class EditorClock;
class OverlayController;
class OverlayPanel;

class OverlayManager final : public QObject {
    Q_OBJECT
public:
    /// Deferred work (relayouts, the second layout pass) runs on `clock`.
    explicit OverlayManager(std::shared_ptr<EditorClock> clock);
    ~OverlayManager() override;

    /// Registers a controller being shown from `openedFrom` (the panel it was opened in, or none).
    void present(OverlayController& controller, const OverlayPanel* openedFrom);
    /// The open controller whose panel is `panel`.
    [[nodiscard]] OverlayController* controllerFor(const QWidget* panel) const;
    void remove(OverlayController& controller);
    /// Closes the overlays after position `index`, the last first.
    void closeAfter(int index);
    void closeAll() { closeAfter(-1); }
    /// Closes the overlays opened after `controller`, when it is open.
    void closeAfterController(const OverlayController& controller);
    [[nodiscard]] int openCount() const { return static_cast<int>(open_.size()); }
    [[nodiscard]] OverlayController* top() const;
    [[nodiscard]] EditorClock& clock() const { return *clock_; }
    /// The time stamp of the mouse press being handled, while its closing and anchor callbacks run.
    [[nodiscard]] std::optional<quint64> pressTimestamp() const { return pressTimestamp_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void install();
    void uninstall();
    [[nodiscard]] int indexOf(const OverlayController* controller) const;
    void mouseDown(QWidget* window, QPoint point, bool onAnchor);

    std::shared_ptr<EditorClock> clock_;
    std::vector<QPointer<OverlayController>> open_;
    bool installed_ = false;
    std::optional<quint64> pressTimestamp_;
};

} // namespace pelto
