#include "ui/controls/ClickOutside.h"

#include "ui/foundation/DSColor.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionSlider>
#include <QTimer>

namespace pelto {

ClickOutsideWatcher::ClickOutsideWatcher(QWidget& watched) : QObject(&watched), watched_(watched) {
    watched_.installEventFilter(this);
}

ClickOutsideWatcher::~ClickOutsideWatcher() {
    setActive(false);
}

void ClickOutsideWatcher::setActive(bool active) {
    if (active == active_) {
        return;
    }
    active_ = active;
    if (active) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
}

bool ClickOutsideWatcher::eventFilter(QObject* object, QEvent* event) {
    if (object == &watched_) {
        // A watched widget that leaves the screen runs no action.
        if (event->type() == QEvent::Hide || event->type() == QEvent::ParentChange) {
            setActive(false);
        }
        return false;
    }
    if (!active_ || event->type() != QEvent::MouseButtonPress || !object->isWidgetType() ||
        !watched_.isVisible()) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const auto* target = static_cast<QWidget*>(object);
    const bool inside = target->window() == watched_.window() &&
                        watched_.rect().contains(watched_.mapFromGlobal(mouse->globalPosition()).toPoint());
    // A press the target ignores is delivered again to its parents within the same turn: one action
    // per click.
    if (!inside && !pending_) {
        pending_ = true;
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            if (active_ && action) {
                action();
            }
        });
    }
    return false;
}

PanelScroller::PanelScroller(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PanelScroller::install(QAbstractScrollArea& area) {
    if (dynamic_cast<PanelScroller*>(area.verticalScrollBar()) != nullptr) {
        return;
    }
    area.setVerticalScrollBar(new PanelScroller);
}

QRectF PanelScroller::capsule(QRectF knob) {
    const QRectF inset = knob.adjusted(4, 4, -4, -4);
    return inset.width() > 0 && inset.height() > 0 ? inset : QRectF();
}

void PanelScroller::paintEvent(QPaintEvent*) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRectF knob =
        capsule(style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this));
    if (knob.isEmpty()) {
        return; // no track: the slot stays transparent
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DS::Color::scrollKnob.resolve(appearanceOf(palette())));
    const double radius = std::min(knob.width(), knob.height()) / 2;
    painter.drawRoundedRect(knob, radius, radius);
}

} // namespace pelto
