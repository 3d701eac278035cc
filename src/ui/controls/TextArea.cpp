#include "ui/controls/TextArea.h"

#include "ui/controls/ControlPaint.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextLayout>

#include <algorithm>

namespace pelto {

TextArea::TextArea(QWidget* parent) : QWidget(parent), edit_(new QPlainTextEdit(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(edit_);
    edit_->setFrameShape(QFrame::NoFrame);
    edit_->setFont(DS::Font::body().font());
    edit_->setTabChangesFocus(true);
    edit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit_->document()->setDocumentMargin(0);
    // The box is drawn by this widget; the editor only lays its text over it.
    edit_->viewport()->setAutoFillBackground(false);
    followToken(*edit_, QPalette::Base, DS::Color::field, 0);
    followToken(*edit_, QPalette::Text, DS::Color::text);
    followToken(*edit_, QPalette::PlaceholderText, DS::Color::textTertiary);
    edit_->installEventFilter(this);
    connect(edit_, &QPlainTextEdit::textChanged, this, [this] {
        fitHeight();
        if (!showing_ && onChange) {
            const auto change = onChange;
            change(edit_->toPlainText());
        }
    });
    fitHeight();
}

TextArea::~TextArea() {
    onChange = nullptr;
    onEnd = nullptr;
    onCancel = nullptr;
    edit_->removeEventFilter(this);
}

void TextArea::setText(const QString& text) {
    if (edit_->toPlainText() == text) {
        return;
    }
    showing_ = true;
    edit_->setPlainText(text);
    if (editing_) {
        edit_->moveCursor(QTextCursor::End);
    }
    showing_ = false;
}

QString TextArea::text() const {
    return edit_->toPlainText();
}

void TextArea::setPlaceholder(const QString& placeholder) {
    edit_->setPlaceholderText(placeholder);
}

int TextArea::linesFor(int width) const {
    // Wrapped as the editor wraps its blocks, a little narrower for its caret.
    const double inner = std::max(1, width - 2 * padding - 2);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    int lines = 0;
    for (const QString& paragraph : edit_->toPlainText().split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, edit_->font());
        layout.setTextOption(option);
        layout.beginLayout();
        int count = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(inner);
            ++count;
        }
        layout.endLayout();
        lines += std::max(1, count);
        if (lines > maximumLines) {
            break;
        }
    }
    return std::clamp(lines, minimumLines, maximumLines + 1);
}

int TextArea::heightFor(int width) const {
    const QFontMetrics metrics(edit_->font());
    const int lines = std::min(linesFor(width), maximumLines);
    return lines * metrics.lineSpacing() + 2 * padding + 2;
}

void TextArea::fitHeight() {
    // A scroll bar only past the tallest size: one that came and went would change the wrapping.
    edit_->setVerticalScrollBarPolicy(linesFor(width()) > maximumLines ? Qt::ScrollBarAsNeeded
                                                                       : Qt::ScrollBarAlwaysOff);
    const int h = heightFor(width());
    if (h != height() || minimumHeight() != h) {
        setFixedHeight(h);
    }
}

QSize TextArea::sizeHint() const {
    return {160, heightFor(width() > 0 ? width() : 160)};
}

void TextArea::resizeEvent(QResizeEvent*) {
    edit_->setGeometry(rect().adjusted(padding, padding, -padding, -padding));
    fitHeight();
}

bool TextArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edit_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::FocusIn:
        editing_ = true;
        update();
        return false;
    case QEvent::FocusOut:
        // A context menu takes the focus for a moment; the editing goes on under it.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) {
            return false;
        }
        editing_ = false;
        update();
        if (onEnd) {
            const auto end = onEnd;
            end();
        }
        return false;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            if (onCancel) {
                const auto cancel = onCancel;
                cancel();
            }
            if (QWidget* w = window()) {
                w->setFocus(Qt::OtherFocusReason);
            }
            if (edit_->hasFocus()) {
                edit_->clearFocus();
            }
            return true;
        }
        return false;
    default:
        return false;
    }
}

void TextArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(palette());
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), DS::Radius::md, DS::Radius::md);
    painter.fillPath(box, DS::Color::field.resolve(appearance));
    if (editing_) {
        QPainterPath ring;
        ring.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), DS::Radius::md - 0.5,
                            DS::Radius::md - 0.5);
        painter.setPen(QPen(DS::Color::accent.resolve(appearance), 1));
        painter.drawPath(ring);
    }
}

} // namespace pelto
