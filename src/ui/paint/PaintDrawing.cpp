#include "ui/paint/PaintDrawing.h"

#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSTokens.h"

#include <QPainter>
#include <QPainterPath>

namespace pelto::PaintDrawing {

void innerBorder(QPainter& painter, const QPainterPath& shape, const QColor& color, double width) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(shape);
    painter.setPen(QPen(color, width * 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}

void knob(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& border) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The knob shadow: black at 0.35, blurred by about a point, half a point down.
    const DSShadow& shadow = DS::Shadow::knob;
    for (int i = 2; i >= 1; --i) {
        QColor c(0, 0, 0, int(255 * shadow.key.opacity / (i * 2.0)));
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
        const double grow = shadow.key.radius * i * 0.5;
        painter.drawRoundedRect(rect.translated(0, shadow.key.y).adjusted(-grow, -grow, grow, grow),
                                radius + grow, radius + grow);
    }
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    painter.fillPath(shape, fill);
    painter.restore();
    innerBorder(painter, shape, border, 2);
}

void icon(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& color) {
    AppIcons::paint(painter, name, rect, color);
}

} // namespace pelto::PaintDrawing
