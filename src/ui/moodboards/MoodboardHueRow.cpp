#include "ui/moodboards/MoodboardHueRow.h"

#include "ui/controls/SwatchToggle.h"
#include "ui/controls/WrapRow.h"

#include <algorithm>

namespace pelto {

namespace {

QString helpOf(MoodboardHue hue, std::int64_t images) {
    const std::string_view name = displayName(hue);
    QString text = QString::fromUtf8(name.data(), qsizetype(name.size()));
    if (images > 0) {
        text +=
            images == 1 ? QStringLiteral(" \u00B7 1 image") : QStringLiteral(" \u00B7 %1 images").arg(images);
    }
    return text;
}

} // namespace

MoodboardHueRow::MoodboardHueRow(QWidget* parent) : QWidget(parent) {
    // The row's minimum is every swatch on its own line; the column asks the height for the width it
    // gives instead, so that minimum must not become the widget's own.
    auto* row = new WrapRow(spacing, this);
    row->setSizeConstraint(QLayout::SetNoConstraint);
    // Its height comes from its width: the column's spare height goes elsewhere.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize MoodboardHueRow::minimumSizeHint() const {
    return {layout()->minimumSize().width(), sizeHint().height()};
}

QSize MoodboardHueRow::sizeHint() const {
    constexpr int usual = 208;
    return {usual, heightForWidth(usual)};
}

void MoodboardHueRow::setHues(std::vector<MoodboardPaletteEntry> palette,
                              std::vector<MoodboardHue> selected) {
    std::vector<Chip> chips;
    for (const MoodboardPaletteEntry& entry : palette) {
        const bool on = std::find(selected.begin(), selected.end(), entry.hue) != selected.end();
        chips.push_back({entry.hue, entry.color, entry.images, on});
    }
    for (const MoodboardHue hue : selected) {
        const bool shown =
            std::any_of(chips.begin(), chips.end(), [&](const Chip& c) { return c.hue == hue; });
        if (!shown) {
            chips.push_back({hue, sample(hue), 0, true});
        }
    }
    std::sort(chips.begin(), chips.end(), [](const Chip& a, const Chip& b) { return a.hue < b.hue; });
    if (chips == chips_) {
        return;
    }
    const bool sameSwatches = std::equal(
        chips.begin(), chips.end(), chips_.begin(), chips_.end(), [](const Chip& a, const Chip& b) {
            return a.hue == b.hue && a.color == b.color && a.images == b.images;
        });
    chips_ = std::move(chips);
    if (sameSwatches) {
        // Only the filter changed: the swatches stay, so the one under the pointer keeps its hover.
        for (std::size_t i = 0; i < chips_.size(); ++i) {
            swatches_[i]->setOn(chips_[i].on);
        }
        return;
    }
    // A click may lead here while its swatch still runs: it goes once the event is done.
    for (SwatchToggle* swatch : swatches_) {
        layout()->removeWidget(swatch);
        swatch->hide();
        swatch->deleteLater();
    }
    swatches_.clear();
    for (const Chip& chip : chips_) {
        const MoodboardHue hue = chip.hue;
        auto* swatch = new SwatchToggle(
            chip.color, chip.on, helpOf(hue, chip.images),
            [this, hue] {
                if (onToggle) {
                    const auto toggle = onToggle;
                    toggle(hue);
                }
            },
            this);
        layout()->addWidget(swatch);
        swatch->show();
        swatches_.push_back(swatch);
    }
    updateGeometry();
}

std::vector<MoodboardHue> MoodboardHueRow::hues() const {
    std::vector<MoodboardHue> hues;
    for (const Chip& c : chips_) {
        hues.push_back(c.hue);
    }
    return hues;
}

SwatchToggle* MoodboardHueRow::swatch(MoodboardHue hue) const {
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        if (chips_[i].hue == hue) {
            return swatches_[i];
        }
    }
    return nullptr;
}

std::optional<QRectF> MoodboardHueRow::chipRect(MoodboardHue hue) const {
    if (const SwatchToggle* s = swatch(hue)) {
        layout()->activate();
        return QRectF(s->geometry());
    }
    return std::nullopt;
}

} // namespace pelto
