#include "ui/comments/CommentField.h"

#include "ui/controls/ControlPaint.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>

namespace pelto {

namespace {

bool isEnter(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

} // namespace

CommentField::CommentField(QWidget* parent) : QPlainTextEdit(parent) {
    setFont(DS::Font::body().font());
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    followToken(*this, QPalette::Text, DS::Color::text);
    followToken(*this, QPalette::PlaceholderText, DS::Color::textTertiary);
    connect(document(), &QTextDocument::contentsChanged, this, &CommentField::fitHeight);
    fitHeight();
}

QSize CommentField::sizeHint() const {
    const QFontMetricsF metrics(font());
    int lines = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() != nullptr ? b.layout()->lineCount() : 1);
    lines = std::clamp(lines, 1, maximumLines);
    return {160, static_cast<int>(std::ceil(lines * metrics.lineSpacing())) + 2};
}

void CommentField::fitHeight() {
    const int height = sizeHint().height();
    if (height != this->height()) {
        setFixedHeight(height);
        updateGeometry();
    }
}

bool CommentField::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Typed letters are text here, not the window's single-key tools; Enter and Escape are ours.
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool command = key->modifiers().testAnyFlags(Qt::ControlModifier | Qt::MetaModifier);
        if (key->key() == Qt::Key_Escape || isEnter(*key) || (!command && !key->text().isEmpty())) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::Resize)
        fitHeight();
    return QPlainTextEdit::event(event);
}

void CommentField::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    const auto suggestion = [&](int step) { return onSuggestionKey && onSuggestionKey(step); };
    switch (event->key()) {
    case Qt::Key_Escape:
        if (onCancel)
            onCancel();
        return;
    case Qt::Key_Up:
        if (suggestion(-1))
            return;
        break;
    case Qt::Key_Down:
        if (suggestion(1))
            return;
        break;
    case Qt::Key_Tab:
        if (suggestion(0))
            return;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (shift) {
            insertPlainText(QStringLiteral("\n"));
            return;
        }
        if (suggestion(0))
            return;
        if (onSubmit)
            onSubmit(); // may delete this field: nothing after
        return;
    default:
        break;
    }
    QPlainTextEdit::keyPressEvent(event);
}

} // namespace pelto
