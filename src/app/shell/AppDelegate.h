#pragma once

// The application object of the shell: it owns the one window (through `WindowShell`), the MCP
// server and the termination signals, and runs the start-up after Qt is up: the developer switches
// that run and exit, then the normal road (MCP server, crash backups and their recovery into tabs,
// the files named on the command line, the window).
//
//     AppDelegate app(args, settings);
//     if (std::optional<int> status = app.runDeveloperSwitch())
//         return *status;
//     app.start();
//     return QApplication::exec();

#include "app/shell/CloudServices.h"
#include "ui/controls/SearchItem.h"

#include <QObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QRect;
class QSocketNotifier;
class QWidget;

namespace pelto {

class AppUpdaterDialogs;
class DocumentCache;
class MemoryPressureWatch;
class PressureFile;
class EditorClock;
class EditorWindowController;
class FileOperations;
class HomeStore;
class HomeThumbnails;
class Inbox;
class InteractionPanel;
class InteractionPanelState;
class MCPHost;
class MenuBar;
class OnboardingHost;
struct MenuHooks;
struct PaletteEntries;
class PreferenceCommands;
class ProfileDirectory;
class PrototypeHub;
struct PlayTarget;
class Preferences;
class SettingsStore;
class SharingHost;
class TileExecutor;
class ReleaseSource;
class TileRenderer;
class Updater;
class UserProfile;
class WindowShell;
namespace MenuPanel {
class Session;
}
struct RecoveredBackup;
namespace FigImport {
struct Report;
}

class AppDelegate final : public QObject {
    Q_OBJECT
public:
    struct Options {
        /// Where crash backups live; the user's backup folder when none is given.
        std::optional<std::filesystem::path> backups;
        /// Whether the normal road starts the MCP server (tests leave it off).
        bool mcpServer = true;
        /// Whether the termination signals are caught (tests leave them alone).
        bool signals = true;
        /// What the window's tabs draw with and on (the scene renderer on the process's workers and the
        /// system clock when none are given).
        std::shared_ptr<EditorClock> clock;
        std::shared_ptr<TileRenderer> renderer;
        TileExecutor* executor = nullptr;
        /// Where the updater finds releases (none set up when not given).
        std::function<std::unique_ptr<ReleaseSource>()> releaseSource;
        /// Whether the start shows the welcome sheet while onboarding is not done (the application
        /// turns it on; tests leave it off).
        bool firstStartSheet = false;
        /// The e-mail subscription service's checks of the onboarding check run (the application
        /// fills it where the cloud is; none are run without it).
        std::function<std::vector<std::string>()> emailServiceChecks;
        /// Where the user's own photo and the people's pictures are kept (in memory only when none: the
        /// application gives its data folder's).
        std::optional<std::filesystem::path> profileFolder;
        std::optional<std::filesystem::path> peopleFolder;
        /// The store operations of profile sync and the e-mail subscription (those of the sharing
        /// store when none is given).
        std::function<CloudServices::Backing()> cloudBacking;
        /// Runs the storage switch's file work off the main thread (the shared pool when empty); a
        /// test holds the jobs to look at the application in the middle of a switch.
        std::function<void(std::function<void()>)> fileWork;
        /// The memory pressure file the document cache is emptied by; none: the kernel's (see
        /// `openSystemPressureFile`).
        std::function<std::unique_ptr<PressureFile>()> pressureFile;
    };

    AppDelegate(std::vector<std::string> args, SettingsStore& settings, Options options);
    ~AppDelegate() override;

    /// Runs the first developer switch on the command line that ends the process and answers its
    /// exit status; nothing when start-up goes on.
    [[nodiscard]] std::optional<int> runDeveloperSwitch();
    /// Whether the command line runs a developer mode that needs no screen ("--dump-menus",
    /// "--update-dialog-snapshot", "--autosave-checks", "--onboarding-snapshot" with its prefix unless
    /// "--key-checks" asks for a visible run).
    [[nodiscard]] static bool runsHeadless(const std::vector<std::string>& args);
    enum class TestMode { none, running, failed };
    /// Starts the first test mode on the command line ("--pantest [document]": the pan benchmark in a
    /// new untitled tab); when one runs, start-up ends there: no MCP server, no backups, no recovery,
    /// and quitting asks nothing. `failed` when its document could not be opened (it says why).
    [[nodiscard]] TestMode startTestMode();
    /// The normal road of start-up.
    void start();

    [[nodiscard]] WindowShell& shell() const { return *shell_; }

    /// Builds the window's menu bar (once; later calls answer the same bar) and makes the menu
    /// commands act on the window's active document tab.
    MenuBar& buildMenuBar();
    /// The menu bar, once built.
    [[nodiscard]] MenuBar* menuBar() const { return menuBar_; }
    /// What the menus reach of the application: its commands, each holding it weakly.
    [[nodiscard]] std::shared_ptr<const MenuHooks> menuHooks();
    /// "--dump-menus": checks the tab window with two new tabs, then prints "tabs: OK" (or what
    /// failed) and every menu; answers the exit status, 0.
    int dumpMenus(std::ostream& out);
    [[nodiscard]] MCPHost* mcp() const { return mcp_.get(); }
    /// The prototype player's hub; made by the normal road of start-up, none before it.
    [[nodiscard]] PrototypeHub* prototypes() const { return prototypes_.get(); }
    /// Starts the prototype hub once and points the "Present" and "Preview" commands at it.
    void startPrototypes();
    /// Makes the canvas-opened interaction editor's panel and installs it once.
    void startInteractionPanel();
    [[nodiscard]] InteractionPanel* interactionPanel() const { return interactionPanel_.get(); }
    /// "--prototype-snapshot <folder>": starts the hub and the player's snapshot check, which ends the
    /// process with its status; false when the command line does not ask for it.
    bool startPrototypeCheck();
    /// What the hub plays for a tab: its editor, its window, its canvas and its file name.
    [[nodiscard]] PlayTarget playTarget(EditorWindowController& tab) const;
    /// The self-updater; made by the normal road of start-up, none before it and in test modes.
    [[nodiscard]] Updater* updater() const { return updater_.get(); }
    /// The operations on the files behind the tabs (rename, move, star, trash, versions, copies).
    [[nodiscard]] FileOperations& files() const { return *files_; }
    /// Shows the file name menu of the front document 4 points below `anchor`, until it closes.
    void showFileMenu(QWidget& anchor);
    /// The same under the rectangle `anchor` of `view` (a tab of the strip).
    void showFileMenu(QWidget& view, const QRect& anchor);
    /// Pops the main menu up as a drawn menu with its top-left corner 4 points under `anchor`'s
    /// bottom-left corner.
    void showMainMenu(QWidget& anchor);
    /// The main menu's session; none before the menu first showed.
    [[nodiscard]] MenuPanel::Session* mainMenuSession() const { return mainMenus_.get(); }

    /// The user's preferences: the one instance, which every tab follows.
    [[nodiscard]] Preferences& preferences() const { return *preferences_; }
    /// The preferences submenu and the settings the search palette lists.
    [[nodiscard]] PreferenceCommands& preferenceCommands() const { return *preferenceCommands_; }
    [[nodiscard]] OnboardingHost& onboarding() const { return *onboarding_; }
    /// The user's own profile and the people directory: the one instance of each, which every user of
    /// them is handed.
    [[nodiscard]] UserProfile& profile() const { return *profile_; }
    [[nodiscard]] ProfileDirectory& people() const { return *people_; }
    /// Profile sync and the e-mail subscription; made by the normal road of start-up, none before it.
    [[nodiscard]] CloudServices* cloud() const { return cloud_.get(); }
    /// The application's sharing; made by the normal road of start-up, none before it.
    [[nodiscard]] SharingHost* sharing() const { return sharing_.get(); }
    /// Opens the sharing account's settings over `window`.
    std::function<void(QWidget& window)> presentSharingAccount;
    /// Sets the application's appearance from the theme preference.
    void applyTheme() const;
    /// The menu commands the palettes list, read from a new popup main menu.
    [[nodiscard]] PaletteEntries paletteEntries();
    /// What the search palette lists now: the front document's pages, components and moodboard
    /// pictures, every menu command on the Actions tab, then the settings.
    [[nodiscard]] std::vector<SearchItem> searchItems();
    /// Opens the search palette on `tab` over the tab window.
    void showSearch(SearchTab tab);
    /// Opens the actions palette on the menu commands that have a shortcut.
    void showShortcuts();
    /// Where `showSearch` opens the palette: given the list (asked for each time the palette needs
    /// it), the window and the tab. Without it the search palette opens.
    std::function<void(std::function<std::vector<SearchItem>()> items, QWidget* over, SearchTab tab)>
        presentSearch;

    /// Brings the crash backups of an earlier run back, each into a tab of its own, oldest first, and
    /// says so in a toast; true when at least one came back.
    bool restoreAutosaved();
    /// Whether a backup may stay tied to its file: the file is not open in another tab and has not
    /// changed since the backup was written (its modification time within a millisecond of the one
    /// the backup noted).
    [[nodiscard]] static bool backupFollowsFile(const RecoveredBackup& backup, bool alreadyOpen);
    /// The toast after a recovery of `count` documents, the last of them named `name`.
    [[nodiscard]] static std::string recoveryMessage(std::size_t count, const std::string& name);

    /// Opens a document file, or imports a Figma file into a new document; false when a document
    /// file could not be read (an alert said why).
    bool open(const std::filesystem::path& path);
    /// Imports a Figma file off the main thread; the document opens in an untouched untitled tab or a
    /// new one, unsaved, and an alert lists what the import left out. Answers at once.
    void importFigma(const std::filesystem::path& path);
    /// The lines that tell what an import left out (none when it left nothing out).
    [[nodiscard]] static std::vector<std::string> figmaImportNotes(const FigImport::Report& report);

    /// What a termination signal does: commits text being edited on the canvas, lets running file
    /// writes finish, writes every pending backup. The caller then ends the process.
    void prepareForSignalExit();
    /// What quitting does once every tab was asked about: the backups are no longer needed.
    void willTerminate();
    /// The sharing work of every way out (quitting, a termination signal): presence taken out of the
    /// shared files' zones and store work ended, all within one time limit.
    void endSharing();

    /// Documents Home decoded ahead of an open; emptied when the machine runs short of memory.
    [[nodiscard]] DocumentCache& documentCache() const { return *documentCache_; }

Q_SIGNALS:
    /// An import's outcome was handled (its tab shown or its error told).
    void figmaImportHandled();

private:
    /// "--bench" and "--selftest <folder>" in a new untitled tab (AppDelegateSelfTest.cpp).
    TestMode startBenchOrSelfTest();
    void startMCPServer();
    void catchTerminationSignals();
    /// Closes the termination signals' pipe when catchTerminationSignals opened it.
    void releaseSignalPipe();
    /// Profile sync, then the e-mail subscription, over the sharing store.
    void startCloudServices();
    void startUpdater();
    void openCommandLineFiles(bool restored);
    /// "--background" (an agent started the program): the window waits, minimised, until the person
    /// turns to the program, and comes forward then.
    [[nodiscard]] bool startsInBackground() const;
    void comeForwardWhenActive();
    [[nodiscard]] std::vector<EditorWindowController*> tabs() const;
    /// The clock the quit's time limit is counted on: the tabs' own.
    EditorClock& quitClock();

    std::vector<std::string> args_;
    SettingsStore& settings_;
    Options options_;
    std::unique_ptr<UserProfile> profile_;
    std::unique_ptr<ProfileDirectory> people_;
    /// Before the window: the tabs' canvases follow it until they go.
    std::unique_ptr<Preferences> preferences_;
    // Home's store and pictures outlive the window that shows them.
    std::unique_ptr<HomeThumbnails> homeThumbnails_;
    std::unique_ptr<HomeStore> home_;
    std::unique_ptr<Inbox> inbox_;
    std::unique_ptr<OnboardingHost> onboarding_;
    /// Which interaction editor is open: it outlives the tabs that read it.
    std::unique_ptr<InteractionPanelState> interactionState_;
    std::unique_ptr<WindowShell> shell_;
    std::unique_ptr<DocumentCache> documentCache_;
    /// After the cache, so that its thread has stopped before the cache goes.
    std::unique_ptr<MemoryPressureWatch> memoryWatch_;
    std::unique_ptr<FileOperations> files_;
    std::unique_ptr<MCPHost> mcp_;
    std::unique_ptr<PrototypeHub> prototypes_;
    std::unique_ptr<ReleaseSource> releases_;
    std::unique_ptr<AppUpdaterDialogs> updaterDialogs_;
    std::unique_ptr<Updater> updater_;
    QSocketNotifier* signalNotifier_ = nullptr;
    /// When the window was allowed to close, on the tabs' clock (`Options::clock`): the quit's one time
    /// limit counts from there.
    std::optional<double> quitBegan_;
    /// The quit's clock when the options name none.
    std::shared_ptr<EditorClock> systemClock_;
    MenuBar* menuBar_ = nullptr;
    PreferenceCommands* preferenceCommands_ = nullptr;
    bool testMode_ = false;
    /// The main menu while it shows, and the session that shows it (declared after it, so the session
    /// closes before the menu goes).
    std::unique_ptr<QMenu> mainMenu_;
    std::unique_ptr<MenuPanel::Session> mainMenus_;
    /// The canvas-opened interaction editor with the application's overlay manager; it goes before the
    /// tabs whose editors it edits.
    std::unique_ptr<InteractionPanel> interactionPanel_;
    /// The sharing of the normal road (made by `start`); goes before the window it serves.
    std::unique_ptr<SharingHost> sharing_;
    /// Over the sharing's store: goes before it.
    std::unique_ptr<CloudServices> cloud_;
};

} // namespace pelto
