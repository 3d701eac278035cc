#include "ui/controls/Toggles.h"

#include "ui/controls/ControlPaint.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Sym.h"

#include <QMouseEvent>
#include <QPainter>

namespace pelto {

namespace {

/// A plain button's click: released over the widget after a left press on it.
bool isClick(const QWidget& widget, const QMouseEvent& event, bool& pressed) {
    const bool was = pressed;
    pressed = false;
    return was && event.button() == Qt::LeftButton && widget.rect().contains(event.position().toPoint());
}

} // namespace

// ---- FieldLabel ------------------------------------------------------------------------------

FieldLabel::FieldLabel(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize FieldLabel::sizeHint() const {
    const QFontMetrics metrics(DS::Font::body().font());
    return {metrics.horizontalAdvance(text_), metrics.height()};
}

void FieldLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(DS::Font::body().font());
    painter.setPen(tokenColor(DS::Color::textSecondary, *this));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text_, Qt::ElideRight, width()));
}

// ---- SmallCheckbox ---------------------------------------------------------------------------

SmallCheckbox::SmallCheckbox(QString title, std::optional<bool> isOn, std::function<void(bool)> onChange,
                             QWidget* parent)
    : QWidget(parent), onChange(std::move(onChange)), title_(std::move(title)), isOn_(isOn) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void SmallCheckbox::setOn(std::optional<bool> isOn) {
    if (isOn_ != isOn) {
        isOn_ = isOn;
        update();
    }
}

QSize SmallCheckbox::sizeHint() const {
    return {box + 8 + QFontMetrics(DS::Font::body().font()).horizontalAdvance(title_), height};
}

void SmallCheckbox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, (height - box) / 2.0, box, box);
    if (isOn_ == false) {
        fillRounded(painter, square, 4, tokenColor(DS::Color::field, *this));
        strokeRoundedInside(painter, square, 4, 1, tokenColor(DS::Color::textTertiary, *this));
    } else {
        fillRounded(painter, square, 4, tokenColor(DS::Color::accent, *this));
        paintIconAt(painter, isOn_ == true ? Sym::check : Sym::minus, DS::Icon::sm().size(), square.center(),
                    tokenColor(DS::Color::textOnAccent, *this));
    }
    painter.setFont(DS::Font::body().font());
    painter.setPen(tokenColor(DS::Color::text, *this));
    const QRectF text(box + 8, 0, std::max(0, width() - box - 8), height);
    painter.drawText(
        text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        painter.fontMetrics().elidedText(title_, Qt::ElideRight, static_cast<int>(text.width())));
}

void SmallCheckbox::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
}

void SmallCheckbox::mouseReleaseEvent(QMouseEvent* event) {
    if (isClick(*this, *event, pressed_) && onChange) {
        const auto change = onChange;
        change(isOn_ != true);
    }
}

// ---- MiniSwitch ------------------------------------------------------------------------------

MiniSwitch::MiniSwitch(bool isOn, std::function<void(bool)> onChange, QWidget* parent)
    : QWidget(parent), onChange(std::move(onChange)), isOn_(isOn) {
    setFixedSize(32, 16);
    setFocusPolicy(Qt::NoFocus);
}

void MiniSwitch::setOn(bool isOn) {
    if (isOn_ != isOn) {
        isOn_ = isOn;
        update();
    }
}

QRectF MiniSwitch::knobRect() const {
    return {isOn_ ? 18.0 : 2.0, 2, 12, 12};
}

void MiniSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled switch ignores clicks (Qt sends it none) and says so by its look.
    painter.setOpacity(isEnabled() ? 1 : DS::Opacity::disabled);
    fillRounded(painter, QRectF(rect()), 8,
                tokenColor(isOn_ ? DS::Color::accent : DS::Color::textTertiary, *this));
    const QRectF knob = knobRect();
    paintShadow(painter, knob, 6, DS::Shadow::knob);
    fillRounded(painter, knob, 6, tokenColor(DS::Color::textOnAccent, *this));
}

void MiniSwitch::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
}

void MiniSwitch::mouseReleaseEvent(QMouseEvent* event) {
    if (isClick(*this, *event, pressed_) && onChange) {
        const auto change = onChange;
        change(!isOn_);
    }
}

// ---- StatusLabel -----------------------------------------------------------------------------

StatusLabel::StatusLabel(QString text, DSColor color, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), color_(color) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize StatusLabel::sizeHint() const {
    const QFontMetrics metrics(DS::Font::body().font());
    return {8 + 4 + metrics.horizontalAdvance(text_), std::max(8, metrics.height())};
}

void StatusLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, QRectF(0, (height() - 8) / 2.0, 8, 8), 4, tokenColor(color_, *this));
    painter.setFont(DS::Font::body().font());
    painter.setPen(tokenColor(DS::Color::text, *this));
    painter.drawText(QRectF(12, 0, std::max(0, width() - 12), height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}

} // namespace pelto
