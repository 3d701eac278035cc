#pragma once

// The model of the Home tab: where the window looks, the lists it keeps in the settings (recents,
// added folders, stars, the trash list, the view mode), the listing of the shown place on a worker,
// search, order, folder watching and the file operations the views ask for. Main thread only; the
// views read it and call its operations, and redraw on `changed`.
//
// Everything that needs a person (alerts, the rename prompt, the folder chooser, the file manager)
// goes through `Hooks` the views install, so the model runs in tests without a window. Work on the
// file system never replaces what is there: names are claimed with no-replace moves, and a move that
// fails leaves the original where it was.
//
//     HomeStore store(settings, drafts, EditorClock::system());
//     store.openHandler = [](const std::string& path, bool newTab) { ... };
//     store.navigate(HomeLocation::drafts());

#include "ui/home/HomeFiles.h"
#include "ui/home/HomeTypes.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QFileSystemWatcher;

namespace pelto {

class EditorClock;
class SettingsStore;
class ProfileDirectory;
class UserProfile;
struct HomeNotice;

class HomeStore final : public QObject {
    Q_OBJECT
public:
    struct Recent {
        std::string path;
        double date = 0;
        bool operator==(const Recent&) const = default;
    };
    struct Crumb {
        std::string title;
        HomeLocation location;
        bool operator==(const Crumb&) const = default;
    };
    struct Root {
        std::string path;
        bool isDrafts = false;
    };
    /// What asks a person. Without a hook: alerts are dropped, confirmations and prompts answer no.
    struct Hooks {
        std::function<void(const std::string& message, const std::string& detail)> alert;
        std::function<bool(const std::string& message, const std::string& detail, const std::string& ok)>
            confirm;
        std::function<std::optional<std::string>(const std::string& title, const std::string& value,
                                                 const std::string& ok)>
            prompt;
        std::function<std::vector<std::string>()> chooseFolders;
        std::function<void(const std::vector<std::string>& paths)> showInFileManager;
    };
    /// Runs a listing away from the main thread; the result comes back through the event loop.
    using Executor = std::function<void(std::function<void()>)>;

    static constexpr std::size_t storedRecents = 300;
    static constexpr double reloadDelay = 0.25;
    static constexpr double searchDelay = 0.15;

    /// A store on `settings`; Drafts is `drafts`, else the storage choice's drafts folder. `clock`
    /// times the delayed reloads; `background` runs listings (the shared thread pool when empty).
    HomeStore(SettingsStore& settings, std::optional<std::string> drafts, std::shared_ptr<EditorClock> clock,
              Executor background = {}, QObject* parent = nullptr);
    ~HomeStore() override;

    // ---- State the views read
    [[nodiscard]] const std::string& draftsPath() const { return drafts_; }
    [[nodiscard]] const std::vector<Recent>& recents() const { return recents_; }
    [[nodiscard]] const std::vector<std::string>& folders() const { return folders_; }
    [[nodiscard]] const std::vector<std::string>& starredFiles() const { return starredFiles_; }
    [[nodiscard]] const std::vector<std::string>& starredFolders() const { return starredFolders_; }
    [[nodiscard]] const std::vector<HomeTrashRecord>& trash() const { return trash_; }
    [[nodiscard]] const HomeLocation& location() const { return location_; }
    [[nodiscard]] bool canGoBack() const { return !backStack_.empty(); }
    [[nodiscard]] bool canGoForward() const { return !forwardStack_.empty(); }
    [[nodiscard]] const std::vector<HomeLocation>& backStack() const { return backStack_; }
    [[nodiscard]] const std::vector<HomeLocation>& forwardStack() const { return forwardStack_; }
    [[nodiscard]] HomeViewMode viewMode() const { return viewMode_; }
    [[nodiscard]] HomeSort recentsSort() const { return recentsSort_; }
    [[nodiscard]] HomeSort folderSort() const { return folderSort_; }
    [[nodiscard]] HomeFilter filter() const { return filter_; }
    [[nodiscard]] HomeRecentsTab recentsTab() const { return recentsTab_; }
    [[nodiscard]] const std::string& searchText() const { return searchText_; }
    [[nodiscard]] const std::set<std::string>& selection() const { return selection_; }
    [[nodiscard]] const std::vector<HomeItem>& items() const { return items_; }
    [[nodiscard]] bool isLoading() const { return isLoading_; }
    /// The banner the application set, if any.
    [[nodiscard]] const HomeNotice* notice() const { return notice_.get(); }
    [[nodiscard]] SettingsStore& settings() const { return settings_; }
    [[nodiscard]] const HomeFiles::Places& places() const { return places_; }

    // ---- Setters with their effects
    void setViewMode(HomeViewMode mode);
    void setRecentsSort(HomeSort sort);
    void setFolderSort(HomeSort sort);
    void setFilter(HomeFilter filter);
    void setRecentsTab(HomeRecentsTab tab);
    void setSearchText(const std::string& text);
    void setSelection(std::set<std::string> selection);
    void setNotice(const HomeNotice& notice);
    void clearNotice();

    // ---- Handlers the application installs
    std::function<void(const std::string& path, bool newTab)> openHandler;
    std::function<void(const std::string& folder)> createHandler;
    std::function<void(const std::vector<std::string>& paths, const HomeMoveDestination& to)> moveHandler;
    /// Called before Home renames or trashes a file or folder, so open documents finish their saves.
    std::function<void(const std::string& path)> willMove;
    /// The application's profile (its photo folder and user), shown in the sidebar's profile row; set
    /// before the Home view is made. Without one the row reads a profile from the settings alone.
    const UserProfile* profile = nullptr;
    /// The people directory that names and pictures the senders in the bell's panel; set before the
    /// Home view is made. Without one senders show as their invitations name them.
    ProfileDirectory* people = nullptr;
    /// Whether the file at a path is shared with others through the sharing account; asked on the main
    /// thread as cards are drawn. Unset: no file is.
    std::function<bool(const std::string& path)> sharedFile;
    /// Called after Home renamed or trashed an item, so open documents follow their files.
    std::function<void(const std::string& from, const std::string& to)> fileMoved;
    Hooks hooks;

    // ---- Lists and navigation
    /// Reads a stored path or file URL into a standardized path.
    [[nodiscard]] static std::string pathFrom(const std::string& stored);
    void noteOpened(const std::string& path);
    void noteOpened(const std::string& path, double date);
    void removeFromRecents(const std::vector<HomeItem>& items);
    void setStarred(const std::string& path, bool folder, bool starred);
    std::string addFolder(const std::string& path);
    [[nodiscard]] bool isAddedFolder(const std::string& path) const;
    [[nodiscard]] std::string folderName(const std::string& path) const;
    [[nodiscard]] std::optional<Root> root(const std::string& path) const;
    [[nodiscard]] std::string title() const;
    [[nodiscard]] std::vector<Crumb> breadcrumbs() const;
    void navigate(const HomeLocation& location);
    void setLocation(const HomeLocation& location);
    void goBack();
    void goForward();
    void relocateDrafts(const std::string& path);
    void pathsChanged(const std::vector<std::string>& select, const std::optional<std::string>& show);

    // ---- Listing
    [[nodiscard]] HomeLocation effectiveLocation() const;
    [[nodiscard]] bool sortsRecents() const;
    void reload();
    /// A file or folder moved or renamed by another program: every path stored under "Pelto" and
    /// Home's recents, stars and folders follow it, and the list is read again.
    void itemMovedElsewhere(const std::string& from, const std::string& to);
    void scheduleReload();
    void applyPresentation();
    /// The shown folder being watched, if any (tests).
    [[nodiscard]] std::optional<std::string> watchedPath() const { return watchedPath_; }

    // ---- File operations
    void open(const HomeItem& item, bool inNewTab);
    void createFile();
    void duplicate(const std::vector<HomeItem>& items);
    void rename(const HomeItem& item, const std::string& name);
    void move(const std::vector<HomeItem>& items, const HomeMoveDestination& destination);
    [[nodiscard]] bool isRoot(const std::string& path) const;
    [[nodiscard]] std::vector<std::string> movable(const std::vector<std::string>& paths,
                                                   const std::string& folder) const;
    [[nodiscard]] static std::vector<std::string> movableByPath(const std::vector<std::string>& paths,
                                                                const std::string& folder);
    [[nodiscard]] std::vector<HomeItem> targets(const HomeItem& item) const;
    void addFolder();
    void removeFolder(const std::string& path);
    [[nodiscard]] bool isStarred(const HomeItem& item) const;
    void showInFileManager(const std::vector<HomeItem>& items);
    /// Asks for a name through the prompt hook; the answer trimmed, nothing when empty or cancelled.
    [[nodiscard]] std::optional<std::string> prompt(const std::string& title, const std::string& value,
                                                    const std::string& ok) const;

    // ---- Trash list
    void moveToTrash(const std::vector<HomeItem>& items);
    void restore(const std::vector<HomeItem>& items);
    void deletePermanently(const std::vector<HomeItem>& items);
    void removeFromTrashList(const std::vector<HomeItem>& items);
    /// Whether a record still names an item of the trash: its info file names its original path.
    [[nodiscard]] static bool isCurrent(const HomeTrashRecord& record);

    /// Listing helpers, pure, exposed for tests.
    struct Snapshot {
        HomeLocation location;
        std::vector<Recent> recents;
        std::vector<std::string> starredFolders, starredFiles, folders;
        std::string drafts;
        std::vector<HomeTrashRecord> trash;
        HomeRecentsTab recentsTab = HomeRecentsTab::viewed;
        HomeFiles::Places places;
        /// The names of All folders' roots, by standardized path: the storage folders would both
        /// show as "Pelto".
        std::map<std::string, std::string> rootNames;
    };
    [[nodiscard]] static std::vector<HomeItem> list(const Snapshot& snapshot);

Q_SIGNALS:
    /// Any state the views show changed.
    void changed();

private:
    void loadPersisted();
    /// Where the cloud place lies, from the settings as they are now.
    void readPlaces();
    void saveRecents();
    void saveFolders();
    void saveStarred();
    void saveTrash();
    void refreshStarredFromSettings();
    void scheduleSearch();
    void watch(const std::optional<std::string>& folder);
    void replaceReferences(const std::string& from, const std::string& to);
    void alert(const std::string& message, const std::string& detail) const;
    /// Drops the records a listing found stale (their info files no longer name them).
    void forgetRecords(const std::vector<HomeTrashRecord>& stale);
    [[nodiscard]] std::vector<std::string> readPathList(const std::string& key) const;
    void writePathList(const std::string& key, const std::vector<std::string>& paths);
    void emitChanged() { Q_EMIT changed(); }

    SettingsStore& settings_;
    std::shared_ptr<EditorClock> clock_;
    Executor background_;
    std::string drafts_;
    HomeFiles::Places places_;
    std::vector<Recent> recents_;
    std::vector<std::string> folders_, starredFiles_, starredFolders_;
    std::vector<HomeTrashRecord> trash_;
    HomeLocation location_;
    std::vector<HomeLocation> backStack_, forwardStack_;
    HomeViewMode viewMode_ = HomeViewMode::grid;
    HomeSort recentsSort_ = HomeSort::viewed;
    HomeSort folderSort_ = HomeSort::modified;
    HomeFilter filter_ = HomeFilter::all;
    HomeRecentsTab recentsTab_ = HomeRecentsTab::viewed;
    std::string searchText_;
    std::set<std::string> selection_;
    std::vector<HomeItem> items_, rawItems_;
    bool isLoading_ = false;
    std::unique_ptr<HomeNotice> notice_;
    std::uint64_t generation_ = 0;
    std::uint64_t reloadTicket_ = 0, searchTicket_ = 0;
    bool isSaving_ = false;
    QFileSystemWatcher* watcher_ = nullptr;
    std::optional<std::string> watchedPath_;
    bool watchRequested_ = false;
};

} // namespace pelto
