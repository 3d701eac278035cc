#pragma once

// One of the canvas rulers: along the top, along the left, or the corner square where they meet.
// It shows page coordinates counted from the interaction's ruler origin, with the selection's range
// tinted and its edge values in the accent colour. Mouse events pass through to the canvas below,
// which drags guides out of the rulers. Redrawn only when the canvas asks.

#include <QWidget>

namespace pelto {

class Editor;
struct RulerInputs;

class RulerView final : public QWidget {
    Q_OBJECT
public:
    enum class Orientation { horizontal, vertical, corner };

    RulerView(Orientation orientation, Editor& editor, QWidget* parent = nullptr);

    [[nodiscard]] Orientation orientation() const { return orientation_; }
    /// What the ruler draws for the editor's state now (not for the corner).
    [[nodiscard]] RulerInputs inputs() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Orientation orientation_;
    Editor& editor_;
};

} // namespace pelto
