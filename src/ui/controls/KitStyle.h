#pragma once

// The application's widget style: the platform's style with the kit's look where Qt would otherwise
// draw its own. Tool tips are a dark bubble of the design's colours (rounded only where a compositing
// manager shows the clear corners as what lies behind); every scroll bar is the panels' scroller, a
// capsule knob with no slot and no arrow buttons (PanelScroller in ClickOutside.h draws the same), so
// the panels, the theme list and the variables window scroll alike.
//
//     QApplication::setStyle(new KitStyle); // once, after the QApplication exists

#include <QProxyStyle>

namespace pelto {

class KitStyle final : public QProxyStyle {
    Q_OBJECT
public:
    /// Over the application's current style (by its name), or `base` when given; takes `base`.
    explicit KitStyle(QStyle* base = nullptr);

    /// Padding between a tool tip's edge and its text, in points.
    static constexpr int toolTipPadding = 6;
    /// Corner radius of a tool tip where its corners may be clear.
    static constexpr double toolTipRadius = 6;

    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;
    [[nodiscard]] QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                       SubControl sub, const QWidget* widget) const override;
    [[nodiscard]] SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                   const QPoint& point, const QWidget* widget) const override;
    [[nodiscard]] int pixelMetric(PixelMetric metric, const QStyleOption* option,
                                  const QWidget* widget) const override;
    [[nodiscard]] int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                QStyleHintReturn* returned) const override;
};

} // namespace pelto
