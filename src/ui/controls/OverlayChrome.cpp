#include "ui/controls/OverlayChrome.h"

#include "ui/controls/ControlPaint.h"

#include "ui/controls/FormTextField.h"
#include "ui/controls/MenuPanel.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Sym.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

namespace pelto {

namespace {

Appearance appearanceOfWidget(const QWidget& widget) {
    return appearanceOf(widget.palette());
}

QColor token(const DSColor& color, const QWidget& widget) {
    return color.resolve(appearanceOfWidget(widget));
}

/// Sets the text roles of `widget`'s palette to the text token of its appearance, when they differ
/// (so a palette change it causes itself ends there).
void setTextColour(QWidget& widget, std::initializer_list<QPalette::ColorRole> roles) {
    QPalette p = widget.palette();
    const QColor text = DS::Color::text.resolve(appearanceOf(p));
    bool changed = false;
    for (const QPalette::ColorRole role : roles) {
        if (p.color(role) != text) {
            p.setColor(role, text);
            changed = true;
        }
    }
    if (changed) {
        widget.setPalette(p);
    }
}

/// A 1-point rule along the bottom of `rect` in the border colour.
void drawRule(QPainter& painter, const QWidget& widget, int y) {
    painter.fillRect(QRect(0, y, widget.width(), 1), token(DS::Color::border, widget));
}

} // namespace

// ---- OverlayChrome -----------------------------------------------------------------------------

OverlayChrome::OverlayChrome(std::unique_ptr<QWidget> content, int width, QWidget* parent)
    : QWidget(parent), content_(content.get()) {
    if (width > 0) {
        setFixedWidth(width);
    }
    setFont(DS::Font::body().font());
    setTextColour(*this, {QPalette::WindowText, QPalette::Text});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content.release(), 0, Qt::AlignTop);
    layout->addStretch(1); // the content keeps its own height at the top
}

bool OverlayChrome::closeOverlay(const QWidget* inside) {
    for (const QWidget* w = inside; w != nullptr; w = w->parentWidget()) {
        if (const auto* chrome = dynamic_cast<const OverlayChrome*>(w); chrome != nullptr && chrome->close) {
            const std::function<void()> close = chrome->close; // closing may replace the content
            close();
            return true;
        }
    }
    return false;
}

void OverlayChrome::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        setTextColour(*this, {QPalette::WindowText, QPalette::Text});
    }
}

void OverlayChrome::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), token(DS::Color::panel, *this));
}

// ---- OverlayCard -------------------------------------------------------------------------------

OverlayCard::OverlayCard(int width, std::unique_ptr<QWidget> content, QWidget* parent)
    : QWidget(parent), chrome_(new OverlayChrome(std::move(content), width - 2, this)) {
    auto* layout = new QVBoxLayout(this);
    // The border takes one point inside the card; the shadow's room lies around it.
    layout->setContentsMargins(shadowMargin + 1, shadowMargin + 1, shadowMargin + 1, shadowMargin + 1);
    layout->addWidget(chrome_);
    chrome_->setAttribute(Qt::WA_TranslucentBackground);
}

OverlayCard::~OverlayCard() = default;

void OverlayCard::setVisible(bool visible) {
    focus_.beforeVisible(visible);
    QWidget::setVisible(visible);
    focus_.afterVisible(visible);
}

void OverlayCard::mousePressEvent(QMouseEvent* event) {
    // On the card, the press is the card's: on to the window behind it would close it (a press on the
    // canvas closes a comment thread's card) or act there.
    event->setAccepted(cardRect().contains(event->position().toPoint()));
}

void OverlayCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && chrome_->close) {
        const std::function<void()> close = chrome_->close; // a copy: closing may replace the hook
        close();
    }
    // No control inside took the key: it ends here rather than going on to the window behind.
    event->accept();
}

QRect OverlayCard::cardRect() const {
    return rect().adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

void OverlayCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(cardRect());
    paintCardShadow(painter, QRectF(rect()), card, radius, DS::Shadow::overlay);
    QPainterPath shape;
    shape.addRoundedRect(card, radius, radius);
    const Appearance appearance = appearanceOfWidget(*this);
    painter.fillPath(shape, DS::Color::panel.resolve(appearance));
    QPainterPath border;
    border.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.setPen(QPen(DS::Color::outline.resolve(appearance), 1));
    painter.drawPath(border);
}

// ---- PlainIconButton ---------------------------------------------------------------------------

PlainIconButton::PlainIconButton(QString name, double iconSize, int side, QString help, QWidget* parent)
    : QAbstractButton(parent), name_(std::move(name)), iconSize_(iconSize), side_(side) {
    setFixedSize(side, side);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    // A help text shows as written: one that Qt would take for markup is converted to show literally.
    setToolTip(Qt::mightBeRichText(help) ? Qt::convertFromPlainText(help, Qt::WhiteSpaceNormal) : help);
}

void PlainIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = AppIcons::side(iconSize_);
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    const DSColor& color = tertiary_ ? DS::Color::textTertiary : DS::Color::textSecondary;
    AppIcons::paint(painter, name_.toStdString(), box, token(color, *this));
}

// ---- OverlayTitle ------------------------------------------------------------------------------

OverlayTitle::OverlayTitle(const QString& text, QWidget* parent) : QWidget(parent), label_(new QLabel(this)) {
    label_->setTextFormat(Qt::PlainText);
    label_->setText(text);
    label_->setFont(DS::Font::title().font());
    label_->setWordWrap(false);
    setTextColour(*this, {QPalette::WindowText});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void OverlayTitle::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        setTextColour(*this, {QPalette::WindowText});
    }
}

QString OverlayTitle::text() const {
    return label_->text();
}

// ---- OverlaySticky -----------------------------------------------------------------------------

namespace {

/// Follows the scroll area around its widget and keeps the widget at the viewport's top. The layout
/// that owns the widget places it at its natural spot; every such placement is taken as the new
/// natural spot and the shift is applied again on top of it.
class Sticky final : public QObject {
public:
    explicit Sticky(QWidget& widget) : QObject(&widget), widget_(widget) {
        setObjectName(QStringLiteral("overlaySticky"));
        widget.installEventFilter(this);
        widget.setAutoFillBackground(false);
        attach();
    }

    [[nodiscard]] int shift() const { return shift_; }

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Move:
            if (!applying_) {
                natural_ = widget_.pos();
                apply();
            }
            break;
        case QEvent::Show:
        case QEvent::ParentChange:
            attach();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void attach() {
        QAbstractScrollArea* area = nullptr;
        for (QWidget* w = widget_.parentWidget(); w != nullptr; w = w->parentWidget()) {
            if (auto* a = dynamic_cast<QAbstractScrollArea*>(w)) {
                area = a;
                break;
            }
        }
        if (area == area_) {
            return;
        }
        QObject::disconnect(connection_);
        area_ = area;
        if (area_ != nullptr) {
            connection_ =
                connect(area_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { apply(); });
        }
        natural_ = widget_.pos() - QPoint(0, shift_);
        apply();
    }

    void apply() {
        int s = 0;
        if (area_ != nullptr && widget_.parentWidget() != nullptr) {
            // The natural top in the viewport: above 0 means the list scrolled over it.
            const int top = widget_.parentWidget()->mapTo(area_->viewport(), natural_).y();
            s = std::max(0, -top);
        }
        if (std::abs(s - shift_) > 0.25) {
            shift_ = s;
        }
        const QPoint target = natural_ + QPoint(0, shift_);
        if (widget_.pos() != target) {
            applying_ = true;
            widget_.move(target);
            applying_ = false;
        }
        if (shift_ > 0) {
            widget_.raise();
        }
    }

    QWidget& widget_;
    QAbstractScrollArea* area_ = nullptr;
    QMetaObject::Connection connection_;
    QPoint natural_;
    int shift_ = 0;
    bool applying_ = false;
};

Sticky* stickyOf(const QWidget& widget) {
    for (QObject* child : widget.children()) {
        if (auto* s = dynamic_cast<Sticky*>(child)) {
            return s;
        }
    }
    return nullptr;
}

} // namespace

void OverlaySticky::apply(QWidget& widget) {
    if (stickyOf(widget) == nullptr) {
        new Sticky(widget);
    }
}

int OverlaySticky::shift(const QWidget& widget) {
    const Sticky* s = stickyOf(widget);
    return s != nullptr ? s->shift() : 0;
}

// ---- OverlayHeader -----------------------------------------------------------------------------

OverlayHeader::OverlayHeader(std::unique_ptr<QWidget> leading, std::unique_ptr<QWidget> actions,
                             QWidget* parent)
    : QWidget(parent), close_(new PlainIconButton(
                           QString::fromUtf8(Sym::close.data(), static_cast<qsizetype>(Sym::close.size())),
                           DS::Icon::md().size(), closeSize, QStringLiteral("Close"), this)) {
    setFixedHeight(rowHeight + 1); // the row and its rule
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(leadingPadding, 0, trailingPadding, 1);
    row->setSpacing(0);
    if (leading) {
        row->addWidget(leading.release(), 0, Qt::AlignVCenter);
    }
    row->addSpacing(8);
    row->addStretch(1);
    if (actions) {
        row->addWidget(actions.release(), 0, Qt::AlignVCenter);
    }
    row->addWidget(close_, 0, Qt::AlignVCenter);
    // Outside an overlay there is nothing to close: the button does nothing.
    connect(close_, &QAbstractButton::clicked, this, [this] { OverlayChrome::closeOverlay(this); });
    OverlaySticky::apply(*this);
}

OverlayHeader::OverlayHeader(const QString& title, std::unique_ptr<QWidget> actions, QWidget* parent)
    : OverlayHeader(std::make_unique<OverlayTitle>(title), std::move(actions), parent) {}

void OverlayHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Rows scrolling beneath a pinned header stay hidden.
    painter.fillRect(rect(), token(DS::Color::panel, *this));
    drawRule(painter, *this, rowHeight);
}

// ---- OverlayTabs -------------------------------------------------------------------------------

OverlayTabs::OverlayTabs(std::vector<std::pair<int, QString>> tabs, int selection, QWidget* parent)
    : QWidget(parent), tabs_(std::move(tabs)), selection_(selection) {
    setFont(DS::Font::bodyStrong().font());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OverlayTabs::setSelection(int selection) {
    if (selection_ != selection) {
        selection_ = selection;
        update();
    }
}

QRect OverlayTabs::tabRect(std::size_t index) const {
    const QFontMetrics metrics(font());
    int x = 0;
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        const int w = metrics.horizontalAdvance(tabs_[i].second) + 2 * tabPadding;
        if (i == index) {
            return {x, (height() - tabHeight) / 2, w, tabHeight};
        }
        x += w + spacing;
    }
    return {};
}

QSize OverlayTabs::sizeHint() const {
    if (tabs_.empty()) {
        return {0, tabHeight};
    }
    return {tabRect(tabs_.size() - 1).right() + 1, tabHeight};
}

std::optional<int> OverlayTabs::tabAt(QPoint point) const {
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        if (tabRect(i).contains(point)) {
            return tabs_[i].first;
        }
    }
    return std::nullopt;
}

void OverlayTabs::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton ? tabAt(event->position().toPoint()) : std::nullopt;
    if (!pressed_) {
        event->ignore();
    }
}

void OverlayTabs::mouseReleaseEvent(QMouseEvent* event) {
    const std::optional<int> pressed = std::exchange(pressed_, std::nullopt);
    // A plain button: it acts when released over the tab it was pressed on.
    if (pressed && event->button() == Qt::LeftButton && tabAt(event->position().toPoint()) == pressed &&
        onSelect) {
        onSelect(*pressed);
    }
}

void OverlayTabs::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOfWidget(*this);
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        const QRect r = tabRect(i);
        const bool selected = tabs_[i].first == selection_;
        if (selected) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(r), DS::Radius::md, DS::Radius::md);
            painter.fillPath(shape, DS::Color::field.resolve(appearance));
        }
        painter.setPen((selected ? DS::Color::text : DS::Color::textSecondary).resolve(appearance));
        painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, tabs_[i].second);
    }
}

// ---- OverlaySearchRow --------------------------------------------------------------------------

OverlaySearchRow::OverlaySearchRow(const QString& placeholder, bool autofocus, QWidget* parent)
    : QWidget(parent), field_(new FormTextField(this)),
      clear_(
          new PlainIconButton(QString::fromUtf8(Sym::clear.data(), static_cast<qsizetype>(Sym::clear.size())),
                              DS::Icon::md().size(), 20, QStringLiteral("Clear search"), this)) {
    setFixedHeight(rowHeight + 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    field_->setPlaceholderText(placeholder);
    field_->setFont(DS::Font::body().font());
    field_->setAutofocus(autofocus);
    field_->onChange = [this](const QString& text) { changed(text); };
    field_->onSubmit = [this] {
        if (onSubmit) {
            onSubmit();
        }
    };
    field_->onMove = [this](int step) {
        if (onMove) {
            onMove(step);
        }
    };
    // Esc is left to the overlay manager, which closes the overlay.
    clear_->setTertiary(true);
    clear_->hide();
    connect(clear_, &QAbstractButton::clicked, this, [this] {
        field_->setBoundText(QString());
        changed(QString());
    });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding, 0, padding, 1);
    row->setSpacing(8);
    auto* icon =
        new PlainIconButton(QString::fromUtf8(Sym::search.data(), static_cast<qsizetype>(Sym::search.size())),
                            DS::Icon::md().size(), 20, QString(), this);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(field_, 1, Qt::AlignVCenter);
    row->addWidget(clear_, 0, Qt::AlignVCenter);
}

void OverlaySearchRow::setText(const QString& text) {
    text_ = text;
    field_->setBoundText(text);
    clear_->setVisible(!text.isEmpty());
}

void OverlaySearchRow::changed(const QString& text) {
    text_ = text;
    clear_->setVisible(!text.isEmpty());
    if (onChange) {
        onChange(text);
    }
}

void OverlaySearchRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawRule(painter, *this, rowHeight);
}

// ---- DarkContextMenuArea -----------------------------------------------------------------------

DarkContextMenuArea::DarkContextMenuArea(MenuPanel::Session& menus, QWidget& view, Entries entries_)
    : QObject(&view), entries(std::move(entries_)), menus_(menus), view_(view) {
    view.installEventFilter(this);
}

DarkContextMenuArea::~DarkContextMenuArea() = default;

void DarkContextMenuArea::cover(QWidget& part) {
    part.installEventFilter(this);
}

bool DarkContextMenuArea::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) {
        return false;
    }
    auto* pressed = static_cast<QWidget*>(watched);
    if (pressed != &view_ && !view_.isAncestorOf(pressed)) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const bool menuClick = mouse->button() == Qt::RightButton ||
                           (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::MetaModifier));
    if (!menuClick) {
        return false; // plain presses reach the view
    }
    const std::vector<std::optional<DarkMenu::Item>> items =
        entries ? entries() : std::vector<std::optional<DarkMenu::Item>>{};
    if (!items.empty()) {
        std::unique_ptr<QMenu> menu = DarkMenu::menu(items);
        const QPoint at = pressed->mapTo(&view_, mouse->position().toPoint());
        menus_.popUp(*menu, nullptr, at, &view_, std::max(0, menu->minimumWidth()));
        // The menu shown before (now closed by the new one) goes only now.
        menu_ = std::move(menu);
    }
    return true;
}

} // namespace pelto
