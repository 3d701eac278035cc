#pragma once

// Controls that turn a drag into edits:
//
// - MiniSlider, the small slider of the rows below: a thin track, an accent fill up to the knob, and
//   the value of the pointer while it is pressed (a press on the track jumps there).
// - SliderRow: an optional 80-point title, a slider and a numeric field that may show the value in
//   other units (a factor × 100 as per cent); live edits while the slider is dragged, one commit at
//   its end, and the field's edits converted back to model units.
// - PoleSlider: a slider from 0 to 1 between two opposite words; the word nearer the value is drawn
//   in the stronger colour.
// - ReorderHandle: the dotted grip of a reorderable row; a vertical drag moves the row by whole rows.
//
// Each keeps at most the slider value during a drag: the owner holds the model value.

#include "ui/controls/NumberEdit.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

namespace pelto {

struct DSColor;
class NumberField;

class MiniSlider final : public QWidget {
public:
    static constexpr int knob = 12;

    MiniSlider(double lower, double upper, double value, QWidget* parent = nullptr);
    void setRange(double lower, double upper);
    void setValue(double value);
    [[nodiscard]] double value() const { return value_; }
    /// The value at x (in this widget's coordinates), within the range.
    [[nodiscard]] double valueAt(double x) const;
    /// Where the knob's centre is for `value`.
    [[nodiscard]] double xOf(double value) const;

    /// Every change while pressed (ended false), then the end of the drag (ended true).
    std::function<void(double value, bool ended)> onChange;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double lower_;
    double upper_;
    double value_;
    bool pressed_ = false;
};

class SliderRow final : public QWidget {
public:
    static constexpr int titleWidth = 80;

    struct Options {
        QString title = {};
        double value = 0;
        double lower = 0;
        double upper = 1;
        QString unit = {};
        /// From model units to the units the field shows; positive.
        double scale = 1;
        double fieldWidth = 56;
        std::function<void(const NumberEdit&)> onEdit = {};
    };

    explicit SliderRow(Options options, QWidget* parent = nullptr);
    /// The new model value (the owner's answer to an edit).
    void setValue(double value);

    [[nodiscard]] MiniSlider& slider() const { return *slider_; }
    [[nodiscard]] NumberField& field() const { return *field_; }
    /// The title column; null without a title.
    [[nodiscard]] QWidget* titleView() const { return title_; }

private:
    void sliderChanged(double value, bool ended);

    Options options_;
    QWidget* title_ = nullptr;
    MiniSlider* slider_;
    NumberField* field_;
    std::optional<double> last_;
};

class PoleSlider final : public QWidget {
public:
    static constexpr int wordWidth = 64;

    PoleSlider(QString low, QString high, double value, std::function<void(double, bool)> onEdit,
               QWidget* parent = nullptr);
    void setValue(double value);
    [[nodiscard]] MiniSlider& slider() const { return *slider_; }
    /// The colours of the two words for the value shown now.
    [[nodiscard]] const DSColor& lowColor() const;
    [[nodiscard]] const DSColor& highColor() const;

    std::function<void(double, bool)> onEdit;

private:
    [[nodiscard]] double shown() const;
    void recolour();

    QString low_;
    QString high_;
    double value_;
    std::optional<double> last_;
    MiniSlider* slider_;
    QWidget* lowLabel_;
    QWidget* highLabel_;
};

class ReorderHandle final : public QWidget {
public:
    /// The drag in progress, shared by the rows of one list: the dragged row and its vertical offset.
    using Drag = std::optional<std::pair<int, double>>;

    struct Options {
        int index = 0;
        int count = 0;
        /// Distance between the tops of neighbouring rows; positive.
        double rowHeight = 32;
        /// Writes the list's drag state: set while the drag changes, cleared when it ends.
        std::function<void(Drag)> setDragging = {};
        std::function<void(int from, int to)> onMove = {};
    };

    explicit ReorderHandle(Options options, QWidget* parent = nullptr);
    void setOptions(Options options) { options_ = std::move(options); }

    /// The row a drag of `dy` points from `index` lands on in a list of `count`.
    [[nodiscard]] static int target(int index, int count, double rowHeight, double dy);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Options options_;
    std::optional<QPointF> press_;
    bool dragging_ = false;
};

} // namespace pelto
