#include "app/prototype/PlayerChrome.h"

#include "ui/controls/MenuPanel.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Sym.h"

#include <QCursor>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace pelto {

StripButton::StripButton(std::string_view symbol, const QString& help, bool dark, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), dark_(dark) {
    setToolTip(help);
    setFixedSize(24, 24);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
}

void StripButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void StripButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void StripButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, 24, 24);
    if (hover_ && isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark_ ? DS::Color::menuBorder.dark() : DS::Color::fieldHover.light());
        painter.drawRoundedRect(square, 8, 8);
    }
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    const QColor colour = dark_ ? DS::Color::menuText.dark() : DS::Color::text.light();
    AppIcons::paint(painter, symbol_, QRectF(4, 4, 16, 16), colour);
}

DarkTextButton::DarkTextButton(const QString& title, bool blue, bool chevron, QWidget* parent)
    : QAbstractButton(parent), blue_(blue), chevron_(chevron) {
    setText(title);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(24);
}

QSize DarkTextButton::sizeHint() const {
    const QFont& font = blue_ ? DS::Font::bodyMedium().font() : DS::Font::bodyStrong().font();
    const double advance = QFontMetricsF(font).horizontalAdvance(text());
    const double padding = blue_ ? 16 : 8;
    return {static_cast<int>(std::ceil(advance + 2 * padding + (chevron_ ? 4 + 12 : 0))), 24};
}

void DarkTextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, width(), height());
    if (blue_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(DS::Color::accent.light());
        painter.drawRoundedRect(box, 8, 8);
    }
    const double padding = blue_ ? 16 : 8;
    painter.setFont(blue_ ? DS::Font::bodyMedium().font() : DS::Font::bodyStrong().font());
    painter.setPen(DS::Color::menuText.dark());
    const double chevron = chevron_ ? 16 : 0;
    painter.drawText(box.adjusted(padding, 0, -padding - chevron, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
    if (chevron_)
        AppIcons::paint(painter, Sym::chevronDown, QRectF(box.right() - padding - 12, 6, 12, 12),
                        DS::Color::menuTextSecondary.dark());
}

namespace PlayerMenu {

QIcon icon(std::string_view symbol) {
    if (symbol.empty())
        return {};
    QPixmap picture(32, 32);
    picture.setDevicePixelRatio(2);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = DS::Color::menuText.dark();
    const bool drawn = AppIcons::paint(painter, symbol, QRectF(0, 0, 16, 16), colour);
    painter.end();
    return drawn ? QIcon(picture) : QIcon();
}

std::unique_ptr<QMenu> make(const std::vector<std::optional<Entry>>& entries) {
    auto menu = std::make_unique<QMenu>();
    for (const std::optional<Entry>& entry : entries) {
        if (!entry) {
            menu->addSeparator();
            continue;
        }
        QAction* item = menu->addAction(QString::fromStdString(entry->title));
        item->setCheckable(entry->checked);
        item->setChecked(entry->checked);
        item->setEnabled(entry->enabled);
        // By name, so the drawn menu paints it in its own text colour (white on white it would vanish).
        if (!icon(entry->symbol).isNull())
            item->setProperty("menuSymbol", QString::fromStdString(entry->symbol));
        if (entry->action)
            QObject::connect(item, &QAction::triggered, menu.get(), [action = entry->action] { action(); });
    }
    return menu;
}

void pop(MenuPanel::Session& menus, QMenu& menu, QWidget* anchor) {
    const QPoint click = QCursor::pos();
    if (anchor && anchor->rect().contains(anchor->mapFromGlobal(click)))
        menus.popUp(menu, nullptr, anchor->mapFromGlobal(click) + QPoint(-12, 14), anchor, 0);
    else if (anchor)
        menus.popUp(menu, nullptr, QPoint(0, anchor->height() + 4), anchor, 0);
    else
        menus.popUp(menu, nullptr, click, nullptr, 0);
}

} // namespace PlayerMenu
} // namespace pelto
