#include "ui/controls/Sliders.h"

#include "ui/controls/ControlPaint.h"
#include "ui/controls/NumberField.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace pelto {

namespace {

/// A one-line text in the body font, aligned left or right in its column.
class WordLabel final : public QWidget {
public:
    WordLabel(QString text, int width, Qt::Alignment alignment, QWidget* parent)
        : QWidget(parent), text_(std::move(text)), alignment_(alignment) {
        // A line high: laid out with an alignment, a widget without a height of its own gets none.
        setFixedSize(width, QFontMetrics(DS::Font::body().font()).height());
    }
    void setColor(const DSColor& color) {
        if (color_ != &color) {
            color_ = &color;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(DS::Font::body().font());
        painter.setPen(tokenColor(*color_, *this));
        painter.drawText(rect(), alignment_ | Qt::AlignVCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(text_, Qt::ElideRight, width()));
    }

private:
    QString text_;
    Qt::Alignment alignment_;
    const DSColor* color_ = &DS::Color::textSecondary;
};

} // namespace

// ---- MiniSlider ------------------------------------------------------------------------------

MiniSlider::MiniSlider(double lower, double upper, double value, QWidget* parent)
    : QWidget(parent), lower_(lower), upper_(upper), value_(value) {
    setFixedHeight(16);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void MiniSlider::setRange(double lower, double upper) {
    lower_ = lower;
    upper_ = upper;
    update();
}

void MiniSlider::setValue(double value) {
    if (value_ != value) {
        value_ = value;
        update();
    }
}

QSize MiniSlider::sizeHint() const {
    return {80, 16};
}

double MiniSlider::xOf(double value) const {
    const double span = upper_ - lower_;
    const double t = span > 0 ? std::clamp((value - lower_) / span, 0.0, 1.0) : 0;
    return knob / 2.0 + t * std::max(0.0, width() - static_cast<double>(knob));
}

double MiniSlider::valueAt(double x) const {
    const double track = std::max(1.0, width() - static_cast<double>(knob));
    const double t = std::clamp((x - knob / 2.0) / track, 0.0, 1.0);
    return lower_ + t * (upper_ - lower_);
}

void MiniSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double mid = height() / 2.0;
    const QRectF track(knob / 2.0, mid - 1.5, std::max(0.0, width() - static_cast<double>(knob)), 3);
    fillRounded(painter, track, 1.5, tokenColor(DS::Color::border, *this));
    const double x = xOf(value_);
    fillRounded(painter, QRectF(track.left(), track.top(), x - track.left(), track.height()), 1.5,
                tokenColor(DS::Color::accent, *this));
    const QRectF thumb(x - knob / 2.0, mid - knob / 2.0, knob, knob);
    paintShadow(painter, thumb, knob / 2.0, DS::Shadow::knob);
    fillRounded(painter, thumb, knob / 2.0, DS::Color::textOnAccent.light());
}

void MiniSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed_ = true;
    value_ = valueAt(event->position().x());
    update();
    if (onChange) {
        const auto change = onChange;
        change(value_, false);
    }
}

void MiniSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) {
        return;
    }
    const double v = valueAt(event->position().x());
    if (v == value_) {
        return;
    }
    value_ = v;
    update();
    if (onChange) {
        const auto change = onChange;
        change(value_, false);
    }
}

void MiniSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) {
        return;
    }
    pressed_ = false;
    if (onChange) {
        const auto change = onChange;
        change(value_, true);
    }
}

// ---- SliderRow -------------------------------------------------------------------------------

SliderRow::SliderRow(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)),
      slider_(new MiniSlider(options_.lower, options_.upper, options_.value, this)) {
    const double scale = options_.scale;
    field_ = new NumberField({.value = options_.value * scale,
                              .unit = options_.unit,
                              .range = {options_.lower * scale, options_.upper * scale},
                              .step = 1,
                              .precision = 0,
                              .placeholder = QStringLiteral("Mixed"),
                              .onEdit =
                                  [this](const NumberEdit& edit) {
                                      // The field works in shown units; the owner in model units.
                                      const double s = options_.scale;
                                      if (options_.onEdit) {
                                          const auto onEdit = options_.onEdit;
                                          onEdit(NumberEdit(edit.phase, [t = edit.transform, s](double x) {
                                              return t(x * s) / s;
                                          }));
                                      }
                                  }},
                             this);
    field_->setFixedWidth(static_cast<int>(std::lround(options_.fieldWidth)));
    slider_->onChange = [this](double v, bool ended) { sliderChanged(v, ended); };
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (!options_.title.isEmpty()) {
        auto* title = new WordLabel(options_.title, titleWidth, Qt::AlignLeft, this);
        title->setColor(DS::Color::textSecondary);
        title_ = title;
        row->addWidget(title_, 0, Qt::AlignVCenter);
    }
    row->addWidget(slider_, 1, Qt::AlignVCenter);
    row->addWidget(field_, 0, Qt::AlignVCenter);
    setFixedHeight(NumberField::height);
}

void SliderRow::setValue(double value) {
    options_.value = value;
    if (!last_) {
        slider_->setValue(value);
    }
    field_->setValue(value * options_.scale);
}

void SliderRow::sliderChanged(double value, bool ended) {
    const auto onEdit = options_.onEdit;
    if (!ended) {
        last_ = value;
        if (onEdit) {
            onEdit(NumberEdit::to(NumberEdit::Phase::live, value));
        }
        return;
    }
    const double v = last_.value_or(options_.value);
    last_.reset();
    if (onEdit) {
        onEdit(NumberEdit::to(NumberEdit::Phase::commit, v));
    }
    slider_->setValue(options_.value);
}

// ---- PoleSlider ------------------------------------------------------------------------------

PoleSlider::PoleSlider(QString low, QString high, double value, std::function<void(double, bool)> onEdit,
                       QWidget* parent)
    : QWidget(parent), onEdit(std::move(onEdit)), low_(std::move(low)), high_(std::move(high)), value_(value),
      slider_(new MiniSlider(0, 1, value, this)),
      lowLabel_(new WordLabel(low_, wordWidth, Qt::AlignLeft, this)),
      highLabel_(new WordLabel(high_, wordWidth, Qt::AlignRight, this)) {
    setFixedHeight(32);
    const QString help = low_ + QStringLiteral(" … ") + high_;
    setToolTip(plainToolTip(help));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(lowLabel_, 0, Qt::AlignVCenter);
    row->addWidget(slider_, 1, Qt::AlignVCenter);
    row->addWidget(highLabel_, 0, Qt::AlignVCenter);
    recolour();
    slider_->onChange = [this](double v, bool ended) {
        const auto edit = this->onEdit;
        if (!ended) {
            last_ = v;
            recolour();
            if (edit) {
                edit(v, false);
            }
            return;
        }
        const double final = last_.value_or(value_);
        last_.reset();
        recolour();
        if (edit) {
            edit(final, true);
        }
        slider_->setValue(value_);
    };
}

double PoleSlider::shown() const {
    return last_.value_or(value_);
}

const DSColor& PoleSlider::lowColor() const {
    return shown() < 0.4 ? DS::Color::text : DS::Color::textSecondary;
}

const DSColor& PoleSlider::highColor() const {
    return shown() > 0.6 ? DS::Color::text : DS::Color::textSecondary;
}

void PoleSlider::recolour() {
    static_cast<WordLabel*>(lowLabel_)->setColor(lowColor());
    static_cast<WordLabel*>(highLabel_)->setColor(highColor());
}

void PoleSlider::setValue(double value) {
    value_ = value;
    if (!last_) {
        slider_->setValue(value);
    }
    recolour();
}

// ---- ReorderHandle ---------------------------------------------------------------------------

ReorderHandle::ReorderHandle(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setFixedSize(16, 32);
    setToolTip(QStringLiteral("Drag to reorder"));
    setCursor(Qt::OpenHandCursor);
}

int ReorderHandle::target(int index, int count, double rowHeight, double dy) {
    const auto steps = static_cast<int>(std::round(dy / rowHeight));
    return std::min(std::max(index + steps, 0), std::max(count - 1, 0));
}

void ReorderHandle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintIconAt(painter, "dot-grid-2x3", DS::Font::micro().size(), QRectF(rect()).center(),
                tokenColor(DS::Color::textTertiary, *this));
}

void ReorderHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Measured on the screen: the owner moves this row with the drag, which would feed back into
    // distances measured in the handle's own coordinates.
    press_ = event->globalPosition();
    dragging_ = false;
}

void ReorderHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!press_) {
        return;
    }
    const QPointF t = event->globalPosition() - *press_;
    if (!dragging_ && std::hypot(t.x(), t.y()) < 2) {
        return;
    }
    dragging_ = true;
    if (options_.setDragging) {
        options_.setDragging(Drag{{options_.index, t.y()}});
    }
}

void ReorderHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (!press_ || event->button() != Qt::LeftButton) {
        return;
    }
    const double dy = event->globalPosition().y() - press_->y();
    press_.reset();
    if (!dragging_) {
        return;
    }
    dragging_ = false;
    if (options_.setDragging) {
        options_.setDragging(std::nullopt);
    }
    const int to = target(options_.index, options_.count, options_.rowHeight, dy);
    if (to != options_.index && options_.onMove) {
        const auto move = options_.onMove;
        move(options_.index, to);
    }
}

} // namespace pelto
