#pragma once

// The drawn constraints pad of the position section: a square with an inner box and a bar on each
// side, lit for the sides a layer is pinned to; a click pins a side, Shift-click pins both sides of
// that axis, a click in the centre square centres on the nearer axis.

#include "core/model/Constraints.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace pelto {

class ConstraintsWidget final : public QWidget {
public:
    static constexpr int side = 56;

    /// What a click at `point` (pad coordinates, centre fixed at 28, 28) sets: the horizontal axis
    /// (`horizontal` true) or the vertical one, and the value; nothing outside the arms.
    struct Choice {
        bool horizontal;
        Constraint value;
        bool operator==(const Choice&) const = default;
    };
    [[nodiscard]] static std::optional<Choice> click(QPointF point, bool shift, std::optional<Constraint> h,
                                                     std::optional<Constraint> v);

    ConstraintsWidget(std::function<void(Constraint)> setH, std::function<void(Constraint)> setV,
                      QWidget* parent = nullptr);
    void setValues(std::optional<Constraint> h, std::optional<Constraint> v);
    [[nodiscard]] std::optional<Constraint> h() const { return h_; }
    [[nodiscard]] std::optional<Constraint> v() const { return v_; }

    [[nodiscard]] QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void(Constraint)> setH_;
    std::function<void(Constraint)> setV_;
    std::optional<Constraint> h_;
    std::optional<Constraint> v_;
    bool pressed_ = false;
};

} // namespace pelto
