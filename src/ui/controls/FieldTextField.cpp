#include "ui/controls/FieldTextField.h"

#include "ui/controls/OverlayController.h"
#include "ui/foundation/DSTokens.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace pelto {

FieldTextField::FieldTextField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFont(DS::Font::body().font());
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    // The overlay around a focused field leaves Esc to it: Esc reverts the edit first.
    setProperty("overlayHandlesEscape", true);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (onChange) {
            modelText_ = text;
            onChange(text);
        }
    });
}

void FieldTextField::setModelText(const QString& text) {
    if (hasFocus()) {
        if (modelText_ != text) {
            // The model changed under the typing. A field already showing the new model (the owner
            // took what was typed) keeps its text: laying a long text out again costs a frame or more.
            if (this->text() != text) {
                setText(text);
            }
            selectWhole();
        }
    } else if (this->text() != text) {
        setText(text);
        showStart();
    }
    modelText_ = text;
}

void FieldTextField::showStart() {
    // A line edit keeps its caret in view even when it is not being edited, and a new text puts the
    // caret at the end: a long text would rest showing its tail. At rest the field reads from the start.
    if (!hasFocus()) {
        setCursorPosition(0);
    }
}

void FieldTextField::commit() {
    const QString typed = text();
    if (typed == modelText_) {
        return;
    }
    // The typed text stays on screen while the owner answers; only a proposal the owner did not take
    // as its model is replaced by the model text. A taken text is not set and laid out twice over.
    const QPointer<FieldTextField> self(this);
    if (onCommit) {
        onCommit(typed);
    }
    if (self && text() != modelText_) {
        setText(modelText_);
    }
}

void FieldTextField::selectWhole() {
    // QLineEdit::selectAll lays the whole text out again for the new selection, a frame or more for
    // a long text; a selection set by its ends is only drawn. A selection already whole stays.
    if (text().isEmpty()) {
        selectAll();
    } else {
        setSelection(0, static_cast<int>(text().size()));
    }
}

void FieldTextField::selectAllLater() {
    const QPointer<FieldTextField> self(this);
    QTimer::singleShot(0, this, [self] {
        // The commit may have moved the focus on (a list rebuilt around a renamed row): a field left
        // behind shows no selection.
        if (self && self->hasFocus()) {
            self->selectWhole();
        }
    });
}

void FieldTextField::detach() {
    onCommit = nullptr;
    onStep = nullptr;
    onFocus = nullptr;
    onChange = nullptr;
    onEnd = nullptr;
    onCancel = nullptr;
}

void FieldTextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // A click gives focus before it is delivered: remember to select after the click places the caret.
    selectOnPress_ = event->reason() == Qt::MouseFocusReason;
    if (onFocus) {
        onFocus(true);
    }
    selectWhole();
}

void FieldTextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (cancelling_) {
        cancelling_ = false; // Esc ended the edit without committing
    } else {
        commit();
        if (onEnd) {
            onEnd();
        }
    }
    if (onFocus) {
        onFocus(false);
    }
    // Another window or a popup taking the keys leaves the edit where it was, to go on with it later.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        showStart();
    }
}

void FieldTextField::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    if (selectOnPress_) {
        selectOnPress_ = false;
        selectWhole(); // the click that starts editing selects everything; later clicks place the caret
    }
}

void FieldTextField::cancel() {
    if (onCancel) {
        onCancel();
    }
    setText(modelText_);
    cancelling_ = true;
    if (OverlayPanel* panel = OverlayPanel::holding(this)) {
        // Inside an overlay the keyboard stays with the overlay: given to the window behind, the keys
        // typed next would run the document's commands (Backspace deleting the layer being edited).
        panel->setFocusProxy(nullptr);
        panel->setFocus(Qt::OtherFocusReason);
    } else if (QWidget* w = window(); w != nullptr && w != this) {
        w->setFocus(Qt::OtherFocusReason);
    }
    if (hasFocus()) {
        clearFocus();
    }
    cancelling_ = false;
}

void FieldTextField::step(double count) {
    if (const std::optional<QString> shown = onStep(count, text())) {
        setText(*shown);
        modelText_ = *shown;
        selectWhole();
    }
}

bool FieldTextField::event(QEvent* event) {
    // Tab and shift-Tab are taken before the widget's own focus chain sees them.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            commit();
            focusNeighbour(*this, key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QLineEdit::event(event);
}

void FieldTextField::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        commit();
        if (onEnd) {
            onEnd();
        }
        selectAllLater(); // editing goes on with the text selected
        return;
    case Qt::Key_Escape:
        cancel();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (onStep) {
            step((event->key() == Qt::Key_Up ? 1.0 : -1.0) * (shift ? 10.0 : 1.0));
            return;
        }
        break;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}

namespace {

void collect(QWidget& widget, std::vector<FieldTextField*>& out) {
    if (auto* field = qobject_cast<FieldTextField*>(&widget);
        field != nullptr && field->isEnabled() && !field->isReadOnly() &&
        field->visibleRegion().boundingRect().width() > 0) {
        out.push_back(field);
    }
    for (QObject* child : widget.children()) {
        if (auto* w = qobject_cast<QWidget*>(child); w != nullptr && !w->isHidden() && !w->isWindow()) {
            collect(*w, out);
        }
    }
}

} // namespace

void FieldTextField::focusNeighbour(FieldTextField& field, bool forward) {
    QWidget* window = field.window();
    if (window == nullptr) {
        return;
    }
    std::vector<FieldTextField*> fields;
    collect(*window, fields);
    // Reading order: 8-point rows top to bottom by vertical centre, then left to right.
    const auto place = [window](const FieldTextField* f) {
        const QRectF r(f->mapTo(window, QPoint(0, 0)), f->size());
        return std::pair{std::lround(r.center().y() / 8), r.x()};
    };
    std::stable_sort(
        fields.begin(), fields.end(),
        [&place](const FieldTextField* a, const FieldTextField* b) { return place(a) < place(b); });
    const auto at = std::find(fields.begin(), fields.end(), &field);
    if (fields.size() < 2 || at == fields.end()) {
        return;
    }
    const auto n = static_cast<std::ptrdiff_t>(fields.size());
    const std::ptrdiff_t i = at - fields.begin();
    const std::ptrdiff_t target = forward ? (i + 1) % n : (i - 1 + n) % n;
    fields[static_cast<std::size_t>(target)]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

} // namespace pelto
