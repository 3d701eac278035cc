#include "ui/controls/TextInput.h"

#include "ui/controls/FieldTextField.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Sym.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace pelto {

TextInput::TextInput(bool boxed, QWidget* parent)
    : QWidget(parent), field_(new FieldTextField(this)),
      clear_(
          new PlainIconButton(QString::fromUtf8(Sym::clear.data(), static_cast<qsizetype>(Sym::clear.size())),
                              DS::Icon::md().size(), 20, QStringLiteral("Clear"), this)),
      boxed_(boxed) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(field_);
    field_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    field_->onFocus = [this](bool focused) {
        if (focused_ != focused) {
            focused_ = focused;
            update();
        }
    };
    clear_->setTertiary(true);
    clear_->hide();
    connect(clear_, &QAbstractButton::clicked, this, [this] {
        if (onClear) {
            const std::function<void()> clear = onClear;
            clear();
        }
    });
    // A field that reports its changes takes each typed text as its model text.
    connect(field_, &QLineEdit::textEdited, this, [this] { updateClear(); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(boxed ? boxPadding : 0, 0, boxed ? boxPadding : 0, 0);
    row->setSpacing(4);
    row->addWidget(field_, 1, Qt::AlignVCenter);
    row->addWidget(clear_, 0, Qt::AlignVCenter);
}

TextInput::~TextInput() {
    field_->detach();
}

void TextInput::setText(const QString& text) {
    field_->setModelText(text);
    updateClear();
}

void TextInput::setPlaceholder(const QString& placeholder) {
    field_->setPlaceholderText(placeholder);
}

void TextInput::updateClear() {
    const bool shown = onClear && !field_->modelText().isEmpty();
    if (clear_->isVisibleTo(this) != shown) {
        clear_->setVisible(shown);
    }
}

QSize TextInput::sizeHint() const {
    return {field_->sizeHint().width() + (boxed_ ? 2 * boxPadding : 0), height};
}

void TextInput::paintEvent(QPaintEvent*) {
    if (!boxed_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(palette());
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), DS::Radius::md, DS::Radius::md);
    painter.fillPath(box, DS::Color::field.resolve(appearance));
    if (focused_) {
        QPainterPath ring;
        ring.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), DS::Radius::md - 0.5,
                            DS::Radius::md - 0.5);
        painter.setPen(QPen(DS::Color::accent.resolve(appearance), 1));
        painter.drawPath(ring);
    }
}

} // namespace pelto
