#pragma once

// The one main window: a 40-point tab strip along the top and below it a container showing either
// the Home tab or one document tab. Each open document is a `TabController` the host owns, in strip
// order; the host shows one at a time by moving that tab's root widget into the container. The Home
// view is made on the first `showHome` and kept. The host also decides what closing a tab or the
// window means.
//
//     TabWindowHost host;
//     host.addTab(std::move(controller));  // appended, activated, window raised
//     host.cycle(+1);                      // the strip's order read round: documents, then Home
//     host.closeTab();                     // asks the active tab, then removes it
//
// The window keeps the platform's own decorations; its frame is kept in the settings under
// "PeltoEditorWindow". Main thread only.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pelto {

class DocumentCache;
class HomeStore;
class HomeThumbnails;
class Inbox;
class TabController;
class TabStripView;

class TabWindowHost final : public QWidget {
    Q_OBJECT
public:
    static constexpr int initialWidth = 1440;
    static constexpr int initialHeight = 904;
    static constexpr int minimumWidth = 760;
    static constexpr int minimumHeight = 480;
    static constexpr int stripHeight = 40;
    /// The settings key of the window's frame.
    static constexpr const char* frameKey = "PeltoEditorWindow";

    explicit TabWindowHost(QWidget* parent = nullptr);
    ~TabWindowHost() override;

    /// `frame` moved and, where it is larger, shrunk so that it lies within `available` (both in the
    /// screen's logical pixels): a frame saved on a larger screen or at a smaller scale, or the
    /// default size on a small screen, would otherwise put the strip or the toolbar out of sight.
    [[nodiscard]] static QRect fittedFrame(const QRect& frame, const QRect& available);

    [[nodiscard]] const std::vector<std::unique_ptr<TabController>>& tabs() const { return tabs_; }
    /// The document tab on show; none while Home is shown.
    [[nodiscard]] TabController* active() const { return active_; }
    [[nodiscard]] TabStripView& strip() const { return *strip_; }
    [[nodiscard]] QWidget* container() const { return container_; }
    /// The Home view, once made.
    [[nodiscard]] QWidget* homeView() const { return homeView_; }

    /// Appends a tab, activates it and brings the window to the front.
    TabController& addTab(std::unique_ptr<TabController> tab);
    /// Shows the tab of `tab`; a tab not in the list changes nothing.
    void activate(TabController* tab);
    void showHome();
    /// Closes the tab without asking (the caller asked already); a tab not in the list is ignored.
    void remove(TabController* tab);
    /// Moves `offset` places round the order documents…, Home.
    void cycle(int offset);
    /// The "Close tab" command: closes a secondary key window, else asks and closes the active tab,
    /// else beeps on Home with documents open, else closes the window.
    void closeTab();
    /// Asked before the window closes: every edited tab in order, stopping at the first refusal.
    [[nodiscard]] bool windowShouldClose();
    /// Whether work that must not be cut off runs (files being moved): the window then stays open.
    std::function<bool()> busy;
    /// Tells the person why the window stayed open while `busy`; a beep without it.
    std::function<void()> explainBusy;
    /// Told once every question was answered and the window is about to close: the program's quit
    /// begins here.
    std::function<void()> closing;
    /// Closes every tab (their closing steps run in order) after the window was allowed to close.
    void windowWillClose();
    /// Window title and modified mark from the active tab; posts `tabsChanged`. Called by the tabs
    /// when their title or unsaved state may have changed.
    void noteTabChanged(TabController& tab);
    /// Whether `tab` is in the list (compared by identity; `tab` may be gone).
    [[nodiscard]] bool contains(const TabController* tab) const;
    /// The tab whose controller owns `rootWidget`, or none.
    [[nodiscard]] TabController* tabOf(const QWidget* rootWidget) const;

    /// Called when the Home view asks to open a file; the flag asks to keep Home on show.
    std::function<void(const std::string& path, bool keepHome)> openFromHome;
    /// What the Home tab shows: the application's Home store and its pictures; none: a quiet page.
    HomeStore* homeStore = nullptr;
    HomeThumbnails* homeThumbnails = nullptr;
    DocumentCache* homeDocumentCache = nullptr;
    Inbox* homeInbox = nullptr;
    /// The new-document command ("+" in the strip, Ctrl+N).
    std::function<void()> newDocument;
    /// The open command (Ctrl+O).
    std::function<void()> openDocument;
    /// The inline rename of a tab's document (the name as typed).
    std::function<void(TabController& tab, const std::string& name)> setFileName;
    /// The file name menu of the active tab, opened under `anchor` (a rectangle of `view`): a click
    /// on the tab's name in the strip.
    std::function<void(QWidget& view, const QRect& anchor)> showFileMenu;
    /// The application's main menu, popped up 4 points under `anchor` (the left panel's name button).
    std::function<void(QWidget& anchor)> showMainMenu;
    /// The system beep; tests replace it.
    std::function<void()> beep;

Q_SIGNALS:
    /// What the strip shows may have changed: tabs, the active tab, a title or an unsaved mark.
    void tabsChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void detachActive();
    void updateWindowTitle();
    void installShortcuts();
    /// Fits the window to the available area of the screen it is on (`fittedFrame`).
    void keepOnScreen();

    TabStripView* strip_;
    QWidget* container_;
    std::vector<std::unique_ptr<TabController>> tabs_;
    TabController* active_ = nullptr;
    QWidget* homeView_ = nullptr;
    /// The window manager's frame as the window was last fitted to its screen with it.
    QMargins fittedMargins_;
};

} // namespace pelto
