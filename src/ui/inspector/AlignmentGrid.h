#pragma once

// The 3 × 3 alignment pad of the auto-layout block: it shows where the children of the selected
// frames sit along the flow (primary) and across it (counter) and reports a clicked cell as that
// pair. It knows nothing of the editor; keeping space-between and baseline is its caller's rule.

#include "core/model/AutoLayout.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

namespace pelto {

class AlignmentGrid final : public QWidget {
public:
    static constexpr int height = 56;

    /// The row-by-row cell index's primary and counter positions (0, 1 or 2).
    [[nodiscard]] static std::pair<int, int> axes(int cell, bool horizontal);
    /// The position an alignment shows at: min and baseline 0, center 1, max 2; none otherwise.
    [[nodiscard]] static std::optional<int> indexOf(std::optional<LayoutAlign> align);
    [[nodiscard]] static bool isActive(int cell, bool horizontal, std::optional<LayoutAlign> primary,
                                       std::optional<LayoutAlign> counter);
    /// What a click on `cell` reports: (primary, counter).
    [[nodiscard]] static std::pair<LayoutAlign, LayoutAlign> pick(int cell, bool horizontal);

    explicit AlignmentGrid(std::function<void(LayoutAlign, LayoutAlign)> onSelect, QWidget* parent = nullptr);
    void setValues(bool horizontal, std::optional<LayoutAlign> primary, std::optional<LayoutAlign> counter);
    [[nodiscard]] QRectF cellRect(int cell) const;
    [[nodiscard]] std::optional<int> hover() const { return hover_; }

    [[nodiscard]] QSize sizeHint() const override { return {120, height}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] std::optional<int> cellAt(QPointF point) const;

    std::function<void(LayoutAlign, LayoutAlign)> onSelect_;
    bool horizontal_ = true;
    std::optional<LayoutAlign> primary_;
    std::optional<LayoutAlign> counter_;
    std::optional<int> hover_;
    std::optional<int> pressed_;
};

} // namespace pelto
