#include "ui/controls/ControlPaint.h"

#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace pelto {

QString plainToolTip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
}

QColor tokenColor(const DSColor& color, const QWidget& widget, double opacity) {
    QColor c = color.resolve(appearanceOf(widget.palette()));
    c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
    return c;
}

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color) {
    if (color.alpha() == 0 || rect.isEmpty()) {
        return;
    }
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
}

void strokeRoundedInside(QPainter& painter, const QRectF& rect, double radius, double width,
                         const QColor& color) {
    if (width <= 0 || color.alpha() == 0) {
        return;
    }
    const double half = width / 2;
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half),
                        std::max(0.0, radius - half));
    painter.save();
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

void paintIconAt(QPainter& painter, std::string_view name, double pointSize, QPointF center,
                 const QColor& color) {
    const double side = AppIcons::side(pointSize);
    AppIcons::paint(painter, name, QRectF(center.x() - side / 2, center.y() - side / 2, side, side), color);
}

void paintShadow(QPainter& painter, const QRectF& rect, double radius, const DSShadow& shadow) {
    const auto layer = [&](const DSShadow::Layer& l) {
        if (l.opacity <= 0) {
            return;
        }
        // Rings that grow by half a point each and share the layer's opacity stand in for the blur.
        const int rings = std::max(1, static_cast<int>(std::ceil(l.radius * 2)));
        for (int i = rings; i >= 1; --i) {
            const double grow = l.radius * i / rings;
            QColor c(0, 0, 0);
            c.setAlphaF(static_cast<float>(l.opacity / rings));
            fillRounded(painter, rect.adjusted(-grow, -grow + l.y, grow, grow + l.y), radius + grow, c);
        }
    };
    layer(shadow.key);
    if (shadow.ambient) {
        layer(*shadow.ambient);
    }
}

} // namespace pelto
