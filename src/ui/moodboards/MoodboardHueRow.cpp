#include "ui/moodboards/MoodboardHueRow.h"

#include "ui/foundation/DSColor.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace pelto {

namespace {

QColor qColorOf(const RGBA& c) {
    return QColor::fromRgbF(float(std::clamp(c.r, 0.0, 1.0)), float(std::clamp(c.g, 0.0, 1.0)),
                            float(std::clamp(c.b, 0.0, 1.0)));
}

} // namespace

MoodboardHueRow::MoodboardHueRow(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void MoodboardHueRow::setHues(std::vector<MoodboardPaletteEntry> palette,
                              std::vector<MoodboardHue> selected) {
    std::vector<Chip> chips;
    for (const MoodboardPaletteEntry& entry : palette) {
        const bool on = std::find(selected.begin(), selected.end(), entry.hue) != selected.end();
        chips.push_back({entry.hue, qColorOf(entry.color), entry.images, on});
    }
    for (const MoodboardHue hue : selected) {
        const bool shown =
            std::any_of(chips.begin(), chips.end(), [&](const Chip& c) { return c.hue == hue; });
        if (!shown)
            chips.push_back({hue, qColorOf(sample(hue)), 0, true});
    }
    std::sort(chips.begin(), chips.end(), [](const Chip& a, const Chip& b) { return a.hue < b.hue; });
    if (chips == chips_)
        return;
    const bool countChanged = chips.size() != chips_.size();
    chips_ = std::move(chips);
    if (countChanged)
        updateGeometry();
    update();
}

std::vector<MoodboardHue> MoodboardHueRow::hues() const {
    std::vector<MoodboardHue> hues;
    for (const Chip& c : chips_)
        hues.push_back(c.hue);
    return hues;
}

int MoodboardHueRow::perRow(int width) const {
    return std::max(1, int((width + gap) / (chip + gap)));
}

QRectF MoodboardHueRow::rectAt(std::size_t index, int width) const {
    const int n = perRow(width);
    const auto column = double(int(index) % n);
    const auto row = double(int(index) / n);
    return {column * (chip + gap) + 1, row * (chip + gap) + 1, chip, chip};
}

std::optional<QRectF> MoodboardHueRow::chipRect(MoodboardHue hue) const {
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        if (chips_[i].hue == hue)
            return rectAt(i, width());
    }
    return std::nullopt;
}

QSize MoodboardHueRow::sizeHint() const {
    return {208, heightForWidth(208)};
}

int MoodboardHueRow::heightForWidth(int width) const {
    if (chips_.empty())
        return 0;
    const int rows = (int(chips_.size()) + perRow(width) - 1) / perRow(width);
    return int(std::ceil(rows * chip + (rows - 1) * gap)) + 2;
}

bool MoodboardHueRow::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        for (std::size_t i = 0; i < chips_.size(); ++i) {
            if (rectAt(i, width()).contains(help->pos())) {
                const Chip& c = chips_[i];
                QString text =
                    QString::fromUtf8(displayName(c.hue).data(), qsizetype(displayName(c.hue).size()));
                if (c.images > 0)
                    text += c.images == 1 ? QStringLiteral(" \u00B7 1 image")
                                          : QStringLiteral(" \u00B7 %1 images").arg(c.images);
                QToolTip::showText(help->globalPos(), text.toHtmlEscaped(), this);
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void MoodboardHueRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(palette());
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const Chip& c = chips_[i];
        const QRectF r = rectAt(i, width());
        if (c.on) {
            painter.setPen(QPen(DS::Color::accent.resolve(appearance), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(r.adjusted(-0.5, -0.5, 0.5, 0.5));
            painter.setPen(Qt::NoPen);
            painter.setBrush(c.color);
            painter.drawEllipse(r.adjusted(3, 3, -3, -3));
        } else {
            painter.setPen(QPen(DS::Color::outline.resolve(appearance), 1));
            painter.setBrush(c.color);
            painter.drawEllipse(r.adjusted(1, 1, -1, -1));
        }
    }
}

void MoodboardHueRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        if (rectAt(i, width()).contains(event->position())) {
            const MoodboardHue hue = chips_[i].hue;
            if (onToggle)
                onToggle(hue);
            return;
        }
    }
}

} // namespace pelto
