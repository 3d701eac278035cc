#include "ui/controls/ControlPaint.h"

#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pelto {

QString plainToolTip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
}

QColor tokenColor(const DSColor& color, const QWidget& widget, double opacity) {
    QColor c = color.resolve(appearanceOf(widget.palette()));
    c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
    return c;
}

namespace {

/// Keeps the token colours of one widget's palette in the appearance the widget is shown in.
class TokenFollower final : public QObject {
public:
    explicit TokenFollower(QWidget& widget) : QObject(&widget), widget_(widget) {
        widget.installEventFilter(this);
        watchParent();
    }

    void follow(QPalette::ColorRole role, const DSColor& color, double opacity) {
        for (Entry& entry : entries_)
            if (entry.role == role) {
                entry = {role, &color, opacity};
                apply();
                return;
            }
        entries_.push_back({role, &color, opacity});
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == &widget_ && type == QEvent::ParentChange)
            watchParent();
        // The parent is watched too: a change of a colour this widget sets itself reaches it from
        // the parent with no change of its own palette, so Qt would not tell it.
        if (!applying_ && (type == QEvent::ApplicationPaletteChange || type == QEvent::PaletteChange ||
                           type == QEvent::ParentChange))
            apply();
        return false;
    }

private:
    struct Entry {
        QPalette::ColorRole role;
        const DSColor* color;
        double opacity;
    };

    void apply() {
        const QWidget* parent = widget_.isWindow() ? nullptr : widget_.parentWidget();
        const Appearance look = appearanceOf(parent ? parent->palette() : QGuiApplication::palette());
        QPalette colours = widget_.palette();
        bool changed = false;
        for (const Entry& entry : entries_) {
            QColor c = entry.color->resolve(look);
            c.setAlphaF(static_cast<float>(c.alphaF() * entry.opacity));
            if (colours.color(entry.role).rgba() != c.rgba() || !colours.isBrushSet(QPalette::Active, entry.role)) {
                colours.setColor(entry.role, c);
                changed = true;
            }
        }
        if (!changed)
            return;
        applying_ = true;
        widget_.setPalette(colours);
        applying_ = false;
    }

    void watchParent() {
        if (parent_)
            parent_->removeEventFilter(this);
        parent_ = widget_.isWindow() ? nullptr : widget_.parentWidget();
        if (parent_)
            parent_->installEventFilter(this);
    }

    QWidget& widget_;
    QPointer<QWidget> parent_;
    std::vector<Entry> entries_;
    bool applying_ = false;
};

} // namespace

void followToken(QWidget& widget, QPalette::ColorRole role, const DSColor& color, double opacity) {
    TokenFollower* follower = nullptr;
    for (QObject* child : widget.children())
        if ((follower = dynamic_cast<TokenFollower*>(child)))
            break;
    if (!follower)
        follower = new TokenFollower(widget);
    follower->follow(role, color, opacity);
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

void paintCardShadow(QPainter& painter, const QRectF& area, const QRectF& rect, double radius, const DSShadow& shadow) {
    const qreal ratio = std::max(painter.device()->devicePixelRatioF(), painter.deviceTransform().m11());
    QImage rings((area.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (rings.isNull())
        return;
    rings.setDevicePixelRatio(ratio);
    rings.fill(Qt::transparent);
    {
        QPainter summed(&rings);
        summed.setRenderHint(QPainter::Antialiasing);
        summed.translate(-area.topLeft());
        paintShadow(summed, rect, radius, shadow);
    }
    painter.drawImage(area.topLeft(), rings);
}

} // namespace pelto
