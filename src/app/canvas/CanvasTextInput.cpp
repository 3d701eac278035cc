// Typing on the canvas: the text of an edited text layer (keys, editing shortcuts and the input
// method's composition, all handed to the interaction's text session), and the inline field that
// renames a frame over its name label.

#include "app/canvas/CanvasView.h"

#include "app/canvas/CanvasOverlay.h"
#include "app/canvas/TypedText.h"

#include "commands/Setters.h"
#include "editor/Editor.h"
#include "interaction/Interaction.h"
#include "ui/controls/InlineTextFields.h"
#include "ui/foundation/DSTokens.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>

#include <limits>

namespace pelto {

namespace {

/// The characters of the edited layer, or none.
const std::u16string* editedText(const Editor& editor, const Interaction* ia) {
    if (ia == nullptr || !ia->textEdit())
        return nullptr;
    const Node* n = editor.document().find(ia->textEdit()->node);
    if (n == nullptr || !n->text)
        return nullptr;
    return &(*n->text)->characters;
}

/// The part of `text` in [from, to), both clipped to the text.
QString clipped(const std::u16string& text, std::int64_t from, std::int64_t to) {
    const auto size = static_cast<std::int64_t>(text.size());
    from = std::clamp<std::int64_t>(from, 0, size);
    to = std::clamp<std::int64_t>(to, from, size);
    return QString::fromUtf16(text.data() + from, static_cast<qsizetype>(to - from));
}

/// How far the input method may look around the caret, in UTF-16 code units.
constexpr std::int64_t surroundingReach = 1024;

/// A name as typed into a rename field: trimmed of white space; white space alone is kept as typed;
/// an empty text gives none.
std::optional<std::string> typedName(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    const QString trimmed = text.trimmed();
    return (trimmed.isEmpty() ? text : trimmed).toStdString();
}

using TextCommand = void (*)(Interaction&);

/// The editing shortcuts of a text field, as the platform binds them.
struct TextShortcut {
    QKeySequence::StandardKey key;
    TextCommand command;
};

constexpr TextShortcut textShortcuts[] = {
    {QKeySequence::DeleteStartOfWord, [](Interaction& i) { i.deleteBackward(true, false); }},
    {QKeySequence::DeleteEndOfWord, [](Interaction& i) { i.deleteForward(true); }},
    {QKeySequence::Delete, [](Interaction& i) { i.deleteForward(false); }},
    {QKeySequence::Backspace, [](Interaction& i) { i.deleteBackward(false, false); }},
    {QKeySequence::MoveToPreviousChar, [](Interaction& i) { i.moveCaret(CaretMove::left, false); }},
    {QKeySequence::MoveToNextChar, [](Interaction& i) { i.moveCaret(CaretMove::right, false); }},
    {QKeySequence::MoveToPreviousLine, [](Interaction& i) { i.moveCaret(CaretMove::up, false); }},
    {QKeySequence::MoveToNextLine, [](Interaction& i) { i.moveCaret(CaretMove::down, false); }},
    {QKeySequence::SelectPreviousChar, [](Interaction& i) { i.moveCaret(CaretMove::left, true); }},
    {QKeySequence::SelectNextChar, [](Interaction& i) { i.moveCaret(CaretMove::right, true); }},
    {QKeySequence::SelectPreviousLine, [](Interaction& i) { i.moveCaret(CaretMove::up, true); }},
    {QKeySequence::SelectNextLine, [](Interaction& i) { i.moveCaret(CaretMove::down, true); }},
    {QKeySequence::MoveToPreviousWord, [](Interaction& i) { i.moveCaret(CaretMove::wordLeft, false); }},
    {QKeySequence::MoveToNextWord, [](Interaction& i) { i.moveCaret(CaretMove::wordRight, false); }},
    {QKeySequence::SelectPreviousWord, [](Interaction& i) { i.moveCaret(CaretMove::wordLeft, true); }},
    {QKeySequence::SelectNextWord, [](Interaction& i) { i.moveCaret(CaretMove::wordRight, true); }},
    {QKeySequence::MoveToStartOfLine, [](Interaction& i) { i.moveCaret(CaretMove::lineStart, false); }},
    {QKeySequence::MoveToEndOfLine, [](Interaction& i) { i.moveCaret(CaretMove::lineEnd, false); }},
    {QKeySequence::SelectStartOfLine, [](Interaction& i) { i.moveCaret(CaretMove::lineStart, true); }},
    {QKeySequence::SelectEndOfLine, [](Interaction& i) { i.moveCaret(CaretMove::lineEnd, true); }},
    {QKeySequence::MoveToStartOfDocument,
     [](Interaction& i) { i.moveCaret(CaretMove::documentStart, false); }},
    {QKeySequence::MoveToEndOfDocument, [](Interaction& i) { i.moveCaret(CaretMove::documentEnd, false); }},
    {QKeySequence::SelectStartOfDocument,
     [](Interaction& i) { i.moveCaret(CaretMove::documentStart, true); }},
    {QKeySequence::SelectEndOfDocument, [](Interaction& i) { i.moveCaret(CaretMove::documentEnd, true); }},
};

/// Watches a running label rename: ends it with Return, Tab or Shift-Tab (commit) and Esc (cancel)
/// in the field, with the field losing focus (commit), and with a press anywhere outside the field,
/// in any window (commit; the press goes on to do its normal work).
class RenameMonitor final : public QObject {
public:
    RenameMonitor(CanvasView& canvas, InlineEditTextField& field)
        : QObject(&canvas), canvas_(canvas), field_(&field) {
        field.installEventFilter(this);
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (field_ == nullptr)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            return watched == field_ && key(static_cast<QKeyEvent*>(event)->key());
        case QEvent::FocusOut:
            if (watched == field_)
                canvas_.endLabelRename(true);
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            // Seen once per receiver on the press's way (window, widget, parents): the first
            // outside the field ends the rename, the others find it ended.
            const QPointF global = static_cast<QMouseEvent*>(event)->globalPosition();
            if (!field_->rect().contains(field_->mapFromGlobal(global).toPoint()))
                canvas_.endLabelRename(true);
            return false;
        }
        default:
            return false;
        }
    }

private:
    bool key(int k) {
        switch (k) {
        case Qt::Key_Escape:
            canvas_.endLabelRename(false);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            canvas_.endLabelRename(true);
            return true;
        default:
            return false;
        }
    }

    CanvasView& canvas_;
    QPointer<InlineEditTextField> field_;
};

} // namespace

// ---- Text of an edited text layer

bool CanvasView::textKey(const QKeyEvent& event) {
    Interaction* ia = interaction();
    if (ia == nullptr)
        return false;
    for (const TextShortcut& s : textShortcuts) {
        if (event.matches(s.key)) {
            s.command(*ia);
            return true;
        }
    }
    if (event.matches(QKeySequence::InsertParagraphSeparator) ||
        event.matches(QKeySequence::InsertLineSeparator)) {
        refuse(ia->insertText(u"\n"));
        return true;
    }
    switch (event.key()) {
    case Qt::Key_Backspace:
        ia->deleteBackward(false, false);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        refuse(ia->insertText(u"\n"));
        return true;
    case Qt::Key_Tab:
        refuse(ia->insertText(u"\t"));
        return true;
    default:
        break;
    }
    const QString text = event.text();
    if (!isTypedText(text) || event.modifiers().testAnyFlags(Qt::ControlModifier | Qt::MetaModifier))
        return false;
    refuse(ia->insertText(text.toStdU16String()));
    return true;
}

void CanvasView::inputMethodEvent(QInputMethodEvent* event) {
    Interaction* ia = interaction();
    if (ia == nullptr || !ia->textEdit()) {
        event->ignore();
        return;
    }
    // The committed text replaces the composition; a new composition follows it. An event with
    // neither drops the composition.
    if (!event->commitString().isEmpty())
        refuse(ia->insertText(event->commitString().toStdU16String()));
    else if (event->preeditString().isEmpty() && ia->textEdit()->marked)
        (void)ia->setMarkedText(u"");
    if (!event->preeditString().isEmpty())
        refuse(ia->setMarkedText(event->preeditString().toStdU16String()));
    event->accept();
    refreshOverlay();
}

QVariant CanvasView::inputMethodQuery(Qt::InputMethodQuery query) const {
    const Interaction* ia = interaction();
    const std::u16string* text = editedText(editor_, ia);
    if (query == Qt::ImEnabled)
        return text != nullptr;
    if (text == nullptr)
        return QWidget::inputMethodQuery(query);
    const TextEditSession& session = *ia->textEdit();
    // The input method sees the text around the caret, and offsets within that window.
    const std::int64_t windowStart = std::max<std::int64_t>(0, session.lower() - surroundingReach);
    switch (query) {
    case Qt::ImCursorRectangle: {
        const std::optional<TextOverlay> overlay = ia->textOverlay();
        if (!overlay)
            return QRectF();
        std::optional<Rect> r = overlay->caret;
        if (!r && !overlay->selection.empty())
            r = overlay->selection.front();
        if (!r)
            return QRectF();
        const Rect box = r->boundingBox(overlay->transform.concatenating(editor_.viewport().transform()));
        return QRectF(box.minX(), box.minY(), box.width(), box.height());
    }
    case Qt::ImSurroundingText:
        return clipped(*text, windowStart, session.upper() + surroundingReach);
    case Qt::ImCursorPosition:
        return static_cast<int>(session.focus - windowStart);
    case Qt::ImAnchorPosition:
        return static_cast<int>(session.anchor - windowStart);
    case Qt::ImCurrentSelection:
        return clipped(*text, session.lower(), session.upper());
    case Qt::ImTextBeforeCursor:
        return clipped(*text, session.focus - surroundingReach, session.focus);
    case Qt::ImTextAfterCursor:
        return clipped(*text, session.focus, session.focus + surroundingReach);
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine);
    default:
        return QWidget::inputMethodQuery(query);
    }
}

// ---- Renaming a frame over its label

InlineEditTextField* CanvasView::renameField() const {
    return renameField_.data();
}

std::optional<Point> CanvasView::labelTextTopLeft(NodeID id) const {
    const auto& hits = overlay_->labelHits();
    const auto hit = std::find_if(hits.begin(), hits.end(), [&](const LabelHit& h) { return h.node == id; });
    if (hit == hits.end() || editor_.document().find(id) == nullptr)
        return std::nullopt;
    // Where the overlay drew the text (its hits and labels are made together, one for one): after the
    // icon of a board that has one, from the label's edge for any other, a web board whose favicon has
    // not come among them.
    const auto index = static_cast<std::size_t>(hit - hits.begin());
    const std::vector<OverlayText>& labels = overlay_->labels();
    const double x = index < labels.size() ? labels[index].frame.minX() : hit->rect.minX();
    return Point{x, hit->rect.minY()};
}

void CanvasView::beginLabelRename(NodeID id) {
    endLabelRename(true);
    const auto& hits = overlay_->labelHits();
    const auto hit = std::find_if(hits.begin(), hits.end(), [&](const LabelHit& h) { return h.node == id; });
    const Node* frame = editor_.document().find(id);
    if (hit == hits.end() || frame == nullptr)
        return;
    const Rect labelRect = hit->rect;
    editor_.select(id);

    QFont font = DS::Font::body().font();
    const QFont& sized = DS::Font::bodyMedium().font();
    if (sized.pixelSize() > 0)
        font.setPixelSize(sized.pixelSize());
    else
        font.setPointSizeF(sized.pointSizeF());
    auto* field = new InlineEditTextField(QString::fromStdString(frame->name), font, this);
    constexpr double widest = std::numeric_limits<double>::max();
    QPointer<InlineEditTextField> weak(field);
    field->onTextChange = [weak](const QString&) {
        if (weak)
            weak->fitWidth(widest);
    };
    const Point origin = labelTextTopLeft(id).value_or(labelRect.origin);
    field->move(static_cast<int>(std::lround(origin.x - InlineEditTextField::padding)),
                static_cast<int>(std::lround(origin.y - InlineEditTextField::padding)));

    overlay_->hiddenLabel = id;
    refreshOverlay();

    field->show();
    field->raise();
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    field->pin(QPointF(origin.x, origin.y));
    field->fitWidth(widest);

    renameField_ = field;
    renameNode_ = id;
    renameMonitor_ = new RenameMonitor(*this, *field);
}

void CanvasView::endLabelRename(bool commit) {
    if (!renameField_ || !renameNode_)
        return;
    // Taken and cleared at once: ending reaches here again (focus leaves the field as it goes).
    InlineEditTextField* field = renameField_.data();
    const NodeID id = *renameNode_;
    renameField_.clear();
    renameNode_.reset();
    delete renameMonitor_;
    renameMonitor_ = nullptr;

    const std::optional<std::string> name = typedName(field->text());
    field->hide();
    field->deleteLater();
    overlay_->hiddenLabel.reset();

    if (commit && name) {
        const Node* frame = editor_.document().find(id);
        if (frame == nullptr || frame->name != *name)
            commands::rename(editor_, id, *name);
    }
    setFocus(Qt::OtherFocusReason);
    refreshOverlay();
}

} // namespace pelto
