#pragma once

// ClickOutsideWatcher runs an action when, while it is active, a mouse button goes down anywhere
// outside the widget it watches: elsewhere in that widget's window or in another window of the
// application. It never consumes the click, and the action runs on the next turn, after the click
// has reached its target. A watched widget that is hidden stops the watch.
//
// PanelScroller is the vertical scroll bar of the panels: a capsule knob in the design's colour and
// no track. `install` puts one in a scroll area once, however often it is asked.

#include <QObject>
#include <QScrollBar>

#include <functional>

class QAbstractScrollArea;

namespace pelto {

class ClickOutsideWatcher final : public QObject {
public:
    /// Watches `watched`; the watcher is its child and goes with it.
    explicit ClickOutsideWatcher(QWidget& watched);
    ~ClickOutsideWatcher() override;

    std::function<void()> action;

    void setActive(bool active);
    [[nodiscard]] bool isActive() const { return active_; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QWidget& watched_;
    bool active_ = false;
    bool pending_ = false;
};

class PanelScroller final : public QScrollBar {
public:
    explicit PanelScroller(QWidget* parent = nullptr);

    /// Makes a PanelScroller the vertical scroll bar of `area`, unless it already is one.
    static void install(QAbstractScrollArea& area);
    /// The knob's capsule for a knob rectangle: inset by 4 on every side, or empty when nothing is
    /// left of it.
    [[nodiscard]] static QRectF capsule(QRectF knob);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace pelto
