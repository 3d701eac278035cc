#pragma once

// The Theme tab of the left panel: the token count with search and the add menu (or the search bar),
// the modes bar when the theme has two or more modes, and the token list in category sections and
// slash-name folders, or an empty state. The list draws its lines itself, so it makes no widget per
// row; a click on a row opens the token editor to the right of the panel's column. A token made here
// is scrolled into view and its editor opens 0.2 s later, on the editor's clock.

#include "ui/tokens/ThemeList.h"

#include <QWidget>

#include <functional>

#include <memory>
#include <set>

class QLineEdit;
class QMenu;
class QScrollArea;
class QScrollBar;

namespace pelto {

class Editor;
class EditorClock;
class OverlayHost;
class OverlayManager;
class TextInput;
template <typename V> class Derived;
namespace MenuPanel {
class Session;
}
namespace DarkMenu {
struct Item;
}

class ThemeListView;
class ThemeModeBar;

class ThemePanel final : public QWidget {
public:
    static constexpr double revealDelay = 0.2;
    static constexpr int editorWidth = 288;

    /// `openVariables` opens the document's variables window from the header; none shows no button.
    ThemePanel(Editor& editor, MenuPanel::Session& menus, std::function<void()> openVariables = {},
               QWidget* parent = nullptr);
    ~ThemePanel() override;

    [[nodiscard]] const ThemeSnapshot& snapshot() const;
    [[nodiscard]] Editor& editor() const { return editor_; }

    // View state
    std::set<std::string> collapsed;
    bool searching = false;
    std::string query;
    std::optional<std::string> editing;
    std::optional<std::string> hovered;
    bool renamingMode = false;
    std::optional<std::string> hoveredHeader;

    /// Makes a token of the category at the top of its section, then reveals it.
    void create(TokenCategory category);
    /// Makes a token in a folder (opening the folder and its section), then reveals it.
    void createInFolder(TokenCategory category, const std::string& folderKey);
    /// Scrolls to a token and, 0.2 s later, opens its editor.
    void reveal(const std::string& id);
    [[nodiscard]] const std::optional<std::string>& pendingReveal() const { return reveal_; }
    void setSearching(bool on);
    void setEditing(std::optional<std::string> id);
    void toggleCollapsed(const std::string& key);
    /// The add menu's entries for the snapshot.
    [[nodiscard]] std::vector<std::optional<DarkMenu::Item>> addEntries();
    [[nodiscard]] std::vector<std::optional<DarkMenu::Item>> modeEntries();
    void addMode();
    void popUpMenu(const std::vector<std::optional<DarkMenu::Item>>& items, QWidget* anchor, bool below);
    [[nodiscard]] QMenu* openMenu() const { return menu_.get(); }

    /// Shows the view state and snapshot again.
    void refresh();

    // Parts, for tests
    [[nodiscard]] ThemeListView& list() const { return *list_; }
    [[nodiscard]] ThemeModeBar& modeBar() const { return *modeBar_; }
    [[nodiscard]] QWidget& header() const { return *header_; }
    /// The header's button that opens the variables window, when the panel was given a way to open it.
    [[nodiscard]] QWidget* variablesButton() const { return variablesButton_; }
    [[nodiscard]] QWidget& searchBar() const { return *searchBar_; }
    [[nodiscard]] QLineEdit& searchField() const { return *searchField_; }
    [[nodiscard]] QWidget& emptyState() const { return *empty_; }
    [[nodiscard]] QString countText() const;
    [[nodiscard]] QString matchText() const;
    [[nodiscard]] OverlayHost& editorHost() const { return *editorHost_; }
    [[nodiscard]] OverlayManager& overlays() const { return *overlays_; }
    [[nodiscard]] MenuPanel::Session& menus() const { return menus_; }

private:
    Editor& editor_;
    MenuPanel::Session& menus_;
    std::shared_ptr<EditorClock> clock_;
    std::unique_ptr<Derived<ThemeSnapshot>> model_;
    std::unique_ptr<OverlayManager> overlays_;
    std::unique_ptr<QMenu> menu_;
    std::optional<std::string> reveal_;
    QWidget* header_;
    QWidget* countLabel_;
    QWidget* variablesButton_ = nullptr;
    QWidget* searchBar_;
    QLineEdit* searchField_;
    QWidget* matchLabel_;
    ThemeModeBar* modeBar_;
    ThemeListView* list_;
    QWidget* empty_;
    QWidget* editorAnchor_;
    OverlayHost* editorHost_;
};

/// The drawn token list: section headers, folder headers and token rows, 32 pt each.
class ThemeListView final : public QWidget {
public:
    static constexpr int lineHeight = 32;
    explicit ThemeListView(ThemePanel& panel, QWidget* parent = nullptr);
    void setLines(std::vector<ThemeList::Line> lines);
    [[nodiscard]] const std::vector<ThemeList::Line>& lines() const { return lines_; }
    /// The rectangle of line `index` in this widget (scroll applied).
    [[nodiscard]] QRect lineRect(std::size_t index) const;
    /// The line of a token id or a section/folder key, when drawn.
    [[nodiscard]] std::optional<std::size_t> find(const std::string& idOrKey) const;
    /// The add button's rectangle on a header line.
    [[nodiscard]] QRect addButtonRect(std::size_t index) const;
    [[nodiscard]] QScrollBar& scrollBar() const { return *bar_; }
    void scrollToCentre(std::size_t index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    [[nodiscard]] std::optional<std::size_t> lineAt(QPoint point) const;
    [[nodiscard]] bool addVisible(std::size_t index) const;
    void updateBar();

    ThemePanel& panel_;
    std::vector<ThemeList::Line> lines_;
    QScrollBar* bar_;
    /// Where a row's context menu hangs: moved onto the row clicked.
    QWidget* rowAnchor_ = nullptr;
};

/// The segmented bar of the theme's modes with the add button.
class ThemeModeBar final : public QWidget {
public:
    explicit ThemeModeBar(ThemePanel& panel, QWidget* parent = nullptr);
    void refresh();
    /// The chip of a mode, null when not shown.
    [[nodiscard]] QWidget* chip(const std::string& modeID) const;
    [[nodiscard]] QWidget* renameField() const { return rename_; }
    [[nodiscard]] QWidget& addButton() const { return *add_; }

private:
    ThemePanel& panel_;
    QWidget* add_;
    QWidget* rename_ = nullptr;
    QWidget* track_ = nullptr;
    /// The chips, in a row that scrolls sideways.
    QScrollArea* scroll_ = nullptr;
    QWidget* chips_ = nullptr;
    std::string signature_;
};

} // namespace pelto
