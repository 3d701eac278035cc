#pragma once

// The variables window's content for one editor: the collections sidebar, and the table of the
// collection shown (a toolbar, the header row with one column per mode, group headers and variable
// rows with a value cell per mode), or an empty state without collections. The table builds widgets
// only for the rows in view and rebinds them as it scrolls; every row and cell reads what it shows
// from the snapshot it is bound to and keeps nothing of its own.

#include "ui/tokens/VariablesModel.h"

#include <QWidget>

#include <memory>

class QMenu;
class QScrollArea;

namespace pelto {

class EditorClock;
class PanelBackground;
class OverlayManager;
class TextInput;
template <typename V> class Derived;
namespace MenuPanel {
class Session;
}
namespace DarkMenu {
struct Item;
}

class VariablesTable;
class CollectionsSidebar;

class VariablesPanel final : public QWidget {
public:
    static constexpr int sidebarWidth = 192;

    explicit VariablesPanel(Editor& editor, QWidget* parent = nullptr);
    ~VariablesPanel() override;

    [[nodiscard]] VariablesContent& content() { return content_; }
    [[nodiscard]] const VariablesSnapshot& snapshot() const;
    [[nodiscard]] OverlayManager& overlays() const { return *overlays_; }
    [[nodiscard]] MenuPanel::Session& menus() const { return *menus_; }
    [[nodiscard]] VariablesTable* table() const { return table_; }
    [[nodiscard]] CollectionsSidebar* sidebar() const { return sidebar_; }
    [[nodiscard]] QWidget* emptyState() const { return empty_; }

    /// Shows the state again after a change of the view state or of the document.
    void refresh();
    void addCollection();
    /// Opens a dark menu at `anchor` (below it, right edges aligned, with `below`); the panel keeps it
    /// until the next one, so its actions must capture ids, never the widget that opened it.
    void popUpMenu(const std::vector<std::optional<DarkMenu::Item>>& items, QWidget* anchor,
                   bool below = false);
    [[nodiscard]] QMenu* openMenu() const { return menu_.get(); }
    [[nodiscard]] PanelBackground& background() const { return *background_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    VariablesContent content_;
    PanelBackground* background_ = nullptr;
    std::shared_ptr<EditorClock> clock_;
    std::unique_ptr<Derived<VariablesSnapshot>> model_;
    std::unique_ptr<OverlayManager> overlays_;
    std::unique_ptr<MenuPanel::Session> menus_;
    CollectionsSidebar* sidebar_ = nullptr;
    VariablesTable* table_ = nullptr;
    QWidget* empty_ = nullptr;
    std::unique_ptr<QMenu> menu_;
};

/// The left column: "Collections", the add button and one row per collection.
class CollectionsSidebar final : public QWidget {
public:
    explicit CollectionsSidebar(VariablesPanel& panel, QWidget* parent = nullptr);
    void refresh();
    /// The row of a collection (for tests and menus), null when it has none.
    [[nodiscard]] QWidget* row(const std::string& collectionID) const;
    [[nodiscard]] TextInput* renameField() const { return rename_; }
    /// The scrolled list of the rows.
    [[nodiscard]] QScrollArea& scroll() const { return *scroll_; }

private:
    VariablesPanel& panel_;
    QScrollArea* scroll_;
    QWidget* rows_;
    TextInput* rename_ = nullptr;
    std::string renameFor_;
};

} // namespace pelto
