#include "ui/controls/TextArea.h"

#include "ui/controls/ControlPaint.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>

#include <algorithm>
#include <climits>

namespace pelto {

TextArea::TextArea(QWidget* parent) : QWidget(parent), edit_(new QPlainTextEdit(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(edit_);
    edit_->setFrameShape(QFrame::NoFrame);
    edit_->setFont(DS::Font::body().font());
    edit_->setTabChangesFocus(true);
    edit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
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

int TextArea::heightFor(int width) const {
    const QFontMetrics metrics(edit_->font());
    const int inner = std::max(1, width - 2 * padding);
    // A trailing line break opens a line of its own, which the measure would not count.
    QString text = edit_->toPlainText();
    if (text.isEmpty() || text.endsWith(QLatin1Char('\n'))) {
        text += QLatin1Char(' ');
    }
    const int textHeight =
        metrics.boundingRect(QRect(0, 0, inner, INT_MAX), Qt::TextWordWrap | Qt::TextWrapAnywhere, text).height();
    const int lines = std::clamp((textHeight + metrics.lineSpacing() - 1) / metrics.lineSpacing(),
                                 minimumLines, maximumLines);
    return lines * metrics.lineSpacing() + 2 * padding;
}

void TextArea::fitHeight() {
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
