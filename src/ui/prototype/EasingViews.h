#pragma once

// The small views of the animation section:
//
// - EasingCurveIcon: one easing drawn as a graph (49 samples) over a dashed guide of its 0 and 1
//   levels; overshooting curves shrink to fit.
// - EasingList: the easing picker, every easing by group with its curve; picking does not close it.
// - TransitionPreview: an 80-point strip that plays a transition on two miniature screens. Without a
//   fixed time it repaints on the clock while shown, every preview in the same phase.

#include "core/model/Easing.h"
#include "core/model/Transition.h"
#include "ui/foundation/DSColor.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pelto {

class EditorClock;

struct EasingCurveIcon {
    /// Draws `kind` in the square `rect`.
    static void paint(QPainter& painter, const QRectF& rect, EasingKind kind, const std::vector<double>& bezier,
                      const Spring& spring, const QColor& color);
    /// The y of level `v` for a sampled range lo...hi in a box of height `h` (1.5 inset).
    [[nodiscard]] static double levelY(double v, double lo, double hi, double h);
    /// The smallest and largest sampled values, widened to 0 and 1.
    [[nodiscard]] static std::pair<double, double> range(EasingKind kind, const std::vector<double>& bezier,
                                                         const Spring& spring);
};

class EasingList final : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 216;
    static constexpr int rowHeight = 24;

    EasingList(EasingKind selection, std::vector<double> bezier, Spring spring,
               std::function<void(EasingKind)> onPick, QWidget* parent = nullptr);

    void setSelection(EasingKind selection);
    /// The row of `kind`, in this widget's coordinates.
    [[nodiscard]] QRect rowRect(EasingKind kind) const;

private:
    class Row;
    std::vector<Row*> rows_;
};

class TransitionPreview final : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 80;
    static constexpr double leadIn = 0.45;
    static constexpr double hold = 0.8;

    /// Shows `transition` looping on `clock`'s time, or the still frame of `time` when given.
    TransitionPreview(Transition transition, std::optional<double> time, std::shared_ptr<EditorClock> clock,
                      QWidget* parent = nullptr);

    void setTransition(const Transition& transition);
    [[nodiscard]] const Transition& transition() const { return transition_; }

    /// The loop's period in seconds: 1.3 for an instant or negative-duration transition, else the
    /// lead-in, the transition (at least 0.05 s) and the hold.
    [[nodiscard]] static double period(const Transition& transition);
    /// The eased progress `t` seconds into the loop.
    [[nodiscard]] static double progress(const Transition& transition, double t);
    /// Draws the frame of eased progress `p` centred in `box`.
    static void paintFrame(QPainter& painter, const QRectF& box, const Transition& transition, double p,
                           Appearance look);

    [[nodiscard]] QSize sizeHint() const override;
    /// How many frames were painted (the loop's cost, for tests and benchmarks).
    [[nodiscard]] int paints() const { return paints_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void tick();

    Transition transition_;
    std::optional<double> time_;
    std::shared_ptr<EditorClock> clock_;
    bool ticking_ = false;
    int paints_ = 0;
};

} // namespace pelto
