#pragma once

// The root view of the Home tab: the sidebar, a dividing line and the main column (top bar, header,
// the notice banner when one is set, and the grid, the list or the empty state). It follows the store
// on every change and installs the store's hooks for alerts, the rename prompt, the folder chooser and
// the file manager.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace pelto {

namespace MenuPanel {
class Session;
}

class DocumentCache;
class EditorClock;
class HomeGrid;
class Inbox;
struct HomeNotice;
class HomeHeader;
class HomeList;
class HomeSidebar;
class HomeStore;
class HomeThumbnails;
class HomeTopBar;

class HomeView final : public QWidget {
    Q_OBJECT
public:
    /// A view of `store`. A given `open` or `create` replaces the store's handler. Its motions and
    /// menus run on `clock` (the system clock when none is given).
    HomeView(HomeStore& store, HomeThumbnails* thumbnails, DocumentCache* cache,
             std::function<void(const std::string& path, bool newTab)> open = {},
             std::function<void(const std::string& folder)> create = {}, QWidget* parent = nullptr,
             Inbox* inbox = nullptr, std::shared_ptr<EditorClock> clock = nullptr);
    ~HomeView() override;

    [[nodiscard]] HomeSidebar& sidebar() const { return *sidebar_; }
    [[nodiscard]] HomeTopBar& topBar() const { return *topBar_; }
    [[nodiscard]] HomeHeader& header() const { return *header_; }
    [[nodiscard]] HomeGrid& grid() const { return *grid_; }
    [[nodiscard]] HomeList& list() const { return *list_; }
    [[nodiscard]] HomeStore& store() const { return store_; }
    /// The session Home's menus open in.
    [[nodiscard]] MenuPanel::Session& menus() const { return *menus_; }

    /// Reveals files in the desktop's file manager (its D-Bus ShowItems), else opens their folder.
    static void showInFileManager(const std::vector<std::string>& paths);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    HomeStore& store_;
    std::shared_ptr<EditorClock> clock_;
    std::unique_ptr<MenuPanel::Session> menus_;
    HomeSidebar* sidebar_;
    HomeTopBar* topBar_;
    HomeHeader* header_;
    QWidget* noticeBox_;
    QWidget* notice_ = nullptr;
    const HomeNotice* shownNotice_ = nullptr;
    HomeGrid* grid_;
    HomeList* list_;
};

} // namespace pelto
