#include "app/windows/PanelHostView.h"

#include "ui/controls/ControlPaint.h"
#include "ui/foundation/DSColor.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pelto {

PanelHostView::PanelHostView(Border border, double minWidth, QWidget* content, QWidget* parent)
    : QWidget(parent), border_(border), minWidth_(minWidth), content_(content), line_(new QWidget(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    content_->setParent(this);
    // The line is a widget of its own above the content, so the content can never paint over it.
    line_->setAttribute(Qt::WA_TransparentForMouseEvents);
    line_->setAutoFillBackground(true);
    followToken(*line_, QPalette::Window, DS::Color::border);
}

QRectF PanelHostView::borderRect() const {
    switch (border_) {
    case Border::none:
        return {};
    case Border::trailing:
        return {static_cast<double>(width()) - 1, 0, 1, static_cast<double>(height())};
    case Border::leading:
        return {0, 0, 1, static_cast<double>(height())};
    }
    return {};
}

void PanelHostView::resizeEvent(QResizeEvent*) {
    const int inset = border_ == Border::trailing ? 1 : 0;
    const int contentWidth = std::max(width() - inset, static_cast<int>(std::ceil(minWidth_)) - inset);
    // The leading panel stays pinned at the window's leading edge, the inspector at its trailing one.
    const int x = border_ == Border::leading ? width() - contentWidth : 0;
    content_->setGeometry(x, 0, contentWidth, height());
    line_->setGeometry(borderRect().toRect());
    line_->setVisible(border_ != Border::none);
    line_->raise();
    update();
}

void PanelHostView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Appearance look = appearanceOf(palette());
    painter.fillRect(rect(), DS::Color::panel.resolve(look));
}

} // namespace pelto
