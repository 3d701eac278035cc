#include "ui/paint/ColorControls.h"

#include "editor/EditorClock.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/MenuField.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/PaintSwatch.h"
#include "ui/controls/TextInput.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/paint/PaintDrawing.h"
#include "ui/paint/ScreenColorSampler.h"

#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace pelto {
namespace {

ColorModel lastChosenModel = ColorModel::hex;

constexpr double echoWindow = 0.2;
constexpr int spacing = 8;
constexpr int modelMenuWidth = 56;
constexpr int opacityWidth = 48;
constexpr int eyedropperSize = 32;

QColor opaque(const RGBA& c) {
    return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), 1.f);
}

} // namespace

// ---- TrackSlider

TrackSlider::TrackSlider(Content content, QWidget* parent) : QWidget(parent), content_(std::move(content)) {
    setFixedHeight(height);
}

void TrackSlider::setValue(double value, const QColor& thumb) {
    if (value == value_ && thumb == thumb_) {
        return;
    }
    value_ = value;
    thumb_ = thumb;
    update();
}

double TrackSlider::valueAt(double x) const {
    const double w = width();
    double f = x - height / 2.0;
    if (w - height > 1) {
        f /= (w - height);
    }
    return std::clamp(f, 0.0, 1.0);
}

void TrackSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    const QRectF r = rect();
    QPainterPath capsule;
    capsule.addRoundedRect(r, height / 2.0, height / 2.0);
    p.save();
    p.setClipPath(capsule);
    if (content_) {
        content_(p, r);
    }
    p.restore();
    PaintDrawing::innerBorder(p, capsule, DS::Color::outline.resolve(look), 0.5);
    const double x = (width() - height) * std::clamp(value_, 0.0, 1.0);
    PaintDrawing::knob(p, QRectF(x, 0, height, height), height / 2.0, thumb_,
                       DS::Color::textOnAccent.resolve(look));
}

void TrackSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    pressed_ = true;
    if (onChange) {
        onChange(valueAt(event->position().x()), NumberEdit::Phase::live);
    }
}

void TrackSlider::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_ && onChange) {
        onChange(valueAt(event->position().x()), NumberEdit::Phase::live);
    }
}

void TrackSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) {
        return;
    }
    pressed_ = false;
    if (onChange) {
        onChange(valueAt(event->position().x()), NumberEdit::Phase::commit);
    }
}

// ---- ColorSquare

ColorSquare::ColorSquare(QWidget* parent) : QWidget(parent) {
    setFixedHeight(height);
}

void ColorSquare::setColor(const HSB& shown, const RGBA& color) {
    if (shown == shown_ && color == color_) {
        return;
    }
    shown_ = shown;
    color_ = color;
    update();
}

QPointF ColorSquare::knobOrigin() const {
    const auto clampAxis = [](double v, double size) {
        return size < 10 ? size - 5 : std::clamp(v, 5.0, size - 5);
    };
    const double w = width();
    const double h = ColorSquare::height;
    return {clampAxis(shown_.s * w, w) - 7, clampAxis((1 - shown_.b) * h, h) - 7};
}

QImage ColorSquare::compose(double hue, QSize size, double ratio) {
    const QSize pixels(std::max(1, int(std::ceil(size.width() * ratio))),
                       std::max(1, int(std::ceil(size.height() * ratio))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // Composited in the encoded (gamma) space of 8-bit sRGB, which is how QPainter blends.
    image.fill(opaque(ColorMath::fromHSB(hue, 1, 1, 1)));
    QPainter p(&image);
    const QRectF r(QPointF(0, 0), QSizeF(size));
    QLinearGradient across(r.topLeft(), r.topRight());
    across.setColorAt(0, QColor(255, 255, 255, 255));
    across.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(r, across);
    QLinearGradient down(r.topLeft(), r.bottomLeft());
    down.setColorAt(0, QColor(0, 0, 0, 0));
    down.setColorAt(1, QColor(0, 0, 0, 255));
    p.fillRect(r, down);
    return image;
}

void ColorSquare::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    p.save();
    p.setClipPath(shape);
    p.drawImage(QPointF(0, 0), compose(shown_.h, size(), devicePixelRatioF()));
    p.restore();
    PaintDrawing::innerBorder(p, shape, DS::Color::outline.resolve(look), 0.5);
    const QPointF origin = knobOrigin();
    PaintDrawing::knob(p, QRectF(origin, QSizeF(16, 16)), 8, opaque(color_),
                       DS::Color::textOnAccent.resolve(look));
}

void ColorSquare::report(QPointF at, NumberEdit::Phase phase) {
    if (!onChange) {
        return;
    }
    const double s = std::clamp(at.x() / std::max(1, width()), 0.0, 1.0);
    const double b = 1 - std::clamp(at.y() / std::max(1, ColorSquare::height), 0.0, 1.0);
    onChange(s, b, phase);
}

void ColorSquare::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        report(event->position(), NumberEdit::Phase::live);
    }
}

void ColorSquare::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_) {
        report(event->position(), NumberEdit::Phase::live);
    }
}

void ColorSquare::mouseReleaseEvent(QMouseEvent* event) {
    if (pressed_ && event->button() == Qt::LeftButton) {
        pressed_ = false;
        report(event->position(), NumberEdit::Phase::commit);
    }
}

// ---- ColorControls

ColorModel ColorControls::lastModel() {
    return lastChosenModel;
}

ColorControls::ColorControls(MenuPanel::Session& menus, EditorClock& clock, ScreenColorSampler* sampler,
                             Options options, QWidget* parent)
    : QWidget(parent), menus_(menus), clock_(clock), sampler_(sampler), options_(std::move(options)),
      lastDragStep_(EditorClock::distantPast), model_(lastChosenModel) {
    const HSB first = options_.color.hsb();
    hue_ = first.h;
    sat_ = first.s;

    square_ = new ColorSquare(this);
    square_->onChange = [this](double s, double b, Phase phase) {
        set(std::nullopt, s, b, std::nullopt, phase);
    };
    eyedropper_ = new IconButton({.symbol = QStringLiteral("color-picker"),
                                  .help = QStringLiteral("Pick a color from the screen"),
                                  .size = eyedropperSize,
                                  .action = [this] { sample(); }},
                                 this);
    eyedropper_->setVisible(sampler_ != nullptr);
    hueTrack_ = new TrackSlider(
        [](QPainter& p, const QRectF& r) {
            QLinearGradient g(r.topLeft(), r.topRight());
            for (int i = 0; i <= 6; ++i) {
                g.setColorAt(i / 6.0, opaque(ColorMath::fromHSB(i / 6.0, 1, 1, 1)));
            }
            p.fillRect(r, g);
        },
        this);
    hueTrack_->onChange = [this](double v, Phase phase) {
        set(v, std::nullopt, std::nullopt, std::nullopt, phase);
    };
    if (options_.showsAlpha) {
        alphaTrack_ = new TrackSlider(
            [this](QPainter& p, const QRectF& r) {
                Swatch::paintCheckerboard(p, r, 3, appearanceOf(palette()));
                const RGBA c = effective();
                QLinearGradient g(r.topLeft(), r.topRight());
                g.setColorAt(0, QColor::fromRgbF(float(c.r), float(c.g), float(c.b), 0.f));
                g.setColorAt(1, opaque(c));
                p.fillRect(r, g);
            },
            this);
        alphaTrack_->onChange = [this](double v, Phase phase) {
            set(std::nullopt, std::nullopt, std::nullopt, v, phase);
        };
        opacity_ = new NumberField({.unit = QStringLiteral("%"),
                                    .range = {0, 100},
                                    .step = 1,
                                    .precision = 0,
                                    .placeholder = QStringLiteral("Mixed"),
                                    .help = QStringLiteral("Opacity"),
                                    .onEdit = [this](const NumberEdit& e) { numberEdit(3, e); }},
                                   this);
    }
    std::vector<MenuOption<ColorModel>> models;
    for (ColorModel m : {ColorModel::hex, ColorModel::rgb, ColorModel::hsl, ColorModel::hsb}) {
        models.push_back({m, QString::fromUtf8(toString(m).data(), qsizetype(toString(m).size()))});
    }
    modelMenu_ = new MenuField<ColorModel>(
        menus_, {.options = models, .onSelect = [this](ColorModel m) { setModel(m); }}, this);
    buildFields();
    refresh();
}

ColorControls::~ColorControls() = default;

void ColorControls::setModel(ColorModel model) {
    lastChosenModel = model;
    if (model == model_) {
        return;
    }
    model_ = model;
    buildFields();
    refresh();
    relayout();
}

void ColorControls::buildFields() {
    delete hex_;
    hex_ = nullptr;
    for (NumberField*& f : fields_) {
        delete f;
        f = nullptr;
    }
    if (model_ == ColorModel::hex) {
        hex_ = new TextInput(true, this);
        hex_->field().setFont(DS::Font::numeric().font());
        hex_->field().onCommit = [this](const QString& text) {
            if (auto c = ColorMath::hexEntry(text.toStdString(), effective().a)) {
                send(*c, Phase::commit);
            } else {
                refresh(); // back to the colour's own text
            }
        };
        hex_->show();
    } else {
        const double upper = model_ == ColorModel::rgb ? 255 : 100;
        for (int i = 0; i < 3; ++i) {
            const double top = (i == 0 && model_ != ColorModel::rgb) ? 360 : upper;
            fields_[i] = new NumberField({.range = {0, top},
                                          .step = 1,
                                          .precision = 0,
                                          .placeholder = QStringLiteral("Mixed"),
                                          .onEdit = [this, i](const NumberEdit& e) { numberEdit(i, e); }},
                                         this);
            fields_[i]->show();
        }
    }
    std::vector<MenuOption<ColorModel>> models = modelMenu_->options().options;
    modelMenu_->setOptions(
        {.title = QString::fromUtf8(toString(model_).data(), qsizetype(toString(model_).size())),
         .options = std::move(models),
         .selection = model_,
         .onSelect = [this](ColorModel m) { setModel(m); }});
}

NumberField* ColorControls::field(int index) const {
    if (index < 0 || index > 2) {
        return nullptr;
    }
    return fields_[index];
}

HSB ColorControls::hsb() const {
    return ColorMath::displayed(effective(), hue_, sat_);
}

void ColorControls::set(std::optional<double> h, std::optional<double> s, std::optional<double> b,
                        std::optional<double> a, Phase phase) {
    const HSB current = hsb();
    hue_ = h.value_or(current.h);
    sat_ = s.value_or(current.s);
    const double alpha = a.value_or(effective().a);
    const RGBA next =
        ColorMath::fromHSB(h.value_or(current.h), s.value_or(current.s), b.value_or(current.b), alpha);
    if (phase == Phase::commit) {
        dragColor_.reset();
        flushPending_ = false;
        refresh();
        if (options_.onChange) {
            options_.onChange(next, Phase::commit);
        }
        return;
    }
    dragColor_ = next;
    lastDragStep_ = clock_.now();
    refresh();
    if (flushPending_) {
        return;
    }
    flushPending_ = true;
    clock_.schedule(0, this, [this] {
        // Always cleared: a report that finds the drag colour dropped by an outside change must not
        // leave the flag set, or no later live step would be reported until a commit.
        const bool pending = flushPending_;
        flushPending_ = false;
        if (pending && dragColor_ && options_.onChange) {
            options_.onChange(*dragColor_, Phase::live);
        }
    });
}

void ColorControls::setColor(const RGBA& color) {
    if (color == options_.color) {
        return;
    }
    options_.color = color;
    if (dragColor_ && !(*dragColor_ == color) && clock_.now() - lastDragStep_ > echoWindow) {
        dragColor_.reset();
        flushPending_ = false;
    }
    refresh();
}

void ColorControls::send(const RGBA& color, Phase phase) {
    if (options_.onChange) {
        options_.onChange(color, phase);
    }
}

void ColorControls::numberEdit(int channel, const NumberEdit& edit) {
    const RGBA c = effective();
    const HSB shown = hsb();
    if (channel == 3) {
        const double alpha = edit(c.a * 100) / 100;
        send({c.r, c.g, c.b, std::clamp(alpha, 0.0, 1.0)}, edit.phase);
        return;
    }
    switch (model_) {
    case ColorModel::rgb: {
        RGBA next = c;
        double* parts[3] = {&next.r, &next.g, &next.b};
        *parts[channel] = std::clamp(edit(*parts[channel] * 255), 0.0, 255.0) / 255;
        send(next, edit.phase);
        break;
    }
    case ColorModel::hsl: {
        ColorMath::HSL v = ColorMath::hsl(c, shown.h);
        if (channel == 0) {
            v.h = std::clamp(edit(v.h * 360), 0.0, 360.0) / 360;
            hue_ = v.h;
        } else if (channel == 1) {
            v.s = std::clamp(edit(v.s * 100), 0.0, 100.0) / 100;
        } else {
            v.l = std::clamp(edit(v.l * 100), 0.0, 100.0) / 100;
        }
        send(ColorMath::fromHSL(v, c.a), edit.phase);
        break;
    }
    case ColorModel::hsb:
        if (channel == 0) {
            set(std::clamp(edit(shown.h * 360), 0.0, 360.0) / 360, std::nullopt, std::nullopt, std::nullopt,
                edit.phase);
        } else if (channel == 1) {
            set(std::nullopt, std::clamp(edit(shown.s * 100), 0.0, 100.0) / 100, std::nullopt, std::nullopt,
                edit.phase);
        } else {
            set(std::nullopt, std::nullopt, std::clamp(edit(shown.b * 100), 0.0, 100.0) / 100, std::nullopt,
                edit.phase);
        }
        break;
    case ColorModel::hex:
        break;
    }
}

void ColorControls::sample() {
    if (!sampler_) {
        return;
    }
    QPointer<ColorControls> self(this);
    sampler_->sample(this, [self](std::optional<RGBA> picked) {
        if (!self || !picked) {
            return;
        }
        self->send({picked->r, picked->g, picked->b, self->options_.color.a}, Phase::commit);
    });
}

void ColorControls::refresh() {
    const RGBA c = effective();
    const HSB shown = hsb();
    square_->setColor(shown, c);
    hueTrack_->setValue(shown.h, opaque(ColorMath::fromHSB(shown.h, 1, 1, 1)));
    if (alphaTrack_) {
        alphaTrack_->setValue(c.a, opaque(c));
        alphaTrack_->update();
    }
    if (opacity_) {
        opacity_->setValue(ColorMath::opacityPercent(c.a));
    }
    using ColorMath::roundHalfAway;
    switch (model_) {
    case ColorModel::hex:
        hex_->setText(QString::fromStdString(c.hex()));
        break;
    case ColorModel::rgb:
        fields_[0]->setValue(roundHalfAway(c.r * 255));
        fields_[1]->setValue(roundHalfAway(c.g * 255));
        fields_[2]->setValue(roundHalfAway(c.b * 255));
        break;
    case ColorModel::hsl: {
        const ColorMath::HSL v = ColorMath::hsl(c, shown.h);
        fields_[0]->setValue(roundHalfAway(v.h * 360));
        fields_[1]->setValue(roundHalfAway(v.s * 100));
        fields_[2]->setValue(roundHalfAway(v.l * 100));
        break;
    }
    case ColorModel::hsb:
        fields_[0]->setValue(roundHalfAway(shown.h * 360));
        fields_[1]->setValue(roundHalfAway(shown.s * 100));
        fields_[2]->setValue(roundHalfAway(shown.b * 100));
        break;
    }
}

QSize ColorControls::sizeHint() const {
    const int tracks = alphaTrack_ ? 2 * TrackSlider::height + spacing : TrackSlider::height;
    const int row2 = std::max(eyedropperSize, tracks);
    return {208, ColorSquare::height + spacing + row2 + spacing + NumberField::height};
}

void ColorControls::resizeEvent(QResizeEvent*) {
    relayout();
}

void ColorControls::relayout() {
    const int w = width();
    square_->setGeometry(0, 0, w, ColorSquare::height);
    int y = ColorSquare::height + spacing;
    const int tracks = alphaTrack_ ? 2 * TrackSlider::height + spacing : TrackSlider::height;
    const int row2 = std::max(sampler_ ? eyedropperSize : 0, tracks);
    int x = 0;
    if (sampler_) {
        eyedropper_->setGeometry(0, y + (row2 - eyedropperSize) / 2, eyedropperSize, eyedropperSize);
        x = eyedropperSize + spacing;
    }
    const int trackTop = y + (row2 - tracks) / 2;
    hueTrack_->setGeometry(x, trackTop, w - x, TrackSlider::height);
    if (alphaTrack_) {
        alphaTrack_->setGeometry(x, trackTop + TrackSlider::height + spacing, w - x, TrackSlider::height);
    }
    y += row2 + spacing;
    modelMenu_->setGeometry(0, y, modelMenuWidth, NumberField::height);
    const int fieldsLeft = modelMenuWidth + spacing;
    const int fieldsRight = opacity_ ? w - opacityWidth - spacing : w;
    const int available = std::max(0, fieldsRight - fieldsLeft);
    if (hex_) {
        hex_->setGeometry(fieldsLeft, y, available, NumberField::height);
    } else {
        const int each = (available - 2 * 4) / 3;
        for (int i = 0; i < 3; ++i) {
            fields_[i]->setGeometry(fieldsLeft + i * (each + 4), y, each, NumberField::height);
        }
    }
    if (opacity_) {
        opacity_->setGeometry(w - opacityWidth, y, opacityWidth, NumberField::height);
    }
}

} // namespace pelto
