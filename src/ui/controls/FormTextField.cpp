#include "ui/controls/FormTextField.h"

#include "ui/controls/OverlayController.h"
#include "ui/controls/TextFieldCell.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

namespace pelto {

FormTextField::FormTextField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFont(DS::Font::body().font());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    recolour();
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        bound_ = text;
        if (onChange) {
            onChange(text);
        }
    });
}

void FormTextField::recolour() {
    // The text colours follow the appearance of the window the field is in, also after it moves there.
    const QColor text = DS::Color::text.resolve(appearanceOf(palette()));
    if (palette().color(QPalette::Text) == text && palette().color(QPalette::Base) == Qt::transparent) {
        return;
    }
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, text);
    setPalette(p);
    TextKitFieldCell::apply(*this, TextKitFieldCell::sideInset(*this));
}

void FormTextField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        recolour();
    }
}

void FormTextField::setBoundText(const QString& text) {
    bound_ = text;
    if (this->text() == text) {
        return;
    }
    setText(text);
    if (hasFocus()) {
        setCursorPosition(static_cast<int>(text.size())); // an empty selection at the end
    }
}

void FormTextField::reportFocusLater(bool focused) {
    if (!onFocus) {
        return;
    }
    // The callback of the moment is delivered, so a report reaches the owner that was current when
    // the focus changed.
    QTimer::singleShot(0, this, [report = onFocus, focused] { report(focused); });
}

void FormTextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (!editing_) {
        editing_ = true;
        reportFocusLater(true);
    }
}

void FormTextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Another window becoming active or the field's own context menu opening does not end the edit.
    if (editing_ && event->reason() != Qt::ActiveWindowFocusReason &&
        event->reason() != Qt::PopupFocusReason) {
        editing_ = false;
        reportFocusLater(false);
    }
}

bool FormTextField::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
        if (autofocus_) {
            const QPointer<FormTextField> self(this);
            QTimer::singleShot(0, this, [self] {
                if (!self || !self->isVisible()) {
                    return; // gone from the screen before its turn came
                }
                if (QWidget* w = self->window(); w->isVisible()) {
                    w->activateWindow();
                }
                self->setFocus(Qt::OtherFocusReason);
            });
        }
        break;
    case QEvent::KeyPress: {
        // Tab and shift-Tab are offered to the caller before the widget's focus chain sees them.
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && onTab) {
            const bool backward = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            if (onTab(backward)) {
                return true;
            }
        }
        break;
    }
    default:
        break;
    }
    return QLineEdit::event(event);
}

void FormTextField::cancel(QKeyEvent* event) {
    if (onCancel()) {
        return;
    }
    // Not dealt with: the overlay around the field closes; outside any overlay Esc goes on.
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* panel = qobject_cast<OverlayPanel*>(w)) {
            panel->cancelOperation();
            return;
        }
    }
    event->ignore();
}

void FormTextField::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (onMove && plain && !(event->modifiers() & Qt::ShiftModifier)) {
            onMove(event->key() == Qt::Key_Up ? -1 : +1);
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (onSubmit && plain) {
            // Submit the text as typed, even when the binding has not caught up with it.
            if (bound_ != text()) {
                bound_ = text();
                if (onChange) {
                    onChange(bound_);
                }
            }
            const std::function<void()> submit = onSubmit;
            submit();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (onCancel && event->modifiers() == Qt::NoModifier) {
            cancel(event);
            return;
        }
        break;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}

FormField::FormField(QWidget* parent) : QWidget(parent), field_(new FormTextField(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height);
    setFocusProxy(field_);
    field_->onFocus = [this](bool focused) {
        if (focused_ != focused) {
            focused_ = focused;
            update();
        }
    };
}

QSize FormField::sizeHint() const {
    return {field_->sizeHint().width() + 2 * sidePadding, height};
}

void FormField::resizeEvent(QResizeEvent*) {
    const int h = field_->sizeHint().height();
    field_->setGeometry(sidePadding, (height - h) / 2, width() - 2 * sidePadding, h);
}

void FormField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(palette());
    const QRectF box(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, DS::Radius::md, DS::Radius::md);
    painter.fillPath(shape, DS::Color::field.resolve(appearance));
    if (focused_) {
        // Stroked inside the edge: the path inset by half the line width.
        QPainterPath ring;
        ring.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), DS::Radius::md - 0.5, DS::Radius::md - 0.5);
        painter.setPen(QPen(DS::Color::accent.resolve(appearance), 1));
        painter.drawPath(ring);
    }
}

} // namespace pelto
