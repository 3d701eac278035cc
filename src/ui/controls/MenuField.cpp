#include "ui/controls/MenuField.h"

#include "ui/controls/ControlPaint.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/MenuPanel.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Sym.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace pelto {

MenuFieldBase::MenuFieldBase(MenuPanel::Session& menus, QWidget* parent) : QWidget(parent), menus_(menus) {
    setFixedHeight(fieldHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void MenuFieldBase::setTitle(const QString& title) {
    if (title_ != title) {
        title_ = title;
        update();
    }
}

void MenuFieldBase::setFieldEnabled(bool enabled) {
    if (enabled_ != enabled) {
        enabled_ = enabled;
        update();
    }
}

void MenuFieldBase::setPlain(bool plain) {
    if (plain_ != plain) {
        plain_ = plain;
        update();
    }
}

QSize MenuFieldBase::sizeHint() const {
    return {8 + QFontMetrics(DS::Font::body().font()).horizontalAdvance(title_) + 4 + 10 + 8, fieldHeight};
}

void MenuFieldBase::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(enabled_ ? 1 : disabledOpacity);
    if (!plain_) {
        fillRounded(painter, QRectF(rect()), DS::Radius::md, tokenColor(DS::Color::field, *this));
    }
    // The chevron keeps the right end; a long title is cut before it.
    const double chevron = AppIcons::side(DS::Icon::xs().size());
    const double chevronX = width() - 8 - chevron;
    paintIconAt(painter, Sym::chevronDown, DS::Icon::xs().size(),
                QPointF(chevronX + chevron / 2, fieldHeight / 2.0),
                tokenColor(DS::Color::textSecondary, *this));
    painter.setFont(DS::Font::body().font());
    painter.setPen(tokenColor(DS::Color::text, *this));
    const QRectF text(8, 0, std::max(0.0, chevronX - 4 - 8), fieldHeight);
    painter.drawText(
        text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        painter.fontMetrics().elidedText(title_, Qt::ElideRight, static_cast<int>(text.width())));
}

void MenuFieldBase::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton && enabled_;
}

void MenuFieldBase::mouseReleaseEvent(QMouseEvent* event) {
    const bool pressed = pressed_;
    pressed_ = false;
    if (pressed && enabled_ && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint())) {
        open();
    }
}

void MenuFieldBase::open() {
    std::vector<std::optional<DarkMenu::Item>> items;
    const std::vector<Row> menuRows = rows();
    const QPointer<MenuFieldBase> self(this);
    for (std::size_t i = 0; i < menuRows.size(); ++i) {
        if (menuRows[i].dividerBefore) {
            items.emplace_back(std::nullopt);
        }
        items.emplace_back(
            DarkMenu::Item{.title = menuRows[i].title, .checked = menuRows[i].checked, .action = [self, i] {
                               if (self) {
                                   self->choose(i);
                               }
                           }});
    }
    menu_ = DarkMenu::menu(items);
    // Separators do not count: the selected option's position among the items is its row.
    QAction* selected = nullptr;
    if (const auto index = selectedIndex()) {
        std::size_t position = 0;
        for (QAction* action : menu_->actions()) {
            if (action->isSeparator()) {
                continue;
            }
            if (position++ == *index) {
                selected = action;
                break;
            }
        }
    }
    DarkMenu::popUp(menus_, *menu_, this, selected);
}

// ---- IconMenu --------------------------------------------------------------------------------

IconMenu::IconMenu(MenuPanel::Session& menus, QString symbol, QString help, Entries entries, QWidget* parent)
    : QWidget(parent), entries(std::move(entries)), menus_(menus),
      button_(new IconButton({.symbol = std::move(symbol), .help = std::move(help), .size = 32}, this)) {
    setFixedSize(32, 32);
    IconButton::Options options = button_->options();
    options.action = [this] { open(); };
    button_->setOptions(std::move(options));
}

void IconMenu::setMenuEnabled(bool enabled) {
    IconButton::Options options = button_->options();
    options.isEnabled = enabled;
    button_->setOptions(std::move(options));
}

void IconMenu::open() {
    menu_ = DarkMenu::menu(entries ? entries() : std::vector<std::optional<DarkMenu::Item>>{});
    DarkMenu::popUpBelow(menus_, *menu_, this, 4);
}

} // namespace pelto
