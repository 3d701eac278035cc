#pragma once

// The left column of a document tab: the header (document name and main menu, the view-only note,
// the interface toggle), the tab bar (Pages, Layers, Assets, Theme) and the selected tab's body. It
// owns the layer tree model and the pages snapshot of its editor, answers the editor's collapse and
// find requests, and switches to Layers when layers get selected from the Pages tab (or by a canvas
// click from Assets or Theme). The tab is one setting, "leftPanel.tab", that every open panel follows.

#include "commands/ViewCommands.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class QLabel;
class QMenu;
class QStackedWidget;

namespace pelto {

class AssetsView;
class Editor;
class FindBar;
class FindResults;
class LayerTreeModel;
class LayersList;
class PagesSection;
namespace MenuPanel {
class Session;
}

class LeftPanel final : public QWidget {
    Q_OBJECT
public:
    enum class Tab { pages, layers, assets, theme };
    static constexpr std::string_view tabKey = "leftPanel.tab";

    struct Options {
        /// Makes the Theme tab's body; none leaves the tab empty.
        std::function<QWidget*()> themeBody = {};
        /// Pops the application's main menu up under `anchor`.
        std::function<void(QWidget& anchor)> showMainMenu = {};
        /// Shows a short message about this panel's last command (a refused Replace all).
        std::function<void(const std::string& message)> showMessage = {};
    };

    LeftPanel(Editor& editor, MenuPanel::Session& menus, Options options, QWidget* parent = nullptr);
    ~LeftPanel() override;

    [[nodiscard]] static std::string_view toString(Tab tab);
    /// The tab of a stored text; none for any other text.
    [[nodiscard]] static std::optional<Tab> tabFromString(std::string_view raw);
    /// The stored tab, `layers` when nothing readable is stored.
    [[nodiscard]] static Tab storedTab();
    /// Stores `tab`; every open panel follows.
    static void storeTab(Tab tab);

    [[nodiscard]] Tab tab() const { return tab_; }
    [[nodiscard]] LayerTreeModel& tree() const { return *tree_; }
    [[nodiscard]] LayersList& layersList() const { return *list_; }
    [[nodiscard]] PagesSection& pages() const { return *pages_; }
    [[nodiscard]] FindBar& findBar() const { return *findBar_; }
    [[nodiscard]] FindResults& findResults() const { return *findResults_; }
    [[nodiscard]] bool searching() const { return searching_; }
    [[nodiscard]] QLabel& viewOnlyNote() const { return *viewOnly_; }
    /// The Assets tab's view while that tab is shown; none otherwise (leaving the tab drops it and its
    /// pictures).
    [[nodiscard]] AssetsView* assets() const { return assetsView_; }

    void openSearch();
    void closeSearch();
    /// Empties the expanded set and redraws ("Collapse layers").
    void collapseLayers();

private:
    void showTab(Tab tab);
    void refreshPages();
    void refreshFind();
    void findRequested(const commands::FindRequest& request);
    void selectionChanged(bool empty);

    Editor& editor_;
    MenuPanel::Session& menus_;
    Options options_;
    std::unique_ptr<LayerTreeModel> tree_;
    Tab tab_ = Tab::layers;
    bool searching_ = false;
    bool pagesQueued_ = false;
    QWidget* mainMenu_ = nullptr;
    QLabel* viewOnly_ = nullptr;
    std::vector<QWidget*> tabButtons_;
    QStackedWidget* body_ = nullptr;
    PagesSection* pages_ = nullptr;
    QWidget* layersHeader_ = nullptr;
    FindBar* findBar_ = nullptr;
    QWidget* findDivider_ = nullptr;
    FindResults* findResults_ = nullptr;
    LayersList* list_ = nullptr;
    QWidget* theme_ = nullptr;
    QWidget* assetsPage_ = nullptr;
    AssetsView* assetsView_ = nullptr;
    std::unique_ptr<QMenu> layerMenu_; ///< the layer list's open context menu
};

} // namespace pelto
