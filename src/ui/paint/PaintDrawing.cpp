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
    if (AppIcons::paint(painter, name, rect, color)) {
        return;
    }
    // Art on a 16-point grid for the platform symbol names, scaled into `rect`.
    const double side = std::min(rect.width(), rect.height());
    const double unit = side / 16.0;
    const QPointF o(rect.center().x() - side / 2, rect.center().y() - side / 2);
    const auto at = [&](double x, double y) { return QPointF(o.x() + x * unit, o.y() + y * unit); };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (name == "square.fill") {
        QPainterPath p;
        p.addRoundedRect(QRectF(at(2.5, 2.5), at(13.5, 13.5)), 2.5 * unit, 2.5 * unit);
        painter.fillPath(p, color);
    } else if (name == "square.bottomhalf.filled") {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(at(2.5, 2.5), at(13.5, 13.5)), 2.5 * unit, 2.5 * unit);
        painter.setPen(QPen(color, 1.2 * unit));
        painter.drawPath(outline);
        painter.setClipPath(outline);
        painter.fillRect(QRectF(at(2, 8), at(14, 14)), color);
    } else if (name == "rotate.right") {
        painter.setPen(QPen(color, 1.4 * unit, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(QRectF(at(3, 3.5), at(13, 13.5)), 90 * 16, 270 * 16);
        QPainterPath head;
        head.moveTo(at(8, 1.2));
        head.lineTo(at(11, 3.5));
        head.lineTo(at(8, 5.8));
        head.closeSubpath();
        painter.fillPath(head, color);
    }
    painter.restore();
}

} // namespace pelto::PaintDrawing
