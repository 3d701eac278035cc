#pragma once

// Helpers for the tests of the document menu tables: a document tab over a scene of layers, put in
// front of the menus, and the rows of a built menu read as text, nested submenus included, so a whole
// menu is compared with one table.
//
//     MenuTab tab(scene);                    // the tab is the front document while it lives
//     tab.select({scene.box});
//     const std::vector<MenuRow> rows = menuRows(*objectMenu(hooks));

#include "../windows/WindowTestSupport.h"

#include "app/shell/CommandItem.h"
#include "app/windows/EditorWindowController.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pelto::menutest {

/// A document tab put in front of the menus for as long as it lives; with none alive, Home is in
/// front.
class MenuTab {
public:
    explicit MenuTab(Document document)
        : controller_(std::make_unique<EditorWindowController>(
              std::make_unique<Editor>(std::move(document), clock_), renderer_, executor_, clock_)) {
        setInFront(true);
    }
    ~MenuTab() { CommandItem::setFrontSource({}); }
    MenuTab(const MenuTab&) = delete;
    MenuTab& operator=(const MenuTab&) = delete;

    [[nodiscard]] EditorWindowController& controller() const { return *controller_; }
    [[nodiscard]] Editor& editor() const { return controller_->editor(); }
    [[nodiscard]] const Document& document() const { return editor().document(); }
    void select(const std::vector<NodeID>& ids) const { editor().select(ids); }
    /// Puts the tab in front, or Home (no front document) while false.
    void setInFront(bool inFront) const {
        EditorWindowController* front = inFront ? controller_.get() : nullptr;
        CommandItem::setFrontSource([front] { return front; });
    }

private:
    std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
    std::shared_ptr<windowtest::NullRenderer> renderer_ = std::make_shared<windowtest::NullRenderer>();
    windowtest::DroppingExecutor executor_;
    std::unique_ptr<EditorWindowController> controller_;
};

/// One row of a menu as the user meets it: its title (nested rows indented by two blanks a level,
/// "-" for a separator, a trailing " >" for a submenu), its shortcut in Qt's portable text, and
/// whether it is drawn: "" shown, "hidden", or "alias" for the hidden twin of a shifted symbol.
struct MenuRow {
    std::string title;
    std::string keys;
    std::string shown;
    bool operator==(const MenuRow&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const MenuRow& row) {
    return out << '{' << row.title << " | " << row.keys << " | " << row.shown << '}';
}

inline void appendRows(const QMenu& menu, const std::string& indent, std::vector<MenuRow>& rows) {
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            rows.push_back({indent + "-", "", ""});
            continue;
        }
        const auto* item = qobject_cast<const CommandItem*>(action);
        const std::string shown = item && item->isAlias() ? "alias" : isHiddenItem(action) ? "hidden" : "";
        if (QMenu* sub = action->menu()) {
            rows.push_back({indent + action->text().toStdString() + " >", "", shown});
            appendRows(*sub, indent + "  ", rows);
            continue;
        }
        rows.push_back({indent + action->text().toStdString(),
                        action->shortcut().toString(QKeySequence::PortableText).toStdString(), shown});
    }
}

/// The rows of a menu, nested submenus following their item.
inline std::vector<MenuRow> menuRows(const QMenu& menu) {
    std::vector<MenuRow> rows;
    appendRows(menu, "", rows);
    return rows;
}

/// The menu of a `submenu` item, which owns the item; the test owns the menu.
inline std::unique_ptr<QMenu> ownMenu(QAction* submenuItem) {
    return std::unique_ptr<QMenu>(submenuItem->menu());
}

/// Every command item of a menu and its submenus, in row order (separators and submenu items left
/// out).
inline std::vector<CommandItem*> commandItems(const QMenu& menu) {
    std::vector<CommandItem*> items;
    const auto walk = [&](const auto& self, const QMenu& menu) -> void {
        for (QAction* action : menu.actions()) {
            if (QMenu* sub = action->menu())
                self(self, *sub);
            else if (auto* item = qobject_cast<CommandItem*>(action))
                items.push_back(item);
        }
    };
    walk(walk, menu);
    return items;
}

/// Validates the item, as opening its menu does, then triggers it.
inline void fire(CommandItem& item) {
    item.validate();
    item.trigger();
}

/// The check mark of each command item after validation, in row order: 'x' checked, '.' not.
inline std::string checkMarks(const QMenu& menu) {
    std::string marks;
    for (CommandItem* item : commandItems(menu)) {
        item->validate();
        marks += item->isChecked() ? 'x' : '.';
    }
    return marks;
}

/// The item with this title (the visible one before hidden ones of the same title); fails the test
/// when there is none.
inline CommandItem* itemTitled(const QMenu& menu, const std::string& title, bool hiddenOne = false) {
    for (CommandItem* item : commandItems(menu))
        if (item->text().toStdString() == title && isHiddenItem(item) == hiddenOne)
            return item;
    ADD_FAILURE() << "no item " << title;
    return nullptr;
}

} // namespace pelto::menutest
