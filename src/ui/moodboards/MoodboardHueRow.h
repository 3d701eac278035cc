#pragma once

// The hue filter of a moodboard: one swatch toggle per hue found in the board's pictures (in the
// colour measured for it), on while the filter holds that hue. A click toggles the hue. Hues the
// filter holds but no picture shows any more stay in the row, drawn in the hue's sample colour, so
// they can still be turned off. The swatches flow left to right and wrap.

#include "core/document/moodboard/MoodboardOperations.h"
#include "core/model/MoodboardHue.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace pelto {

class SwatchToggle;

class MoodboardHueRow final : public QWidget {
public:
    static constexpr int spacing = 4;

    explicit MoodboardHueRow(QWidget* parent = nullptr);

    void setHues(std::vector<MoodboardPaletteEntry> palette, std::vector<MoodboardHue> selected);
    /// The hues shown, in swatch order.
    [[nodiscard]] std::vector<MoodboardHue> hues() const;
    /// The swatch of `hue` in widget coordinates, or none when it is not shown.
    [[nodiscard]] std::optional<QRectF> chipRect(MoodboardHue hue) const;
    /// The swatch of `hue`, or null when it is not shown.
    [[nodiscard]] SwatchToggle* swatch(MoodboardHue hue) const;

    std::function<void(MoodboardHue)> onToggle;

    /// As tall as the swatches need at the section's usual width; the column asks `heightForWidth`.
    [[nodiscard]] QSize sizeHint() const override;
    /// The widest swatch wide; the height always follows the width given.
    [[nodiscard]] QSize minimumSizeHint() const override;

private:
    struct Chip {
        MoodboardHue hue;
        RGBA color;
        std::int64_t images = 0;
        bool on = false;
        bool operator==(const Chip&) const = default;
    };
    std::vector<Chip> chips_;
    std::vector<SwatchToggle*> swatches_;
};

} // namespace pelto
