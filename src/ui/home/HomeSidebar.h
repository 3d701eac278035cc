#pragma once

// Home's left column, 300 points wide: the search field, the four places (Recents, Drafts, All
// folders, Trash) and the collapsible Starred section (folders, then files). The Drafts row and the
// starred folders take Home items dropped on them; no row is highlighted while a search is typed.

#include "ui/home/HomeBars.h"
#include "ui/home/HomeClickCatcher.h"
#include "ui/home/HomeTypes.h"

#include <memory>

class QLineEdit;

namespace pelto {

class EditorClock;

class HomeStore;

class HomeSearchField;
class Inbox;
class NotificationsPanel;

class HomeSidebar final : public HomeHotspots {
    Q_OBJECT
public:
    static constexpr int sidebarWidth = 300;
    /// A sidebar of `store`, with the bell of `inbox` when one is given.
    explicit HomeSidebar(HomeStore& store, Inbox* inbox = nullptr, QWidget* parent = nullptr);
    ~HomeSidebar() override;
    /// The bell's panel while it is open (tests).
    [[nodiscard]] NotificationsPanel* notifications() const { return panel_; }
    /// Opens or closes the bell's panel.
    void toggleNotifications();

    [[nodiscard]] QLineEdit& searchField() const;
    [[nodiscard]] bool starredOpen() const { return starredOpen_; }
    /// Opening and closing the Starred section turns its chevron and fades its rows over 0.12 s of
    /// `clock`; without a clock it changes at once.
    void setMotionClock(std::shared_ptr<EditorClock> clock) { clock_ = std::move(clock); }
    /// How far the Starred section's last change has come, 0 to 1 after the ease-out curve.
    [[nodiscard]] double starredProgress() const;
    /// The rows drawn, by title, with whether each is highlighted (tests).
    [[nodiscard]] std::vector<std::pair<std::string, bool>> rows();
    /// Follows the store.
    void refresh();
    /// The name the profile row drew last (tests).
    [[nodiscard]] const QString& shownProfileName() const { return shownProfileName_; }

protected:
    void build(QPainter* painter) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Row {
        QRectF rect;
        std::string title;
        const char* symbol;
        bool selected;
        std::optional<std::string> dropFolder;
        std::function<void()> action;
        std::function<HomeMenu::Entries()> menu;
    };
    /// The rows; the starred ones when the section is open, or with `closing` while it fades out.
    [[nodiscard]] std::vector<Row> layoutRows(bool closing = false) const;
    void toggleStarred();
    /// The Starred section scrolls under the four places when it holds more than fits.
    [[nodiscard]] QRectF starredArea() const;
    [[nodiscard]] double starredContentHeight() const;
    void clampStarredScroll();
    void tick();
    [[nodiscard]] bool isCurrent(const HomeLocation& location) const;

    HomeStore& store_;
    HomeSearchField* search_;
    Inbox* inbox_;
    QString shownProfileName_;
    QWidget* popup_ = nullptr;
    NotificationsPanel* panel_ = nullptr;
    bool starredOpen_ = true;
    std::shared_ptr<EditorClock> clock_;
    std::optional<double> toggled_;
    double starredScroll_ = 0;
    HomeClickCatcher dropCatcher_;
    std::optional<std::string> dropRow_;
    std::optional<std::string> dropTarget_;
};

} // namespace pelto
