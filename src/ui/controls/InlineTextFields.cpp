#include "ui/controls/InlineTextFields.h"

#include "ui/controls/ControlPaint.h"
#include "ui/controls/TextFieldCell.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

#include <cmath>
#include <map>

namespace pelto {

namespace {

// QLineEdit keeps this much room between its text area and the text, at the sides and at the top.
constexpr int lineEditHorizontalMargin = 2;
constexpr int lineEditVerticalMargin = 1;

double lineHeight(const QFont& font) {
    const QFontMetricsF metrics(font);
    return metrics.ascent() + metrics.descent() + metrics.leading();
}

void configure(InlineEditTextField& field, const QString& text, const QFont& font) {
    TextKitFieldCell::apply(field, InlineEditTextField::padding);
    field.setFrame(false);
    field.setFont(font);
    field.setText(text);
    // The text keeps its place under the top edge whatever the height, as the drawn text it covers.
    field.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette palette = field.palette();
    palette.setColor(QPalette::Base, Qt::transparent); // the background is painted with the border
    field.setPalette(palette);
    followToken(field, QPalette::Text, DS::Color::text);
}

} // namespace

InlineEditTextField::InlineEditTextField(Measuring, const QString& text, const QFont& font) {
    configure(*this, text, font);
}

InlineEditTextField::InlineEditTextField(const QString& text, const QFont& font, QWidget* parent)
    : QLineEdit(parent) {
    configure(*this, text, font);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& current) {
        if (onTextChange) {
            onTextChange(current);
        }
    });
    const double line = std::ceil(lineHeight(font));
    resize(static_cast<int>(textWidth(text, font)) + 8,
           static_cast<int>(std::lround(line + 2 * textTop(font))));
}

double InlineEditTextField::textWidth(const QString& text, const QFont& font) {
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

double InlineEditTextField::textTop(const QFont& font) {
    // Fields of one size share the value; the cache lives as long as the process.
    static std::map<double, double> cache;
    const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    if (const auto found = cache.find(size); found != cache.end()) {
        return found->second;
    }
    InlineEditTextField measuring(Measuring{}, QStringLiteral("Mg"), font);
    measuring.setGeometry(0, 0, 200, 40);
    const double top = measuring.textTopLeft().y();
    cache.emplace(size, top);
    return top;
}

QPointF InlineEditTextField::textTopLeft() const {
    // The line edit lays its text out inside the style's contents rectangle less the text margins,
    // inset by its own margins; a top-aligned line starts right under them and has its baseline one
    // whole-pixel ascent lower. Drawn text puts its baseline the exact ascent under its top.
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents =
        style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
    const double roundedAscent = QFontMetrics(font()).ascent();
    return {static_cast<double>(contents.x() + lineEditHorizontalMargin),
            contents.y() + lineEditVerticalMargin + roundedAscent - QFontMetricsF(font()).ascent()};
}

void InlineEditTextField::pin(QPointF target) {
    QWidget* parent = parentWidget();
    if (parent != nullptr && hasFocus()) {
        const QPointF p = QPointF(pos()) + textTopLeft();
        move(static_cast<int>(std::lround(target.x() - p.x() + x())),
             static_cast<int>(std::lround(target.y() - p.y() + y())));
        textInset_ = target.x() - x();
    } else if (lastTarget_) {
        const QPointF shift = target - *lastTarget_;
        move(pos() + shift.toPoint());
    }
    lastTarget_ = target;
}

double InlineEditTextField::fittingWidth(double maximum) const {
    double width = 0;
    if (hasFocus()) {
        // The text area's larger side margin on both sides, and a pixel for the caret.
        const QPointF start = textTopLeft();
        const double right = textMargins().right() + lineEditHorizontalMargin;
        const double margin = std::max(start.x(), right);
        width = std::ceil(QFontMetricsF(font()).horizontalAdvance(text()) + 2 * margin + 1);
    } else {
        width = 2 * textInset_ + textWidth(text(), font());
    }
    return std::min(width, maximum);
}

void InlineEditTextField::fitWidth(double maximum) {
    resize(static_cast<int>(fittingWidth(maximum)), height());
    scrollTextToStart();
    // A second pass once the line edit has settled on the new width.
    QTimer::singleShot(0, this, [this, maximum] {
        if (hasFocus()) {
            resize(static_cast<int>(fittingWidth(maximum)), height());
            scrollTextToStart();
        }
    });
}

void InlineEditTextField::scrollTextToStart() {
    // A line edit puts a text that fits back at its start when it next lays out; a repaint is that.
    update();
}

void InlineEditTextField::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance appearance = appearanceOf(palette());
        painter.setPen(QPen(DS::Color::accent.resolve(appearance), 1));
        painter.setBrush(DS::Color::panel.resolve(appearance));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    QLineEdit::paintEvent(event);
}

InlineRenameField::InlineRenameField(const QString& text, const QFont& font, Qt::Alignment alignment,
                                     QWidget* parent)
    : QLineEdit(text, parent) {
    TextKitFieldCell::apply(*this, 0);
    setFrame(false);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    setFont(font);
    setAlignment(alignment);
    // Focus and the outside-click watch wait for the next turn, when the list has placed the field.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible() || done_) {
            return;
        }
        setFocus(Qt::OtherFocusReason);
        selectAll();
        if (!watching_) {
            qApp->installEventFilter(this);
            watching_ = true;
        }
    });
}

InlineRenameField::~InlineRenameField() {
    stopWatching();
}

void InlineRenameField::stopWatching() {
    if (watching_) {
        qApp->removeEventFilter(this);
        watching_ = false;
    }
}

void InlineRenameField::end(std::optional<QString> value, bool giveFocusToWindow) {
    if (done_) {
        return;
    }
    done_ = true;
    stopWatching();
    // Focus moves before the report: the focus loss it causes then finds the rename ended, and the
    // caller may schedule the field's removal from `onEnd`.
    if (giveFocusToWindow) {
        if (QWidget* w = window(); w != this) {
            w->setFocus(Qt::OtherFocusReason);
        }
        if (hasFocus()) {
            clearFocus();
        }
    }
    if (const auto report = onEnd) {
        report(std::move(value));
    }
}

void InlineRenameField::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        end(text(), true);
        return;
    case Qt::Key_Escape:
        event->accept();
        end(std::nullopt, true);
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void InlineRenameField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Another window becoming active or the field's own context menu leave the field the focus
    // widget of its window: the rename goes on.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
        return;
    }
    end(text(), false);
}

bool InlineRenameField::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress || done_ || !watched->isWidgetType()) {
        return false;
    }
    auto* target = static_cast<QWidget*>(watched);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const bool inField =
        target->window() == window() && rect().contains(mapFromGlobal(mouse->globalPosition()).toPoint());
    if (!inField) {
        end(text(), true);
    }
    return false; // the click always reaches its target
}

} // namespace pelto
