#pragma once

// The hue filter of a moodboard: one round chip per hue found in the board's pictures (in the colour
// measured for it), ringed while the filter holds that hue. A click toggles the hue. Hues the filter
// holds but no picture shows any more stay in the row, drawn in the hue's sample colour, so they can
// still be turned off. Chips flow left to right and wrap.

#include "core/document/moodboard/MoodboardOperations.h"
#include "core/model/MoodboardHue.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace pelto {

class MoodboardHueRow final : public QWidget {
public:
    static constexpr double chip = 18;
    static constexpr double gap = 6;

    explicit MoodboardHueRow(QWidget* parent = nullptr);

    void setHues(std::vector<MoodboardPaletteEntry> palette, std::vector<MoodboardHue> selected);
    /// The hues shown, in chip order.
    [[nodiscard]] std::vector<MoodboardHue> hues() const;
    /// The chip of `hue` in widget coordinates, or none when it is not shown.
    [[nodiscard]] std::optional<QRectF> chipRect(MoodboardHue hue) const;

    std::function<void(MoodboardHue)> onToggle;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Chip {
        MoodboardHue hue;
        QColor color;
        std::int64_t images = 0;
        bool on = false;
        bool operator==(const Chip&) const = default;
    };
    [[nodiscard]] QRectF rectAt(std::size_t index, int width) const;
    [[nodiscard]] int perRow(int width) const;
    std::vector<Chip> chips_;
};

} // namespace pelto
