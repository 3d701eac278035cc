#include "ui/controls/FieldTextField.h"

#include "ui/controls/OverlayController.h"
#include "ui/foundation/DSTokens.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyleOptionFrame>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace pelto {

namespace {

/// Texts up to this many UTF-16 units are always handed to Qt whole: laying them out costs little.
constexpr qsizetype wholeUpTo = 1000;

/// The end of `text` Qt is handed to show: whole characters, at least twice `width` wide when the text
/// has as much.
QString endOf(const QString& text, const QFontMetrics& metrics, int width) {
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype units = 256;; units *= 2) {
        if (units >= text.size() / 2) {
            units = text.size() / 2;
        }
        characters.setPosition(text.size() - units);
        if (!characters.isAtBoundary()) {
            characters.toPreviousBoundary();
        }
        const qsizetype from = std::max<qsizetype>(0, characters.position());
        QString end = text.mid(from);
        if (units == text.size() / 2 || metrics.horizontalAdvance(end) >= 2 * width + 64) {
            return end;
        }
    }
}

} // namespace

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
        edited_ = true;
        if (standsIn() && !restoring_) {
            // The edit replaced the selected end, so it replaced the whole text: Qt now holds it all.
            undoneWhole_ = std::exchange(whole_, QString());
        }
        if (onChange) {
            modelText_ = text;
            onChange(text);
        }
    });
    connect(this, &QLineEdit::textChanged, this, [this] {
        // A text set from outside replaces the stood-in one, and Qt's undo with it.
        if (!std::exchange(edited_, false) && !restoring_) {
            whole_ = QString();
            undoneWhole_ = QString();
        }
    });
}

QString FieldTextField::text() const {
    return standsIn() ? whole_ : QLineEdit::text();
}

QString FieldTextField::selectedText() const {
    if (standsIn()) {
        return hasSelectedText() ? whole_ : QString();
    }
    return QLineEdit::selectedText();
}

void FieldTextField::showText(const QString& text) {
    {
        const QSignalBlocker quiet(this);
        if (text.size() > wholeUpTo) {
            whole_ = text;
            setText(endOf(text, fontMetrics(), width()));
        } else {
            whole_ = QString();
            setText(text);
        }
    }
    undoneWhole_ = QString();
    if (hasFocus()) {
        selectWhole();
    }
}

bool FieldTextField::standIn() {
    const QString whole = QLineEdit::text();
    if (standsIn() || whole.size() <= wholeUpTo) {
        return false;
    }
    showText(whole);
    return true;
}

void FieldTextField::giveWhole(bool forPointer) {
    if (!standsIn()) {
        return;
    }
    const bool selected = hasSelectedText();
    const QString whole = std::exchange(whole_, QString());
    {
        const QSignalBlocker quiet(this);
        setText(whole);
        if (selected) {
            setSelection(0, static_cast<int>(whole.size()));
        }
    }
    undoneWhole_ = QString();
    if (forPointer) {
        repaint(); // Qt scrolls its text when it paints; a click is placed by that scroll
    }
}

bool FieldTextField::copiesWhole(const QKeyEvent& event) {
    const bool cut = event.matches(QKeySequence::Cut);
    if (!cut && !event.matches(QKeySequence::Copy)) {
        return false;
    }
    QGuiApplication::clipboard()->setText(whole_);
    if (cut && !isReadOnly()) {
        del(); // the selection Qt holds stands for the whole text
    }
    return true;
}

bool FieldTextField::keepsStandIn(const QKeyEvent& event) const {
    // With the whole text selected, what replaces or removes the selection replaces the whole text:
    // Qt holding only the end gets the same result.
    if (event.matches(QKeySequence::Paste) || event.matches(QKeySequence::SelectAll)) {
        return true;
    }
    const Qt::KeyboardModifiers mods = event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    switch (event.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return mods == Qt::NoModifier;
    default:
        break;
    }
    const QString typed = event.text();
    return !typed.isEmpty() && typed.front().isPrint() && !(mods & (Qt::ControlModifier | Qt::MetaModifier));
}

void FieldTextField::undoIntoWhole() {
    const QString whole = std::exchange(undoneWhole_, QString());
    showText(whole);
    // Heard as Qt's own undo is heard: an edit by the person.
    restoring_ = true;
    Q_EMIT textEdited(whole);
    Q_EMIT textChanged(whole);
    restoring_ = false;
}

void FieldTextField::setModelText(const QString& text) {
    if (hasFocus()) {
        if (modelText_ != text) {
            // The model changed under the typing. A field already showing the new model (the owner
            // took what was typed) keeps its text: laying a long text out again costs a frame or more.
            if (this->text() != text) {
                showText(text);
            }
            selectWhole();
        }
    } else if (this->text() != text) {
        showText(text);
    }
    modelText_ = text;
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
        showText(modelText_);
    }
}

void FieldTextField::selectWhole() {
    // QLineEdit::selectAll lays the whole text out again for the new selection, a frame or more for
    // a long text; a selection set by its ends is only drawn. A selection already whole stays.
    if (standIn()) {
        return; // Qt would place the caret on the whole layout of a long text: the end stands in, selected
    }
    const QString shown = QLineEdit::text();
    if (shown.isEmpty()) {
        selectAll();
    } else {
        setSelection(0, static_cast<int>(shown.size()));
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
    // Back from a popup over the field, its own context menu among them: the item chosen there acts
    // on the selection the menu was opened on, which selecting everything would replace.
    if (event->reason() != Qt::PopupFocusReason) {
        selectWhole();
    }
}

void FieldTextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    const QPointer<FieldTextField> self(this);
    if (cancelling_) {
        cancelling_ = false; // Esc ended the edit without committing
    } else {
        commit();
        if (self && onEnd) {
            onEnd();
        }
    }
    if (self && onFocus) {
        onFocus(false);
    }
    if (self && !hasFocus()) {
        standIn();
    }
}

namespace {

/// The line edit's inner margin between its text area and the text.
constexpr int innerMargin = 2;

/// `text` cut with an ellipsis to `room` pixels, or an empty text when it fits as the line edit judges
/// it (its width and one pixel for the caret). Only a start of the text that overflows for sure is
/// shaped, so a text of ten thousand characters costs what its shown part costs.
QString cutToFit(const QString& text, int room, const QFontMetrics& metrics) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    const int enough = 2 * room + 16; // a shown grapheme is at least a pixel wide
    for (int n = 0; n < enough && graphemes.toNextBoundary() != -1;) {
        ++n;
    }
    if (const qsizetype end = graphemes.position(); end > 0 && end < text.size()) {
        const QString start = text.first(end);
        if (metrics.horizontalAdvance(start) + 1 > room) {
            return metrics.elidedText(start, Qt::ElideRight, room);
        }
    }
    // Short, or a start of zero-width graphemes: the whole text decides.
    if (metrics.horizontalAdvance(text) + 1 <= room) {
        return {};
    }
    return metrics.elidedText(text, Qt::ElideRight, room);
}

} // namespace

void FieldTextField::paintEvent(QPaintEvent* event) {
    // At rest a text too long for the field ends in an ellipsis where it is cut; the line edit itself
    // would show the part around its caret (the tail, after a new text) cut in half a letter. The
    // shortened line is laid out and placed as the line edit places its own (inner margin, vertically
    // centred on the whole text's height, baseline kept), so nothing moves when editing begins.
    const Qt::Alignment vertical = alignment() & Qt::AlignVertical_Mask;
    if (hasFocus() || text().isEmpty() || echoMode() != QLineEdit::Normal ||
        (vertical != 0 && vertical != Qt::AlignVCenter)) {
        QLineEdit::paintEvent(event);
        return;
    }
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect area =
        style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
    const QFontMetrics metrics = fontMetrics();
    const int room = area.width() - 2 * innerMargin;
    if (resting_.text != text() || resting_.room != room || resting_.font != font()) {
        // The line edit centres its line on the height of the text it holds (the end of a long
        // one), fallback fonts included.
        resting_ = {text(), room, font(), cutToFit(text(), room, metrics),
                    std::max(metrics.boundingRect(QLineEdit::text()).height(), metrics.height())};
    }
    if (resting_.cut.isEmpty()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QTextLayout layout(resting_.cut, font());
    QTextOption option = layout.textOption();
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const int top = area.y() + (area.height() - resting_.height + 1) / 2;
    const int ascent = line.isValid() ? static_cast<int>(std::lround(line.ascent())) : metrics.ascent();
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    painter.setClipRect(area);
    painter.setPen(palette().text().color());
    layout.draw(&painter, QPointF(area.x() + innerMargin, top - (ascent - metrics.ascent())));
}

void FieldTextField::mousePressEvent(QMouseEvent* event) {
    if (selectOnPress_) {
        selectOnPress_ = false;
        // The click that starts editing selects everything; later clicks place the caret.
        if (!standsIn()) {
            QLineEdit::mousePressEvent(event);
        }
        selectWhole();
        return;
    }
    giveWhole(true);
    QLineEdit::mousePressEvent(event);
}

void FieldTextField::mouseReleaseEvent(QMouseEvent* event) {
    // A middle click pastes the primary selection over the selection, which stands for the whole text.
    if (event->button() == Qt::MiddleButton) {
        giveWhole(true);
    }
    QLineEdit::mouseReleaseEvent(event);
    // A left release makes the selection the primary selection: all of the text, not the end Qt holds.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (standsIn() && event->button() == Qt::LeftButton && hasSelectedText() &&
        clipboard->supportsSelection()) {
        clipboard->setText(whole_, QClipboard::Selection);
    }
}

void FieldTextField::mouseDoubleClickEvent(QMouseEvent* event) {
    giveWhole(true);
    QLineEdit::mouseDoubleClickEvent(event);
}

void FieldTextField::mouseMoveEvent(QMouseEvent* event) {
    // A drag from the click that selected everything keeps everything selected.
    if (standsIn() && event->buttons() != Qt::NoButton) {
        return;
    }
    QLineEdit::mouseMoveEvent(event);
}

void FieldTextField::contextMenuEvent(QContextMenuEvent* event) {
    giveWhole(true);
    if (!undoneWhole_.isNull()) {
        // The menu's Undo is Qt's own: it must not bring back the end of the text alone.
        const QSignalBlocker quiet(this);
        const int cursor = cursorPosition();
        const int start = selectionStart();
        const int length = selectionLength();
        setText(QLineEdit::text());
        if (start >= 0) {
            setSelection(start, length);
        } else {
            setCursorPosition(cursor);
        }
        undoneWhole_ = QString();
    }
    QLineEdit::contextMenuEvent(event);
}

void FieldTextField::dragEnterEvent(QDragEnterEvent* event) {
    giveWhole(true);
    QLineEdit::dragEnterEvent(event);
}

void FieldTextField::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    if (standsIn()) {
        showText(std::exchange(whole_, QString())); // a wider field shows more of the end
    }
}

void FieldTextField::cancel() {
    if (onCancel) {
        onCancel();
    }
    showText(modelText_);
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
        showText(*shown);
        modelText_ = *shown;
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
    if (event->matches(QKeySequence::Undo) && !undoneWhole_.isNull()) {
        undoIntoWhole();
        return;
    }
    if (standsIn()) {
        if (copiesWhole(*event)) {
            return;
        }
        if (!keepsStandIn(*event)) {
            giveWhole(false);
        }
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
