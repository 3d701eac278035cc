#include "ui/paint/PaintToggles.h"

#include "core/model/Paint.h"
#include "ui/controls/PaintSwatch.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/paint/PaintDrawing.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <limits>

namespace pelto {

ToggleIcon::ToggleIcon(QString symbol, QString help, bool selected, bool compact,
                       std::function<void()> action, QWidget* parent)
    : ClickArea(parent), symbol_(std::move(symbol)), selected_(selected), compact_(compact),
      action_(std::move(action)) {
    setToolTip(help.toHtmlEscaped());
    setFixedSize(sizeHint());
}

void ToggleIcon::setSelected(bool selected) {
    if (selected != selected_) {
        selected_ = selected;
        update();
    }
}

void ToggleIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    const QRectF r = rect();
    if (selected_) {
        p.setPen(Qt::NoPen);
        p.setBrush(DS::Color::field.resolve(look));
        p.drawRoundedRect(r, 8, 8);
    } else if (isHovering()) {
        QColor c = DS::Color::fieldHover.resolve(look);
        c.setAlphaF(c.alphaF() * 0.6f);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(r, 8, 8);
    }
    const double side = AppIcons::side(DS::Icon::md().size());
    const QRectF iconRect(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    PaintDrawing::icon(p, symbol_.toStdString(), iconRect,
                       (selected_ ? DS::Color::text : DS::Color::textSecondary).resolve(look));
}

void ToggleIcon::clicked() {
    if (action_) {
        action_();
    }
}

SymbolButton::SymbolButton(QString symbol, QString help, int size, std::function<void()> action,
                           QWidget* parent)
    : ClickArea(parent), symbol_(std::move(symbol)), action_(std::move(action)) {
    setToolTip(help.toHtmlEscaped());
    setFixedSize(size, size);
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    if (isHovering()) {
        p.setPen(Qt::NoPen);
        p.setBrush(DS::Color::fieldHover.resolve(look));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const double side = AppIcons::side(DS::Icon::md().size());
    PaintDrawing::icon(p, symbol_.toStdString(),
                       QRectF(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side),
                       DS::Color::text.resolve(look));
}

void SymbolButton::clicked() {
    if (action_) {
        action_();
    }
}

SwatchToggle::SwatchToggle(RGBA color, bool isOn, QString help, std::function<void()> action, QWidget* parent)
    : ClickArea(parent), color_(color), isOn_(isOn), action_(std::move(action)) {
    setToolTip(help.toHtmlEscaped());
    setFixedSize(sizeHint());
}

void SwatchToggle::setOn(bool isOn) {
    if (isOn != isOn_) {
        isOn_ = isOn;
        update();
    }
}

void SwatchToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    ColorChip::paint(p, QRectF(4, 4, 16, 16), Paint::solid(color_, 1), nullptr, true, look);
    if (isOn_ || isHovering()) {
        QPainterPath ring;
        ring.addEllipse(QRectF(rect()));
        PaintDrawing::innerBorder(p, ring, (isOn_ ? DS::Color::accent : DS::Color::fieldHover).resolve(look),
                                  2);
    }
}

void SwatchToggle::clicked() {
    if (action_) {
        action_();
    }
}

std::vector<QRectF> WrapRow::arrange(const std::vector<QSizeF>& sizes, double width, double spacing) {
    std::vector<QRectF> frames;
    frames.reserve(sizes.size());
    double x = 0;
    double y = 0;
    double line = 0;
    for (const QSizeF& s : sizes) {
        if (x > 0 && x + s.width() > width) {
            y += line + spacing;
            line = 0;
            x = 0;
        }
        frames.emplace_back(x, y, s.width(), s.height());
        line = std::max(line, s.height());
        x += s.width() + spacing;
    }
    return frames;
}

QSizeF WrapRow::measure(const std::vector<QSizeF>& sizes, std::optional<double> width, double spacing) {
    const std::vector<QRectF> frames =
        arrange(sizes, width.value_or(std::numeric_limits<double>::infinity()), spacing);
    double right = 0;
    double bottom = 0;
    for (const QRectF& f : frames) {
        right = std::max(right, f.right());
        bottom = std::max(bottom, f.bottom());
    }
    return {width.value_or(right), bottom};
}

WrapRow::WrapRow(double spacing, QWidget* parent) : QLayout(parent), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

WrapRow::~WrapRow() {
    for (QLayoutItem* item : items_) {
        delete item;
    }
}

void WrapRow::addItem(QLayoutItem* item) {
    items_.push_back(item);
}

QLayoutItem* WrapRow::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[std::size_t(index)] : nullptr;
}

QLayoutItem* WrapRow::takeAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    QLayoutItem* item = items_[std::size_t(index)];
    items_.erase(items_.begin() + index);
    return item;
}

std::vector<QSizeF> WrapRow::sizes() const {
    std::vector<QSizeF> out;
    for (QLayoutItem* item : items_) {
        out.emplace_back(item->sizeHint());
    }
    return out;
}

QSize WrapRow::sizeHint() const {
    return measure(sizes(), std::nullopt, spacing_).toSize();
}

QSize WrapRow::minimumSize() const {
    const std::vector<QSizeF> all = sizes();
    double widest = 0;
    for (const QSizeF& s : all)
        widest = std::max(widest, s.width());
    return QSizeF(widest, measure(all, widest, spacing_).height()).toSize();
}

int WrapRow::heightForWidth(int width) const {
    return int(std::ceil(measure(sizes(), double(width), spacing_).height()));
}

void WrapRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const std::vector<QRectF> frames = arrange(sizes(), rect.width(), spacing_);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        items_[i]->setGeometry(frames[i].translated(rect.topLeft()).toRect());
    }
}

} // namespace pelto
