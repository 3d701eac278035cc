#include "ui/controls/WrapRow.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelto {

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
