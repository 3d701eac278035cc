#include "app/shell/MenuIcon.h"

#include "ui/foundation/AppIcons.h"

#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>

#include <string>

namespace pelto::MenuIcon {

namespace {

class MaskEngine final : public QIconEngine {
public:
    MaskEngine(std::string name, double pointSize) : name_(std::move(name)), pointSize_(pointSize) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const QPalette palette = QGuiApplication::palette();
        const QColor color = mode == QIcon::Disabled ? palette.color(QPalette::Disabled, QPalette::WindowText)
                                                     : palette.color(QPalette::WindowText);
        (void)AppIcons::paint(*painter, name_, QRectF(rect), color);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap out(size);
        out.fill(Qt::transparent);
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return out;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = static_cast<int>(AppIcons::side(pointSize_));
        return QSize(side, side).boundedTo(size);
    }

    QIconEngine* clone() const override { return new MaskEngine(name_, pointSize_); }

private:
    std::string name_;
    double pointSize_;
};

} // namespace

QIcon make(std::string_view name, double pointSize) {
    if (!AppIcons::isCustom(name))
        return {};
    return QIcon(new MaskEngine(std::string(name), pointSize));
}

} // namespace pelto::MenuIcon
