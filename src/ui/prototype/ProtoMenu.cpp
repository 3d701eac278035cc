#include "ui/prototype/ProtoMenu.h"

#include "ui/controls/DarkMenu.h"
#include "ui/controls/MenuPanel.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSTokens.h"

#include <QAction>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace pelto {
namespace ProtoMenu {

std::unique_ptr<QMenu> build(const std::vector<Row>& rows, std::function<void(std::size_t)> onSelect) {
    std::vector<std::optional<DarkMenu::Item>> items;
    items.reserve(rows.size() * 2);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        if (row.dividerBefore)
            items.emplace_back(std::nullopt);
        items.emplace_back(DarkMenu::Item{.title = row.title,
                                          .symbol = row.symbol,
                                          .checked = row.checked,
                                          .action = [onSelect, i] {
                                              if (onSelect)
                                                  onSelect(i);
                                          }});
    }
    std::unique_ptr<QMenu> menu = DarkMenu::menu(items);
    // The drawn menu puts a row's detail right-aligned in the secondary colour, one column for all.
    std::size_t index = 0;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        if (index < rows.size() && !rows[index].detail.isEmpty())
            action->setProperty("menuDetail", rows[index].detail);
        ++index;
    }
    return menu;
}

QAction* itemAt(QMenu& menu, std::size_t index) {
    std::size_t at = 0;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        if (at == index)
            return action;
        ++at;
    }
    return nullptr;
}

void popUp(MenuPanel::Session& menus, QMenu& menu, QWidget* anchor, std::optional<std::size_t> selected) {
    QAction* item = selected ? itemAt(menu, *selected) : nullptr;
    DarkMenu::popUp(menus, menu, anchor, item);
}

} // namespace ProtoMenu

ProtoMenuFieldBase::ProtoMenuFieldBase(MenuPanel::Session& menus, QWidget* parent)
    : QWidget(parent), menus_(menus) {
    setAttribute(Qt::WA_Hover);
    setFixedHeight(fieldHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

ProtoMenuFieldBase::~ProtoMenuFieldBase() = default;

void ProtoMenuFieldBase::setTitle(const QString& title, const DSColor& color) {
    if (title == title_ && color.lightValue == color_.lightValue && color.darkValue == color_.darkValue &&
        color.lightAlpha == color_.lightAlpha)
        return;
    title_ = title;
    color_ = color;
    setToolTip(title.toHtmlEscaped());
    update();
}

QSize ProtoMenuFieldBase::sizeHint() const {
    return {QFontMetrics(DS::Font::body().font()).horizontalAdvance(title_) + 40, fieldHeight};
}

QSize ProtoMenuFieldBase::minimumSizeHint() const {
    return {40, fieldHeight};
}

void ProtoMenuFieldBase::open() {
    menus_.closeAll(); // before the menu it may show goes
    QPointer<ProtoMenuFieldBase> self(this);
    menu_ = ProtoMenu::build(rows(), [self](std::size_t index) {
        if (self)
            self->choose(index);
    });
    ProtoMenu::popUp(menus_, *menu_, this, selectedIndex());
}

void ProtoMenuFieldBase::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(DS::Color::panel.resolve(look));
    QColor border = DS::Color::border.resolve(look);
    if (hovering_) {
        border = DS::Color::textSecondary.resolve(look);
        border.setAlphaF(0.45f);
    }
    p.setPen(QPen(border, 1));
    p.drawRoundedRect(box, 8, 8);
    const QFont& font = DS::Font::body().font();
    const QFontMetrics metrics(font);
    const double chevron = AppIcons::side(DS::Icon::xs().size());
    const int textRight = width() - 8 - int(std::ceil(chevron)) - 8;
    p.setFont(font);
    p.setPen(color_.resolve(look));
    // Names of frames and devices are drawn as plain text, cut to one line.
    p.drawText(QRect(8, 0, std::max(0, textRight - 8), height()), Qt::AlignVCenter | Qt::AlignLeft,
               metrics.elidedText(title_, Qt::ElideRight, std::max(0, textRight - 8)));
    QColor tint = DS::Color::text.resolve(look);
    tint.setAlphaF(0.7f);
    AppIcons::paint(p, "chevron-bottom", QRectF(width() - 8 - chevron, (height() - chevron) / 2, chevron, chevron),
                    tint);
}

void ProtoMenuFieldBase::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QWidget::enterEvent(event);
}

void ProtoMenuFieldBase::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QWidget::leaveEvent(event);
}

void ProtoMenuFieldBase::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void ProtoMenuFieldBase::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click)
        open();
}

} // namespace pelto
