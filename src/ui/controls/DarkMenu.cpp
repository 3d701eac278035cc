#include "ui/controls/DarkMenu.h"

#include "ui/controls/ActionMenuItem.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/MenuView.h"

#include <QMenu>
#include <QWidget>

#include <algorithm>

namespace pelto::DarkMenu {

Item Item::header(QString title) {
    Item item{.title = std::move(title), .enabled = false, .isHeader = true};
    item.action = [] {};
    return item;
}

KeyEquivalent parse(const QString& shortcut) {
    KeyEquivalent out;
    for (const QChar c : shortcut) {
        switch (c.unicode()) {
        case u'\u21E7':
            out.modifiers |= Qt::ShiftModifier;
            break;
        case u'\u2318':
            out.modifiers |= Qt::ControlModifier;
            break;
        case u'\u2325':
            out.modifiers |= Qt::AltModifier;
            break;
        case u'\u2303':
            out.modifiers |= Qt::MetaModifier;
            break;
        default:
            out.key += c.toLower();
        }
    }
    if (out.key == QStringLiteral("\u21B5")) {
        out.key = QStringLiteral("\r");
    } else if (out.key == QStringLiteral("space")) {
        out.key = QStringLiteral(" ");
    }
    return out;
}

QKeySequence sequence(const KeyEquivalent& key) {
    struct Named {
        const char16_t* text;
        Qt::Key key;
    };
    // Keys written as glyphs or words rather than as the character they type.
    static const Named named[] = {
        {u"\r", Qt::Key_Return},     {u" ", Qt::Key_Space},    {u"\u232B", Qt::Key_Backspace},
        {u"\u2326", Qt::Key_Delete}, {u"\u21E5", Qt::Key_Tab}, {u"\u2190", Qt::Key_Left},
        {u"\u2192", Qt::Key_Right},  {u"\u2191", Qt::Key_Up},  {u"\u2193", Qt::Key_Down},
        {u"esc", Qt::Key_Escape},
    };
    if (key.key.isEmpty()) {
        return {};
    }
    for (const Named& n : named) {
        if (key.key == QString::fromUtf16(n.text)) {
            return QKeySequence(QKeyCombination(key.modifiers, n.key));
        }
    }
    const QKeySequence plain = QKeySequence::fromString(key.key.toUpper(), QKeySequence::PortableText);
    if (plain.count() != 1) {
        return {};
    }
    return QKeySequence(QKeyCombination(key.modifiers, plain[0].key()));
}

std::unique_ptr<QMenu> menu(const std::vector<std::optional<Item>>& items) {
    auto out = std::make_unique<QMenu>();
    for (const std::optional<Item>& entry : items) {
        if (!entry) {
            out->addSeparator();
            continue;
        }
        if (entry->isHeader) {
            out->addSection(entry->title);
            continue;
        }
        auto* item = new ActionMenuItem(entry->title,
                                        entry->enabled ? entry->action : std::function<void()>(), out.get());
        item->setEnabled(entry->enabled);
        if (entry->checked) {
            item->setCheckable(true);
            item->setChecked(true);
        }
        if (!entry->symbol.isEmpty()) {
            item->setProperty("menuSymbol", entry->symbol);
        }
        item->setShortcut(sequence(parse(entry->shortcut)));
        // Shown, not bound: the item's window handles its own shortcuts.
        item->setShortcutContext(Qt::WidgetShortcut);
        out->addAction(item);
    }
    return out;
}

namespace {

/// The menu's own minimum width, not less than 0.
int ownMinimumWidth(const QMenu& menu) {
    return std::max(0, menu.minimumWidth());
}

} // namespace

void popUp(MenuPanel::Session& session, QMenu& menu, QWidget* anchor, QAction* selected) {
    if (anchor == nullptr) {
        return;
    }
    if (selected == nullptr) {
        session.popUp(menu, nullptr, QPoint(0, anchor->height() + 4), anchor,
                      std::max(anchor->width(), ownMinimumWidth(menu)));
        return;
    }
    const MenuPanel::MenuView probe(menu, 0, Appearance::light);
    const int textInset = probe.hasLeadingColumn() ? 40 : 16;
    session.popUp(menu, selected, QPoint(8 - textInset, 0), anchor,
                  std::max(textInset + anchor->width(), ownMinimumWidth(menu)));
}

void popUpBelow(MenuPanel::Session& session, QMenu& menu, QWidget* anchor, int gap) {
    if (anchor == nullptr) {
        return;
    }
    Q_EMIT menu.aboutToShow();
    const MenuPanel::MenuView probe(menu, 0, Appearance::light);
    session.popUp(menu, nullptr, QPoint(anchor->width() - probe.width(), anchor->height() + gap), anchor,
                  ownMinimumWidth(menu));
}

void popUpAbove(MenuPanel::Session& session, QMenu& menu, QWidget* anchor, int xOffset, int gap) {
    if (anchor == nullptr) {
        return;
    }
    Q_EMIT menu.aboutToShow();
    const MenuPanel::MenuView probe(menu, 0, Appearance::light);
    session.popUp(menu, nullptr, QPoint(xOffset, -gap - probe.height()), anchor, ownMinimumWidth(menu));
}

} // namespace pelto::DarkMenu
