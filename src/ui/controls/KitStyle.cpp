#include "ui/controls/KitStyle.h"

#include "ui/controls/ClickOutside.h"
#include "ui/controls/TranslucentWindows.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace pelto {

namespace {

QStyle* baseOrCurrent(QStyle* base) {
    if (base != nullptr) {
        return base;
    }
    const QStyle* current = QApplication::style();
    return current != nullptr ? QStyleFactory::create(current->name()) : nullptr;
}

bool isToolTip(const QWidget* widget) {
    return widget != nullptr && widget->inherits("QTipLabel");
}

/// The tip's appearance is the application's: a tip belongs to no window's palette.
Appearance toolTipAppearance() {
    return appearanceOf(QApplication::palette());
}

/// Where the knob of a scroll bar goes: along the whole bar (no arrow buttons), as long as the page
/// is of the whole range, never shorter than the style's minimum.
QRect knobRect(const QStyleOptionSlider& bar, int minimumLength) {
    const bool vertical = bar.orientation == Qt::Vertical;
    const int length = vertical ? bar.rect.height() : bar.rect.width();
    const int range = bar.maximum - bar.minimum;
    int knob = length;
    if (range > 0) {
        const double share = static_cast<double>(bar.pageStep) / (range + bar.pageStep);
        knob = std::clamp(static_cast<int>(length * share), std::min(minimumLength, length), length);
    }
    const int start = QStyle::sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition,
                                                      length - knob, bar.upsideDown);
    return vertical ? QRect(bar.rect.x(), bar.rect.y() + start, bar.rect.width(), knob)
                    : QRect(bar.rect.x() + start, bar.rect.y(), knob, bar.rect.height());
}

} // namespace

KitStyle::KitStyle(QStyle* base) : QProxyStyle(baseOrCurrent(base)) {}

void KitStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    if (!isToolTip(widget)) {
        return;
    }
    QPalette palette = widget->palette();
    palette.setColor(QPalette::ToolTipText, DS::Color::menuText.dark());
    palette.setColor(QPalette::WindowText, DS::Color::menuText.dark());
    widget->setPalette(palette);
    widget->setFont(DS::Font::small().font());
    // A window with clear corners only where the screen shows them as what lies behind.
    widget->setAttribute(Qt::WA_TranslucentBackground, TranslucentWindows::blend(widget->screen()));
}

void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    if (element != PE_PanelTipLabel) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const Appearance appearance = toolTipAppearance();
    const QColor fill = DS::Color::toast.resolve(appearance);
    const QColor edge = DS::Color::menuBorder.resolve(appearance);
    painter->save();
    if (widget == nullptr || !widget->testAttribute(Qt::WA_TranslucentBackground)) {
        // Square, every pixel covered and the outline exactly one point wide: where nothing composites
        // a clear pixel would show black.
        painter->fillRect(option->rect, fill);
        painter->fillRect(option->rect, edge);
        painter->fillRect(option->rect.adjusted(1, 1, -1, -1), fill);
        painter->restore();
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->fillRect(option->rect, Qt::transparent);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), toolTipRadius, toolTipRadius);
    painter->fillPath(bubble, fill);
    painter->strokePath(bubble, QPen(edge, 1));
    painter->restore();
}

void KitStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                  QPainter* painter, const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || bar == nullptr) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The slot stays transparent; only the knob's capsule is drawn.
    if (bar->maximum == bar->minimum) {
        return;
    }
    const QRectF knob = PanelScroller::capsule(subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget));
    if (knob.isEmpty()) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(DS::Color::scrollKnob.resolve(appearanceOf(bar->palette)));
    const double radius = std::min(knob.width(), knob.height()) / 2;
    painter->drawRoundedRect(knob, radius, radius);
    painter->restore();
}

QRect KitStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                               const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || bar == nullptr) {
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }
    const QRect knob = knobRect(*bar, pixelMetric(PM_ScrollBarSliderMin, bar, widget));
    const bool vertical = bar->orientation == Qt::Vertical;
    const QRect& all = bar->rect;
    switch (sub) {
    case SC_ScrollBarSlider:
        return knob;
    case SC_ScrollBarGroove:
        return all;
    case SC_ScrollBarSubPage:
        return vertical ? QRect(all.left(), all.top(), all.width(), knob.top() - all.top())
                        : QRect(all.left(), all.top(), knob.left() - all.left(), all.height());
    case SC_ScrollBarAddPage:
        return vertical ? QRect(all.left(), knob.bottom() + 1, all.width(), all.bottom() - knob.bottom())
                        : QRect(knob.right() + 1, all.top(), all.right() - knob.right(), all.height());
    default:
        return {}; // no arrow buttons, no first and last buttons
    }
}

QStyle::SubControl KitStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                   const QPoint& point, const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || bar == nullptr) {
        return QProxyStyle::hitTestComplexControl(control, option, point, widget);
    }
    for (const SubControl sub : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage}) {
        if (subControlRect(control, option, sub, widget).contains(point)) {
            return sub;
        }
    }
    return SC_None;
}

int KitStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_ToolTipLabelFrameWidth:
        return toolTipPadding - 1; // the label adds one
    case PM_ScrollBarSliderMin:
        return 24;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int KitStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returned) const {
    switch (hint) {
    case SH_ToolTipLabel_Opacity:
        return 255;
    case SH_ToolTip_Mask:
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
}

} // namespace pelto
