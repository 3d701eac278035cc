#include "ui/controls/PaintField.h"

#include "ui/controls/ClickArea.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/PaintSwatch.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QPainter>
#include <QPainterPath>

namespace pelto {

/// The padded chip: the whole 22-point square is the target.
class PaintFieldSwatch final : public ClickArea {
public:
    explicit PaintFieldSwatch(PaintField& field) : ClickArea(&field), field_(field) {
        setFixedSize(PaintField::swatchSide, PaintField::swatchSide);
        setToolTip(QStringLiteral("Edit color"));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance look = appearanceOf(palette());
        if (field_.options_.swatchActive) {
            p.setPen(Qt::NoPen);
            p.setBrush(DS::Color::selection.resolve(look));
            p.drawRoundedRect(QRectF(rect()), PaintField::radius, PaintField::radius);
        }
        const double inset = (PaintField::swatchSide - PaintField::chipSide) / 2.0;
        const QImage* image = field_.options_.image ? &*field_.options_.image : nullptr;
        ColorChip::paint(p, QRectF(inset, inset, PaintField::chipSide, PaintField::chipSide),
                         field_.options_.paint, image, false, look);
    }
    void clicked() override {
        if (field_.options_.onSwatch) {
            const auto action = field_.options_.onSwatch;
            action();
        }
    }

private:
    PaintField& field_;
};

/// A read-only label: one elided line; a click anywhere acts as the swatch does.
class PaintFieldText final : public ClickArea {
public:
    explicit PaintFieldText(PaintField& field) : ClickArea(&field), field_(field) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const Appearance look = appearanceOf(palette());
        const QFont& font = DS::Font::body().font();
        p.setFont(font);
        p.setPen(field_.options_.label.tint.value_or(DS::Color::text.resolve(look)));
        const QString shown =
            QFontMetrics(font).elidedText(field_.options_.label.text, Qt::ElideRight, width());
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }
    void clicked() override {
        if (field_.options_.onSwatch) {
            const auto action = field_.options_.onSwatch;
            action();
        }
    }

private:
    PaintField& field_;
};

PaintField::PaintField(Options options, QWidget* tokenButton, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setFixedHeight(height);
    swatch_ = new PaintFieldSwatch(*this);
    hex_ = new FieldTextField(this);
    hex_->setFont(DS::Font::numeric().font());
    hex_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Six digits must fit the narrow label of a row with a token button and an opacity field.
    hex_->setTextMargins(0, 0, 0, 0);
    hex_->setContentsMargins(0, 0, 0, 0);
    hex_->onCommit = [this](const QString& typed) {
        if (options_.label.kind == Label::Kind::hex && options_.label.onCommit) {
            const auto commit = options_.label.onCommit;
            commit(typed);
        }
    };
    hex_->onFocus = [this](bool focused) { setHexFocused(focused); };
    text_ = new PaintFieldText(*this);
    setTokenButton(tokenButton);
    apply();
}

PaintField::~PaintField() {
    // The text fields report focus changes while they are torn down; nothing here listens by then.
    hex_->detach();
}

QWidget& PaintField::swatch() const {
    return *swatch_;
}

FieldTextField* PaintField::hexField() const {
    return options_.label.kind == Label::Kind::hex ? hex_ : nullptr;
}

QWidget* PaintField::textLabel() const {
    return options_.label.kind == Label::Kind::text ? text_ : nullptr;
}

NumberField* PaintField::opacityField() const {
    return options_.opacity ? opacity_ : nullptr;
}

void PaintField::setOptions(Options options) {
    options_ = std::move(options);
    apply();
}

void PaintField::setTokenButton(QWidget* button) {
    if (tokenButton_ == button) {
        return;
    }
    delete tokenButton_.data();
    tokenButton_ = button;
    if (button != nullptr) {
        button->setParent(this);
    }
    relayout();
}

void PaintField::apply() {
    const bool hex = options_.label.kind == Label::Kind::hex;
    hex_->setVisible(hex);
    text_->setVisible(!hex);
    if (hex) {
        hex_->setModelText(options_.label.text);
        if (!hex_->hasFocus()) {
            hex_->setCursorPosition(0);
        }
    } else if (hex_->hasFocus()) {
        hex_->clearFocus();
    }
    if (options_.opacity) {
        NumberField::Options o{.value = options_.opacity,
                               .unit = QStringLiteral("%"),
                               .range = {0, 100},
                               .step = 1,
                               .precision = 0,
                               .placeholder = QStringLiteral("Mixed"),
                               .help = QStringLiteral("Opacity"),
                               .boxed = false,
                               .unitOutside = true,
                               .onFocus = [this](bool focused) { setOpacityFocused(focused); },
                               .onEdit =
                                   [this](const NumberEdit& edit) {
                                       if (options_.onOpacity) {
                                           const auto action = options_.onOpacity;
                                           action(edit);
                                       }
                                   }};
        if (opacity_ == nullptr) {
            opacity_ = new NumberField(std::move(o), this);
        } else {
            opacity_->setOptions(std::move(o));
        }
        opacity_->show();
    } else if (opacity_ != nullptr) {
        opacity_->hide();
        opacityFocused_ = false;
    }
    relayout();
    swatch_->update();
    text_->update();
    update();
}

void PaintField::relayout() {
    const int w = width();
    int right = w;
    separatorRect_ = {};
    if (options_.opacity && opacity_ != nullptr) {
        opacity_->setGeometry(right - opacityWidth, 0, opacityWidth, height);
        right -= opacityWidth;
        separatorRect_ = QRect(right - 1, 0, 1, height);
        right -= 1;
    }
    if (tokenButton_ && !tokenButton_->isHidden()) {
        const QSize hint = tokenButton_->sizeHint().isValid() ? tokenButton_->sizeHint() : QSize(24, 24);
        tokenButton_->setGeometry(right - hint.width(), (height - hint.height()) / 2, hint.width(),
                                  hint.height());
        right -= hint.width();
    }
    const int swatchInset = (height - swatchSide) / 2;
    swatch_->move(swatchInset, swatchInset);
    const int left = swatchInset + swatchSide + 2;
    labelRect_ = QRect(left, 0, std::max(0, right - left - 2), height);
    hex_->setGeometry(labelRect_);
    text_->setGeometry(labelRect_);
}

void PaintField::setHexFocused(bool focused) {
    if (hexFocused_ != focused) {
        hexFocused_ = focused;
        update();
    }
}

void PaintField::setOpacityFocused(bool focused) {
    if (opacityFocused_ != focused) {
        opacityFocused_ = focused;
        update();
    }
}

QSize PaintField::sizeHint() const {
    return {200, height};
}

QSize PaintField::minimumSizeHint() const {
    return {swatchSide + 16 + (options_.opacity ? opacityWidth + 1 : 0), height};
}

void PaintField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    const QRectF box(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(DS::Color::field.resolve(look));
    p.drawRoundedRect(box, radius, radius);
    if (!separatorRect_.isEmpty()) {
        p.fillRect(separatorRect_, DS::Color::panel.resolve(look));
    }
    if (isOutlined()) {
        // Inside the edge: half a point in from the box so the whole 1-point line shows.
        p.setPen(QPen(DS::Color::accent.resolve(look), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    }
}

void PaintField::resizeEvent(QResizeEvent*) {
    relayout();
}

} // namespace pelto
