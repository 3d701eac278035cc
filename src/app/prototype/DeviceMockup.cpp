#include "app/prototype/DeviceMockup.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace pelto {

namespace devicemockup {

bool has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

QColor grey(double white, double alpha = 1) {
    return QColor::fromRgbF(white, white, white, alpha);
}

struct Colours {
    QColor frame;
    QColor buttons;
    QColor edge;
};

Colours colours(bool dark) {
    if (dark)
        return {grey(0.24), grey(0.13), grey(0.42)};
    return {QColor::fromRgbF(0.62f, 0.62f, 0.64f), QColor::fromRgbF(0.45f, 0.45f, 0.47f),
            QColor::fromRgbF(0.86f, 0.86f, 0.88f)};
}

QPainterPath rounded(const QRectF& r, double radius) {
    QPainterPath path;
    const double limit = std::min(r.width(), r.height()) / 2;
    const double k = std::clamp(radius, 0.0, limit);
    path.addRoundedRect(r, k, k);
    return path;
}

} // namespace devicemockup

using namespace devicemockup;

DeviceMockup::Family DeviceMockup::familyOf(const std::string& name) {
    if (has(name, "iPhone")) {
        if (has(name, "SE") || has(name, "iPhone 8"))
            return Family::homeButtonPhone;
        if (has(name, "iPhone X") || has(name, "iPhone 11") || has(name, "iPhone 12") ||
            has(name, "iPhone 13"))
            return Family::notchPhone;
        if (has(name, "iPhone 14"))
            return has(name, "Pro") ? Family::modernPhone : Family::notchPhone;
        return Family::modernPhone;
    }
    if (has(name, "Android Expanded") || has(name, "iPad") || has(name, "Surface") ||
        has(name, "Android Medium"))
        return Family::tablet;
    if (has(name, "Android"))
        return Family::android;
    if (has(name, "Watch"))
        return Family::watch;
    if (has(name, "MacBook"))
        return Family::laptop;
    if (has(name, "TV"))
        return Family::tv;
    return Family::bare;
}

bool DeviceMockup::isDarkFinish(const std::string& model) {
    std::string lower = model;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return has(lower, "black") || has(lower, "graphite") || has(lower, "midnight") || has(lower, "space");
}

DeviceMockup::DeviceMockup(const PrototypeDevice& device)
    : family(familyOf(device.preset)), dark(isDarkFinish(device.model)) {
    const double w = device.size.width;
    const double h = device.size.height;
    const double m = std::min(w, h);
    double buttons = 0;
    switch (family) {
    case Family::modernPhone:
        side_ = top_ = bottom_ = std::max(0.034 * w, 10.0);
        screenRadius = 0.138 * w;
        buttons = std::max(0.008 * w, 2.5);
        break;
    case Family::notchPhone:
        side_ = top_ = bottom_ = std::max(0.04 * w, 10.0);
        screenRadius = 0.11 * w;
        buttons = std::max(0.008 * w, 2.5);
        break;
    case Family::homeButtonPhone:
        side_ = 0.06 * w;
        top_ = bottom_ = 0.3 * w;
        break;
    case Family::android:
        side_ = top_ = bottom_ = std::max(0.03 * w, 8.0);
        screenRadius = 0.08 * w;
        buttons = std::max(0.008 * w, 2.5);
        break;
    case Family::tablet:
        side_ = top_ = bottom_ = std::max(0.035 * m, 16.0);
        screenRadius = 0.025 * m;
        break;
    case Family::watch:
        side_ = top_ = bottom_ = 0.09 * w;
        screenRadius = 0.2 * w;
        break;
    case Family::laptop:
        side_ = 0.014 * w;
        top_ = 0.022 * w;
        bottom_ = 0.03 * w;
        break;
    case Family::tv:
        side_ = top_ = bottom_ = 0.012 * w;
        break;
    case Family::bare:
        break;
    }
    double bodyWidth = w + 2 * side_ + (family == Family::watch ? 0.06 * w : 0);
    const double bodyHeight = h + top_ + bottom_ + (family == Family::laptop ? 0.045 * w : 0) +
                              (family == Family::tv ? 0.07 * w : 0);
    sideMargin = buttons;
    bodySize = {bodyWidth + 2 * sideMargin, bodyHeight};
    screen = {{side_ + sideMargin, top_}, {w, h}};
    screenSize = {w, h};
    landscape =
        device.landscape && family != Family::watch && family != Family::laptop && family != Family::tv;
    if (landscape) {
        const double outer = bodyWidth + 2 * sideMargin;
        bodySize = {bodyHeight, outer};
        screen = {{top_, outer - (side_ + sideMargin + w)}, {h, w}};
        screenSize = {h, w};
    }
}

namespace devicemockup {

/// Prepares `painter` on a picture of the body: points downwards, the body upright (turned a
/// quarter for landscape). Answers the upright screen rectangle and body size.
struct Upright {
    QRectF screen;
    QSizeF body;
};

Upright prepare(QPainter& painter, const DeviceMockup& mockup, double scale) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    const Rect& s = mockup.screen;
    if (!mockup.landscape)
        return {QRectF(s.minX(), s.minY(), s.width(), s.height()),
                QSizeF(mockup.bodySize.width, mockup.bodySize.height)};
    const double H = mockup.bodySize.height;
    painter.translate(0, H);
    painter.rotate(-90);
    return {QRectF(H - s.maxY(), s.minX(), s.height(), s.width()), QSizeF(H, mockup.bodySize.width)};
}

} // namespace devicemockup

QImage DeviceMockup::bodyImage(double scale) const {
    const int pw = static_cast<int>(std::ceil(scale * bodySize.width));
    const int ph = static_cast<int>(std::ceil(scale * bodySize.height));
    if (pw <= 0 || ph <= 0 || family == Family::bare)
        return {};
    QImage picture(pw, ph, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    const Upright up = prepare(painter, *this, scale);
    const Colours c = colours(dark);
    const QRectF s = up.screen;
    painter.setPen(Qt::NoPen);
    const bool phone =
        family == Family::modernPhone || family == Family::notchPhone || family == Family::android;
    if (phone) {
        const double b = sideMargin;
        const double bodyW = up.body.width() - 2 * b;
        const double bodyH = up.body.height();
        painter.translate(b, 0);
        const auto button = [&](double x, double y, double height) {
            painter.setBrush(c.buttons);
            painter.drawPath(rounded(QRectF(x - b, y * bodyH, 2 * b, height * bodyH), b));
        };
        if (family != Family::android) {
            button(0, 0.16, 0.035);
            button(0, 0.235, 0.075);
            button(0, 0.33, 0.075);
            button(bodyW, 0.26, 0.11);
        } else {
            button(bodyW, 0.2, 0.06);
            button(bodyW, 0.3, 0.12);
        }
        const double R = screenRadius + (s.left() - b);
        const QRectF body(0, 0, bodyW, bodyH);
        painter.setBrush(c.frame);
        painter.drawPath(rounded(body, R));
        const double e = std::max(0.009 * s.width(), 2.0);
        const double d = 0.35 * e;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(c.edge, d));
        painter.drawPath(rounded(body.adjusted(d, d, -d, -d), R - d));
        painter.setPen(Qt::NoPen);
        painter.setBrush(grey(0.02));
        painter.drawPath(rounded(body.adjusted(e, e, -e, -e), R - e));
        return picture;
    }
    const QRectF body(QPointF(0, 0), up.body);
    switch (family) {
    case Family::homeButtonPhone: {
        const double r = 0.15 * body.width();
        painter.setBrush(c.frame);
        painter.drawPath(rounded(body, r));
        painter.setBrush(dark ? grey(0.02) : grey(0.97));
        painter.drawPath(rounded(body.adjusted(2, 2, -2, -2), r - 2));
        const double diameter = 0.17 * s.width();
        const QPointF centre(body.center().x(), (s.bottom() + body.bottom()) / 2);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(dark ? grey(0.3) : grey(0.75), 1.5));
        painter.drawEllipse(centre, diameter / 2, diameter / 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark ? grey(0.25) : grey(0.8));
        painter.drawPath(
            rounded(QRectF(body.width() / 2 - 0.08 * s.width(), s.top() / 2 - 2, 0.16 * s.width(), 4), 2));
        break;
    }
    case Family::tablet:
    case Family::watch: {
        QRectF kase = body;
        if (family == Family::watch) {
            kase.setWidth(s.right() + s.left());
            painter.setBrush(c.buttons);
            const double inner = kase.right() - 2;
            painter.drawRect(QRectF(inner, 0.28 * body.height(), body.right() - inner, 0.16 * body.height()));
            painter.drawRect(
                QRectF(inner, 0.55 * body.height(), 0.6 * (body.right() - inner), 0.18 * body.height()));
        }
        const double r = screenRadius + s.top();
        painter.setBrush(c.frame);
        painter.drawPath(rounded(kase, r));
        painter.setBrush(grey(0.02));
        painter.drawPath(rounded(kase.adjusted(2.5, 2.5, -2.5, -2.5), r - 2.5));
        break;
    }
    case Family::laptop: {
        const double lidHeight = body.height() - 0.045 * s.width();
        const QRectF lid(0, 0, body.width(), lidHeight);
        const double r = 1.6 * s.left();
        painter.setBrush(c.frame);
        painter.drawPath(rounded(lid, r));
        painter.setBrush(grey(0.02));
        painter.drawPath(rounded(lid.adjusted(2, 2, -2, -2), r - 2));
        const double baseH = body.height() - lidHeight;
        QPainterPath base;
        base.moveTo(0, lidHeight);
        base.lineTo(body.width(), lidHeight);
        base.lineTo(body.width() - 0.6 * baseH, body.height());
        base.lineTo(0.6 * baseH, body.height());
        base.closeSubpath();
        painter.setBrush(c.frame);
        painter.drawPath(base);
        painter.setBrush(c.buttons);
        painter.drawPath(rounded(
            QRectF(body.width() / 2 - 0.08 * body.width(), lidHeight, 0.16 * body.width(), 0.35 * baseH),
            0.15 * baseH));
        break;
    }
    case Family::tv: {
        painter.setBrush(grey(0.1));
        painter.drawRect(QRectF(0, 0, body.width(), s.bottom() + s.top()));
        painter.setBrush(grey(0.18));
        painter.drawRect(QRectF(body.width() / 2 - 6, s.bottom() + s.top(), 12,
                                body.height() - 6 - (s.bottom() + s.top())));
        painter.drawRect(
            QRectF(body.width() / 2 - 0.125 * body.width(), body.height() - 6, 0.25 * body.width(), 6));
        break;
    }
    default:
        break;
    }
    return picture;
}

QImage DeviceMockup::frontImage(double scale) const {
    if (family != Family::modernPhone && family != Family::notchPhone && family != Family::android &&
        family != Family::laptop)
        return {};
    const int pw = static_cast<int>(std::ceil(scale * bodySize.width));
    const int ph = static_cast<int>(std::ceil(scale * bodySize.height));
    if (pw <= 0 || ph <= 0)
        return {};
    QImage picture(pw, ph, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    const Upright up = prepare(painter, *this, scale);
    const QRectF s = up.screen;
    const double W = s.width();
    painter.setPen(Qt::NoPen);
    switch (family) {
    case Family::modernPhone: {
        const double pillW = 0.31 * W;
        const double pillH = 0.092 * W;
        const QRectF pill(s.center().x() - pillW / 2, s.top() + 0.027 * W, pillW, pillH);
        painter.setBrush(Qt::black);
        painter.drawPath(rounded(pill, pillH / 2));
        const double lens = 0.34 * pillH;
        const QPointF centre(pill.right() - pillH / 2, pill.center().y());
        painter.setBrush(QColor::fromRgbF(0.06f, 0.07f, 0.16f));
        painter.drawEllipse(centre, lens / 2, lens / 2);
        const QRectF glint = QRectF(centre.x() - lens / 2, centre.y() - lens / 2, lens, lens)
                                 .adjusted(0.3 * lens, 0.3 * lens, -0.3 * lens, -0.3 * lens)
                                 .translated(-0.08 * lens, -0.08 * lens);
        painter.setBrush(QColor::fromRgbF(0.2f, 0.25f, 0.5f, 0.8f));
        painter.drawEllipse(glint);
        break;
    }
    case Family::notchPhone: {
        const double notchW = 0.55 * W;
        const double notchH = 0.08 * W;
        const double r = 0.55 * notchH;
        const double left = s.center().x() - notchW / 2;
        const double right = left + notchW;
        QPainterPath notch;
        notch.moveTo(left - r, s.top());
        notch.quadTo(left, s.top(), left, s.top() + r);
        notch.lineTo(left, s.top() + notchH - r);
        notch.quadTo(left, s.top() + notchH, left + r, s.top() + notchH);
        notch.lineTo(right - r, s.top() + notchH);
        notch.quadTo(right, s.top() + notchH, right, s.top() + notchH - r);
        notch.lineTo(right, s.top() + r);
        notch.quadTo(right, s.top(), right + r, s.top());
        notch.closeSubpath();
        painter.setBrush(Qt::black);
        painter.drawPath(notch);
        break;
    }
    case Family::android: {
        const double diameter = 0.05 * W;
        painter.setBrush(Qt::black);
        painter.drawEllipse(
            QRectF(s.center().x() - diameter / 2, s.top() + 0.6 * diameter, diameter, diameter));
        break;
    }
    case Family::laptop: {
        const double housingH = 1.2 * s.top();
        const double housingW = 0.12 * W;
        painter.setBrush(grey(0.02));
        painter.drawPath(
            rounded(QRectF(s.center().x() - housingW / 2, s.top() - housingH / 2, housingW, housingH),
                    0.35 * housingH));
        break;
    }
    default:
        break;
    }
    return picture;
}

} // namespace pelto
