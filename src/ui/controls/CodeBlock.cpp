#include "ui/controls/CodeBlock.h"

#include "editor/EditorClock.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/IconButton.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Sym.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>

namespace pelto {

namespace {

QString name(std::string_view symbol) {
    return QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size()));
}

constexpr int buttonSide = 32;
constexpr int buttonPad = 2;

} // namespace

void Copying::copy(const QString& text) {
    // A fresh item holding only the plain text: nothing of a previous owner stays.
    auto* data = new QMimeData;
    data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data);
}

// ---- CodeBlock -------------------------------------------------------------------------------

CodeBlock::CodeBlock(std::optional<QString> title, QString code, std::shared_ptr<EditorClock> clock,
                     QWidget* parent)
    : QWidget(parent), clock_(std::move(clock)), codeText_(std::move(code)), code_(new QTextEdit(this)),
      button_(new IconButton({.symbol = name(Sym::copy), .help = QStringLiteral("Copy"), .size = buttonSide},
                             this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (title) {
        caption_ = new QLabel(this);
        caption_->setTextFormat(Qt::PlainText);
        caption_->setText(*title);
        caption_->setWordWrap(true);
        caption_->setFont(DS::Font::small().font());
        followToken(*caption_, QPalette::WindowText, DS::Color::textSecondary);
    }
    code_->setReadOnly(true);
    code_->setAcceptRichText(false);
    code_->setPlainText(codeText_);
    code_->setFont(DS::Font::code().font());
    code_->setFrameShape(QFrame::NoFrame);
    code_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    code_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    code_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    code_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    code_->document()->setDocumentMargin(0);
    code_->viewport()->setAutoFillBackground(false);
    QPalette p = code_->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    code_->setPalette(p);
    followToken(*code_, QPalette::Text, DS::Color::text);
    IconButton::Options options = button_->options();
    options.action = [this] { copy(); };
    button_->setOptions(std::move(options));
}

CodeBlock::~CodeBlock() = default;

QWidget* CodeBlock::caption() const {
    return caption_;
}

int CodeBlock::captionHeight(int width) const {
    return caption_ ? caption_->heightForWidth(width) : 0;
}

int CodeBlock::codeHeight(int width) const {
    const int textWidth = std::max(1, width - 8 - 4 - (buttonSide + 2 * buttonPad));
    QTextDocument probe;
    probe.setDocumentMargin(0);
    probe.setDefaultFont(DS::Font::code().font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    probe.setDefaultTextOption(option);
    probe.setPlainText(codeText_);
    probe.setTextWidth(textWidth);
    return static_cast<int>(std::ceil(probe.size().height()));
}

int CodeBlock::heightForWidth(int width) const {
    const int caption = caption_ ? captionHeight(width) + 4 : 0;
    const int box = std::max(8 + codeHeight(width) + 8, buttonSide + 2 * buttonPad);
    return caption + box;
}

QSize CodeBlock::sizeHint() const {
    return {320, heightForWidth(320)};
}

QRect CodeBlock::boxRect() const {
    const int top = caption_ ? captionHeight(width()) + 4 : 0;
    return {0, top, width(), height() - top};
}

void CodeBlock::relayout() {
    if (caption_) {
        caption_->setGeometry(0, 0, width(), captionHeight(width()));
    }
    const QRect box = boxRect();
    const int buttonLeft = box.right() + 1 - buttonPad - buttonSide;
    code_->setGeometry(box.left() + 8, box.top() + 8,
                       std::max(0, buttonLeft - buttonPad - 4 - box.left() - 8),
                       std::max(0, box.height() - 16));
    // Top-aligned: the button keeps the top right corner however long the code is.
    button_->move(buttonLeft, box.top() + buttonPad);
}

void CodeBlock::resizeEvent(QResizeEvent*) {
    relayout();
}

void CodeBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, QRectF(boxRect()), DS::Radius::md, tokenColor(DS::Color::field, *this));
}

void CodeBlock::setCopied(bool copied) {
    copied_ = copied;
    IconButton::Options options = button_->options();
    options.symbol = name(copied ? Sym::check : Sym::copy);
    button_->setOptions(std::move(options));
}

void CodeBlock::copy() {
    Copying::copy(codeText_);
    setCopied(true);
    clock_->schedule(Copying::copiedFor, this, [this] { setCopied(false); });
}

// ---- CopyChip --------------------------------------------------------------------------------

CopyChip::CopyChip(QString text, std::shared_ptr<EditorClock> clock, QWidget* parent)
    : ClickArea(parent), clock_(std::move(clock)), text_(std::move(text)) {
    setToolTip(QStringLiteral("Copy this prompt"));
    setFocusPolicy(Qt::NoFocus);
    fit();
}

QString CopyChip::label() const {
    return copied_ ? QString::fromUtf16(copiedText) : text_;
}

QSize CopyChip::sizeHint() const {
    return {16 + 16 + 8 + QFontMetrics(DS::Font::body().font()).horizontalAdvance(label()) + 16, 32};
}

void CopyChip::fit() {
    // As wide as its one line needs: it neither wraps nor truncates against its container.
    setFixedSize(sizeHint());
}

void CopyChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule(rect());
    if (isHovering()) {
        fillRounded(painter, capsule, capsule.height() / 2, tokenColor(DS::Color::fieldHover, *this));
    }
    strokeRoundedInside(painter, capsule, capsule.height() / 2, 1, tokenColor(DS::Color::border, *this));
    paintIconAt(painter, copied_ ? Sym::check : Sym::copy, DS::Icon::md().size(),
                QPointF(16 + 8, height() / 2.0),
                tokenColor(copied_ ? DS::Color::accent : DS::Color::textSecondary, *this));
    painter.setFont(DS::Font::body().font());
    painter.setPen(tokenColor(DS::Color::text, *this));
    painter.drawText(QRectF(16 + 16 + 8, 0, width() - 40 - 16, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label());
}

void CopyChip::clicked() {
    Copying::copy(text_);
    copied_ = true;
    fit();
    update();
    clock_->schedule(Copying::copiedFor, this, [this] {
        copied_ = false;
        fit();
        update();
    });
}

// ---- CompactButton ---------------------------------------------------------------------------

CompactButton::CompactButton(Options options, QWidget* leading, QWidget* parent)
    : ClickArea(parent), options_(std::move(options)), leading_(leading) {
    setFixedHeight(height);
    setFocusPolicy(Qt::NoFocus);
    if (leading_) {
        leading_->setParent(this);
        leading_->setAttribute(Qt::WA_TransparentForMouseEvents);
        leading_->show();
    }
    setOptions(options_);
}

void CompactButton::setOptions(Options options) {
    options_ = std::move(options);
    setFixedWidth(sizeHint().width());
    update();
}

int CompactButton::leadingWidth() const {
    if (leading_) {
        return leading_->sizeHint().width();
    }
    return options_.symbol ? 16 : 0;
}

QSize CompactButton::sizeHint() const {
    const int lead = leadingWidth();
    return {16 + lead + (lead ? 8 : 0) +
                QFontMetrics(DS::Font::bodyMedium().font()).horizontalAdvance(options_.title) + 16,
            height};
}

QColor CompactButton::fillColor() const {
    return tokenColor(isHovering() && options_.isEnabled ? DS::Color::fieldHover : DS::Color::panel, *this);
}

void CompactButton::resizeEvent(QResizeEvent*) {
    if (leading_) {
        const QSize hint = leading_->sizeHint();
        leading_->setGeometry(16, (height - hint.height()) / 2, hint.width(), hint.height());
    }
}

void CompactButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(options_.isEnabled ? 1 : DS::Opacity::disabled);
    fillRounded(painter, QRectF(rect()), DS::Radius::md, fillColor());
    strokeRoundedInside(painter, QRectF(rect()), DS::Radius::md, 1, tokenColor(DS::Color::border, *this));
    const QColor ink = tokenColor(DS::Color::text, *this);
    if (showsIcon()) {
        paintIconAt(painter, options_.symbol->toStdString(), DS::Icon::md().size(),
                    QPointF(16 + 8, height / 2.0), ink);
    }
    const int lead = leadingWidth();
    const int x = 16 + lead + (lead ? 8 : 0);
    painter.setFont(DS::Font::bodyMedium().font());
    painter.setPen(ink);
    painter.drawText(QRect(x, 0, std::max(0, width() - x - 16), height),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, options_.title);
}

bool CompactButton::takesClicks() const {
    return options_.isEnabled;
}

void CompactButton::clicked() {
    if (options_.action) {
        const auto run = options_.action;
        run();
    }
}

} // namespace pelto
