#include "ui/prototype/DeviceThumbnail.h"

#include "ui/prototype/DevicePresets.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace pelto {
namespace devicethumbnail {

QColor grey(double white) {
    return QColor::fromRgbF(float(white), float(white), float(white), 1.f);
}

/// A screen-coloured rounded body with a 1-point bezel line inside its edge.
void body(QPainter& p, const QRectF& r, double radius, const QColor& bezel) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, grey(0.11));
    QPainterPath inner;
    inner.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), std::max(radius - 0.5, 0.0), std::max(radius - 0.5, 0.0));
    p.setPen(QPen(bezel, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(inner);
}

void fill(QPainter& p, const QRectF& r, double radius, const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, color);
}

} // namespace devicethumbnail

using namespace devicethumbnail;

DeviceThumbnail::DeviceThumbnail(PrototypeDevice device, QWidget* parent) : QWidget(parent), device_(std::move(device)) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DeviceThumbnail::setDevice(const PrototypeDevice& device) {
    if (device == device_)
        return;
    device_ = device;
    update();
}

QSizeF DeviceThumbnail::drawnSize(const PrototypeDevice& device) {
    double w = device.size.width > 0 ? device.size.width : 1440;
    double h = device.size.width > 0 ? device.size.height : 1024;
    if (device.landscape)
        std::swap(w, h);
    const double s = std::min(150 / w, 84 / std::max(h, 1.0));
    return {w * s, h * s};
}

void DeviceThumbnail::paintOutline(QPainter& p, QPointF centre, const PrototypeDevice& device) {
    const QSizeF size = drawnSize(device);
    const double W = size.width();
    const double H = size.height();
    const QString& model = QString::fromStdString(device.model);
    const QColor bezel = model.contains(QStringLiteral("Black")) || model.contains(QStringLiteral("Space")) ||
                                 model.contains(QStringLiteral("Midnight"))
                             ? grey(0.22)
                             : grey(0.55);
    const QRectF r(centre.x() - W / 2, centre.y() - H / 2, W, H);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    switch (DevicePresets::shapeOf(device)) {
    case DevicePresets::Shape::phone:
    case DevicePresets::Shape::android: {
        const bool android = DevicePresets::shapeOf(device) == DevicePresets::Shape::android;
        body(p, r, 0.2 * std::min(W, H), bezel);
        if (!device.landscape) {
            const QPointF top(r.center().x(), r.top() + 3);
            if (android)
                fill(p, QRectF(top.x() - 1.5, top.y() - 1.5, 3, 3), 1.5, Qt::black);
            else
                fill(p, QRectF(top.x() - 0.14 * W, top.y() - 1.5, 0.28 * W, 3), 1.5, Qt::black);
            fill(p, QRectF(r.left() - 0.5 - 1, r.center().y() - 4 - 0.18 * H, 1, 8), 0.5, bezel);
        } else {
            const QPointF lead(r.left() + 3, r.center().y());
            if (android)
                fill(p, QRectF(lead.x() - 1.5, lead.y() - 1.5, 3, 3), 1.5, Qt::black);
            else
                fill(p, QRectF(lead.x() - 1.5, lead.y() - 0.14 * H, 3, 0.28 * H), 1.5, Qt::black);
            fill(p, QRectF(r.center().x() - 4 - 0.2 * W, r.top() - 0.5 - 1, 8, 1), 0.5, bezel);
        }
        break;
    }
    case DevicePresets::Shape::tablet:
        body(p, r, 8, bezel);
        break;
    case DevicePresets::Shape::watch:
        body(p, r, 0.3 * W, bezel);
        fill(p, QRectF(r.right() - 3 + 3, r.center().y() - 4 - 0.15 * H, 3, 8), 1.5, bezel);
        break;
    case DevicePresets::Shape::laptop: {
        const double w = std::min(W, 130.0);
        const double h = H * w / W;
        const double total = h + 4;
        const QRectF screen(centre.x() - w / 2, centre.y() - total / 2, w, h);
        body(p, screen, 4, bezel);
        QPainterPath base;
        const QRectF b(centre.x() - w * 0.58, screen.bottom(), w * 1.16, 4);
        base.moveTo(b.topLeft());
        base.lineTo(b.topRight());
        base.lineTo(b.right(), b.bottom() - 3);
        base.quadTo(b.right(), b.bottom(), b.right() - 3, b.bottom());
        base.lineTo(b.left() + 3, b.bottom());
        base.quadTo(b.left(), b.bottom(), b.left(), b.bottom() - 3);
        base.closeSubpath();
        p.fillPath(base, bezel);
        break;
    }
    case DevicePresets::Shape::tv: {
        const double w = 0.9 * W;
        const double h = 0.9 * H;
        const double total = h + 6 + 2;
        const QRectF screen(centre.x() - w / 2, centre.y() - total / 2, w, h);
        body(p, screen, 4, bezel);
        p.fillRect(QRectF(centre.x() - 1.5, screen.bottom(), 3, 6), bezel);
        fill(p, QRectF(centre.x() - 15, screen.bottom() + 6, 30, 2), 1, bezel);
        break;
    }
    case DevicePresets::Shape::none:
    case DevicePresets::Shape::desktop:
        p.fillRect(r, grey(0.11));
        p.setPen(QPen(grey(0.4), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
        break;
    }
    p.restore();
}

void DeviceThumbnail::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    p.setClipPath(clip);
    const RGBA& c = device_.background;
    p.fillRect(rect(), QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a)));
    paintOutline(p, QRectF(rect()).center(), device_);
}

} // namespace pelto
