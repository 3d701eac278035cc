#include "ui/foundation/AppLogo.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace pelto::AppLogo {

QImage image(int side) {
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = side;

    QLinearGradient fill(0, 0, s, s);
    fill.setColorAt(0, QColor(0x7a, 0x66, 0xff));
    fill.setColorAt(1, QColor(0x34, 0x22, 0xb0));
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0.04 * s, 0.04 * s, 0.92 * s, 0.92 * s), 0.22 * s, 0.22 * s);
    painter.fillPath(tile, fill);

    const QRectF frame(0.27 * s, 0.27 * s, 0.46 * s, 0.46 * s);
    painter.setPen(QPen(Qt::white, 0.065 * s, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    const double handle = 0.15 * s;
    painter.setPen(QPen(QColor(0x34, 0x22, 0xb0), 0.04 * s));
    painter.setBrush(Qt::white);
    for (const QPointF& corner : {frame.topLeft(), frame.bottomRight()})
        painter.drawRect(QRectF(corner.x() - handle / 2, corner.y() - handle / 2, handle, handle));
    return out;
}

QIcon icon() {
    QIcon out;
    for (const int side : {16, 24, 32, 48, 64, 128, 256, 512})
        out.addPixmap(QPixmap::fromImage(image(side)));
    return out;
}

} // namespace pelto::AppLogo
