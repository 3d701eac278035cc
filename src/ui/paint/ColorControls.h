#pragma once

// The colour picker body of the paint editor: a saturation/brightness square, a hue track, an
// optional alpha track, an eyedropper, a colour-model menu with its fields and an optional opacity
// field. It reports every new colour through `onChange` with a phase and never edits a document.
//
// Live steps of the square, the tracks and the HSB fields are coalesced: the control shows each step
// at once (its drag colour) but the host hears at most one live report a turn of the event loop,
// carrying the newest colour; a commit reaches the host at once. While a drag colour is shown, a host
// colour arriving within 0.2 s of the last step is taken for an echo and does not move the knob.
//
//     auto* controls = new ColorControls(menus, clock, {.color = c, .showsAlpha = true,
//         .onChange = [](RGBA c, NumberEdit::Phase p) { write(c, p); }});
//     controls->setColor(newHostColour);

#include "core/model/Color.h"
#include "ui/controls/NumberEdit.h"
#include "ui/paint/ColorMath.h"

#include <QWidget>

#include <functional>
#include <optional>

class QImage;

namespace pelto {

class EditorClock;
class IconButton;
class NumberField;
class TextInput;
class ScreenColorSampler;
template <typename T> class MenuField;
namespace MenuPanel {
class Session;
}

/// The capsule track of hue and alpha: any content inside, a round thumb, a value in 0...1.
class TrackSlider final : public QWidget {
public:
    static constexpr int height = 16;
    using Content = std::function<void(QPainter&, const QRectF&)>;

    TrackSlider(Content content, QWidget* parent = nullptr);
    void setValue(double value, const QColor& thumb);
    [[nodiscard]] double value() const { return value_; }
    /// The value for a pointer at `x`.
    [[nodiscard]] double valueAt(double x) const;
    std::function<void(double, NumberEdit::Phase)> onChange;
    [[nodiscard]] QSize sizeHint() const override { return {120, height}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Content content_;
    double value_ = 0;
    QColor thumb_;
    bool pressed_ = false;
};

/// The saturation (across) and brightness (down) square of one hue, with the knob of the colour.
class ColorSquare final : public QWidget {
public:
    static constexpr int height = 176;
    explicit ColorSquare(QWidget* parent = nullptr);
    void setColor(const HSB& shown, const RGBA& color);
    /// Where the knob's top-left corner is drawn.
    [[nodiscard]] QPointF knobOrigin() const;
    /// The square's three layers composited for a `size` in points at `ratio` device pixels a point.
    [[nodiscard]] static QImage compose(double hue, QSize size, double ratio);
    std::function<void(double s, double b, NumberEdit::Phase)> onChange;
    [[nodiscard]] QSize sizeHint() const override { return {208, height}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void report(QPointF at, NumberEdit::Phase phase);
    HSB shown_;
    RGBA color_;
    bool pressed_ = false;
};

class ColorControls final : public QWidget {
public:
    using Phase = NumberEdit::Phase;

    struct Options {
        RGBA color = {};
        bool showsAlpha = true;
        std::function<void(RGBA, Phase)> onChange = {};
    };

    /// `sampler` may be null (no eyedropper on this display); `clock` schedules the coalesced report.
    ColorControls(MenuPanel::Session& menus, EditorClock& clock, ScreenColorSampler* sampler, Options options,
                  QWidget* parent = nullptr);
    ~ColorControls() override;

    /// The host's colour changed (an outside change after the first).
    void setColor(const RGBA& color);

    /// The displayed hue, saturation and brightness.
    [[nodiscard]] HSB hsb() const;
    /// The colour shown: the drag colour while there is one, else the host's.
    [[nodiscard]] RGBA effective() const { return dragColor_ ? *dragColor_ : options_.color; }
    /// Applies an HSB edit; absent parts keep the displayed value.
    void set(std::optional<double> h, std::optional<double> s, std::optional<double> b,
             std::optional<double> a, Phase phase);
    /// Runs the eyedropper.
    void sample();

    [[nodiscard]] ColorModel model() const { return model_; }
    void setModel(ColorModel model);
    /// The model new controls open in: the last one chosen in this run.
    [[nodiscard]] static ColorModel lastModel();

    [[nodiscard]] bool hasDragColor() const { return dragColor_.has_value(); }
    [[nodiscard]] bool isFlushPending() const { return flushPending_; }

    [[nodiscard]] ColorSquare& square() const { return *square_; }
    [[nodiscard]] TrackSlider& hueTrack() const { return *hueTrack_; }
    [[nodiscard]] TrackSlider* alphaTrack() const { return alphaTrack_; }
    [[nodiscard]] TextInput* hexInput() const { return hex_; }
    /// The number fields of the current model (none for Hex), then the opacity field when shown.
    [[nodiscard]] NumberField* field(int index) const;
    [[nodiscard]] NumberField* opacityField() const { return opacity_; }
    [[nodiscard]] IconButton* eyedropper() const { return eyedropper_; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void buildFields();
    void refresh();
    void relayout();
    void numberEdit(int channel, const NumberEdit& edit);
    void send(const RGBA& color, Phase phase);

    MenuPanel::Session& menus_;
    EditorClock& clock_;
    ScreenColorSampler* sampler_;
    Options options_;
    std::optional<RGBA> dragColor_;
    bool flushPending_ = false;
    double lastDragStep_;
    double hue_ = 0;
    double sat_ = 0;
    ColorModel model_;

    ColorSquare* square_;
    IconButton* eyedropper_;
    TrackSlider* hueTrack_;
    TrackSlider* alphaTrack_ = nullptr;
    MenuField<ColorModel>* modelMenu_;
    TextInput* hex_ = nullptr;
    NumberField* fields_[3] = {nullptr, nullptr, nullptr};
    NumberField* opacity_ = nullptr;
};

} // namespace pelto
