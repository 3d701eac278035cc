#include "ui/controls/Cards.h"

#include "ui/controls/AvatarImage.h"
#include "ui/controls/CodeBlock.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/InspectorSection.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/DisplayName.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace pelto {

namespace {

/// The height of `text` wrapped in `width` in `font`; 0 for no text.
int wrappedHeight(const QString& text, const QFont& font, int width) {
    if (text.isEmpty()) {
        return 0;
    }
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, text)
        .height();
}

QLabel* plainLabel(const QString& text, const DSFont& font, const DSColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font.font());
    label->setWordWrap(true);
    followToken(*label, QPalette::WindowText, color);
    return label;
}

/// One line of text, cut at the end when short of room; its ideal width is the whole text. A name
/// someone chose is shown as names from elsewhere are (`DisplayName`), isolated from what is around it.
class OneLine final : public QWidget {
public:
    enum class Kind { text, name };

    OneLine(QString text, const DSFont& font, const DSColor& color, QWidget* parent,
            Qt::TextElideMode elide = Qt::ElideRight, Kind kind = Kind::text)
        : QWidget(parent), text_(std::move(text)), font_(font), color_(color), elide_(elide), kind_(kind) {}
    [[nodiscard]] QSize sizeHint() const override {
        const QFontMetrics metrics(font_.font());
        return {metrics.horizontalAdvance(kind_ == Kind::name ? DisplayName::shown(text_) : text_),
                metrics.height()};
    }
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }
    [[nodiscard]] QString shown() const {
        const QFontMetrics metrics(font_.font());
        return kind_ == Kind::name ? DisplayName::elided(text_, metrics, elide_, width())
                                   : metrics.elidedText(text_, elide_, width());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font_.font());
        painter.setPen(tokenColor(color_, *this));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown());
    }

private:
    QString text_;
    const DSFont& font_;
    DSColor color_;
    Qt::TextElideMode elide_;
    Kind kind_;
};

} // namespace

// ---- ChoiceCard ------------------------------------------------------------------------------

ChoiceCard::ChoiceCard(Options options, QWidget* parent) : ClickArea(parent), options_(std::move(options)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFocusPolicy(Qt::NoFocus);
}

void ChoiceCard::setOptions(Options options) {
    options_ = std::move(options);
    updateGeometry();
    update();
}

int ChoiceCard::heightForWidth(int width) const {
    const int inner = std::max(1, width - 2 * padding);
    int h = QFontMetrics(DS::Font::bodyStrong().font()).height() + 4 +
            wrappedHeight(options_.detail, DS::Font::body().font(), inner);
    if (options_.note) {
        h += 4 + wrappedHeight(*options_.note, DS::Font::small().font(), inner);
    }
    return h + 2 * padding;
}

QSize ChoiceCard::sizeHint() const {
    return {280, heightForWidth(280)};
}

QColor ChoiceCard::fillColor() const {
    if (options_.selected) {
        return tokenColor(DS::Color::selection, *this);
    }
    if (isHovering() && options_.enabled) {
        return tokenColor(DS::Color::field, *this);
    }
    return Qt::transparent;
}

QColor ChoiceCard::borderColor() const {
    return tokenColor(options_.selected ? DS::Color::accent : DS::Color::border, *this);
}

void ChoiceCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, QRectF(rect()), DS::Radius::md, fillColor());
    strokeRoundedInside(painter, QRectF(rect()), DS::Radius::md, 1, borderColor());
    const int inner = std::max(1, width() - 2 * padding);
    int y = padding;
    painter.setOpacity(textOpacity());
    painter.setFont(DS::Font::bodyStrong().font());
    painter.setPen(tokenColor(DS::Color::text, *this));
    const int titleHeight = painter.fontMetrics().height();
    painter.drawText(QRect(padding, y, inner, titleHeight), Qt::AlignLeft | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(options_.title, Qt::ElideRight, inner));
    y += titleHeight + 4;
    painter.setFont(DS::Font::body().font());
    painter.setPen(tokenColor(DS::Color::textSecondary, *this));
    const int detailHeight = wrappedHeight(options_.detail, DS::Font::body().font(), inner);
    painter.drawText(QRect(padding, y, inner, detailHeight), Qt::AlignLeft | Qt::TextWordWrap,
                     options_.detail);
    y += detailHeight;
    if (options_.note) {
        painter.setOpacity(1); // the note is never dimmed
        painter.setFont(DS::Font::small().font());
        painter.setPen(tokenColor(DS::Color::text, *this));
        y += 4;
        painter.drawText(
            QRect(padding, y, inner, wrappedHeight(*options_.note, DS::Font::small().font(), inner)),
            Qt::AlignLeft | Qt::TextWordWrap, *options_.note);
    }
}

bool ChoiceCard::takesClicks() const {
    return options_.enabled;
}

void ChoiceCard::clicked() {
    if (options_.action) {
        const auto run = options_.action; // the action may rebuild this card
        run();
    }
}

// ---- NoticeCard ------------------------------------------------------------------------------

NoticeCard::NoticeCard(HomeNotice notice, QWidget* parent)
    : QWidget(parent), notice_(std::move(notice)), text_(new QWidget(this)) {
    auto* column = new QVBoxLayout(text_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(plainLabel(notice_.title, DS::Font::bodyStrong(), DS::Color::text, text_));
    column->addWidget(plainLabel(notice_.detail, DS::Font::body(), DS::Color::textSecondary, text_));
    text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    dismiss_ = new CompactButton({.title = notice_.dismissTitle,
                                  .action =
                                      [this] {
                                          if (notice_.onDismiss) {
                                              notice_.onDismiss();
                                          }
                                      }},
                                 nullptr, this);
    action_ = new PrimaryButton(notice_.actionTitle, true, [this] {
        if (notice_.onAction) {
            notice_.onAction();
        }
    });
    action_->setFixedWidth(action_->sizeHint().width()); // kept at its ideal size
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    row->addWidget(text_, 1, Qt::AlignVCenter);
    row->addWidget(dismiss_, 0, Qt::AlignVCenter);
    row->addWidget(action_, 0, Qt::AlignVCenter);
}

void NoticeCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, QRectF(rect()), DS::Radius::md, tokenColor(DS::Color::field, *this));
    strokeRoundedInside(painter, QRectF(rect()), DS::Radius::md, 1, tokenColor(DS::Color::border, *this));
}

// ---- PersonRow -------------------------------------------------------------------------------

PersonRow::PersonRow(Person person, QWidget* trailing, QWidget* parent) : QWidget(parent) {
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const bool coloured = person.color.has_value();
    avatar_ = new AvatarImage(person.initial, person.photo, person.color.value_or(DS::Color::field),
                              coloured ? DS::Color::textOnAccent : DS::Color::text, 24,
                              DS::Font::bodyMedium(), this);
    auto* name = new OneLine(person.name, DS::Font::body(), DS::Color::text, this, Qt::ElideRight,
                             OneLine::Kind::name);
    // The name gives way first: it may shrink to nothing and is cut at the end.
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    name->setToolTip(plainToolTip(person.nameHelp.value_or(DisplayName::shown(person.name))));
    // Drawn, not a label: assistive tools (and tests) read the texts here.
    name->setAccessibleName(person.name);
    name_ = name;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(avatar_, 0, Qt::AlignVCenter);
    if (person.identity && !person.identity->isEmpty() && *person.identity != person.name) {
        // Under the name, with the whole width of the name: a card's row has no room for both side
        // by side, and neither may push the other out. Cut in the middle, an address keeps its
        // domain.
        auto* identity = new OneLine(*person.identity, DS::Font::small(), DS::Color::textSecondary, this,
                                     Qt::ElideMiddle, OneLine::Kind::name);
        identity->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        identity->setToolTip(plainToolTip(DisplayName::shown(*person.identity)));
        identity->setAccessibleName(*person.identity);
        identity_ = identity;
        auto* lines = new QVBoxLayout;
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(0);
        lines->addWidget(name_);
        lines->addWidget(identity_);
        row->addLayout(lines, 1);
    } else {
        row->addWidget(name_, 1, Qt::AlignVCenter);
    }
    if (person.note) {
        auto* note = new OneLine(*person.note, DS::Font::body(), DS::Color::textSecondary, this);
        note->setMinimumWidth(note->sizeHint().width());
        note->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        note->setToolTip(plainToolTip(person.noteHelp.value_or(*person.note)));
        note->setAccessibleName(*person.note);
        note_ = note;
        row->addWidget(note_, 0, Qt::AlignVCenter);
    }
    row->addStretch(0);
    if (trailing) {
        trailing->setParent(this);
        trailing->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

// ---- OverlayTag ------------------------------------------------------------------------------

OverlayTag::OverlayTag(QString title, std::optional<QString> symbol, std::optional<QString> help,
                       QWidget* parent)
    : QWidget(parent), title_(std::move(title)), symbol_(std::move(symbol)) {
    setToolTip(plainToolTip(help.value_or(title_)));
    setFixedSize(sizeHint());
}

QColor OverlayTag::fillColor() {
    // The platform's thinnest dark material: a dark, mostly see-through veil.
    return {26, 26, 26, 150};
}

QColor OverlayTag::textColor() {
    return DS::Color::text.dark();
}

QSize OverlayTag::sizeFor(const QString& title, const std::optional<QString>& symbol) {
    const int text = QFontMetrics(DS::Font::small().font()).horizontalAdvance(title);
    const int icon = symbol ? 4 + static_cast<int>(AppIcons::side(DS::Icon::xs().size())) : 0;
    return {8 + text + icon + 8, height};
}

void OverlayTag::paint(QPainter& painter, QPointF topLeft, const QString& title,
                       const std::optional<QString>& symbol) {
    painter.save();
    painter.translate(topLeft);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSize size = sizeFor(title, symbol);
    fillRounded(painter, QRectF(QPointF(0, 0), QSizeF(size)), height / 2.0, fillColor());
    painter.setFont(DS::Font::small().font());
    painter.setPen(textColor());
    const int text = painter.fontMetrics().horizontalAdvance(title);
    painter.drawText(QRect(8, 0, text, height), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    if (symbol) {
        const double side = AppIcons::side(DS::Icon::xs().size());
        paintIconAt(painter, symbol->toStdString(), DS::Icon::xs().size(),
                    QPointF(8 + text + 4 + side / 2, height / 2.0), textColor());
    }
    painter.restore();
}

QSize OverlayTag::sizeHint() const {
    return sizeFor(title_, symbol_);
}

void OverlayTag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QPointF(0, 0), title_, symbol_);
}

} // namespace pelto
