#pragma once

// The documents of the main window: it makes the window on first use, opens document files into tabs
// (a file already open is brought to the front), makes new documents, and owns what every tab shares
// (the tile renderer and its workers, the clock, the crash backups, the in-place saving). The
// application object (app/shell) runs start-up and quitting around it.
//
//     WindowShell shell;
//     shell.open("/home/me/Logo.pelt");     // a tab, or an alert saying why not
//     shell.host().show();

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pelto {

class Autosave;
class CloudDrive;
class Document;
class DocumentCache;
class Editor;
class EditorClock;
class InPlaceSaver;
class InteractionPanelState;
class EditorWindowController;
class HomeStore;
class HomeThumbnails;
class Inbox;
class TabWindowHost;
class TileExecutor;
class TileRenderer;
class WindowCloud;

class WindowShell final : public QObject {
    Q_OBJECT
public:
    /// How long the autosave service waits after the last change, and at most after the first.
    static constexpr double autosaveDelay = 2;
    static constexpr double autosaveMaxDelay = 20;

    /// A shell drawing tiles with `renderer` on `executor` (the scene renderer on the process's
    /// workers when none are given), animating and autosaving on `clock`, keeping crash backups in
    /// `backups` (the user's backup folder when none is given).
    explicit WindowShell(std::shared_ptr<EditorClock> clock = nullptr,
                         std::shared_ptr<TileRenderer> renderer = nullptr, TileExecutor* executor = nullptr,
                         std::optional<std::filesystem::path> backups = std::nullopt);
    ~WindowShell() override;

    /// The main window, made on first use.
    [[nodiscard]] TabWindowHost& host();
    /// A new, empty document in a new tab.
    EditorWindowController& newDocument();
    /// Opens the document file at `path` in a tab, or brings its tab to the front. A new, untouched
    /// untitled tab takes the file in its place. On failure an alert says why and nothing opens.
    EditorWindowController* open(const std::filesystem::path& path);
    /// Adds a tab for a loaded document; `path` is its file, if any. The autosave service backs it up
    /// from now on unless `track` is false (a recovered backup is tracked with its own folder).
    EditorWindowController& addDocument(Document document, std::optional<std::filesystem::path> path,
                                        bool track = true);
    /// Renames the document of a tab: an unsaved one takes the name, a file is moved to the new name
    /// beside it (never over another file).
    void setFileName(EditorWindowController& tab, const std::string& name);
    /// Takes over renaming when set (the application's file operations, which also move the file's
    /// versions and star).
    std::function<void(EditorWindowController&, const std::string&)> renamer;
    [[nodiscard]] Autosave& autosave() const { return *autosave_; }
    [[nodiscard]] InPlaceSaver& saver() const { return *saver_; }
    /// Where placeholder files of a cloud drive are downloaded before they open (`open` then answers
    /// nothing and the tab comes later); none: this system's drive, where no file is one.
    CloudDrive* cloudDrive = nullptr;
    /// Takes files that are not documents of ours (imports) before `open` reads them; true when it
    /// took the file.
    std::function<bool(const std::filesystem::path&)> importer;
    /// The file types the open dialog offers.
    QString openDialogFilter = QStringLiteral("Documents (*.pelt)");
    /// Hands over documents decoded ahead of opening; the file is decoded at once without one.
    DocumentCache* documentCache = nullptr;
    /// Readies the editor of every new tab before its document shows (the user's preferences).
    std::function<void(Editor&)> prepareEditor;
    /// Readies every new document tab once it is made, before it is added to the window (the user's
    /// preferences for its canvas and gestures).
    std::function<void(EditorWindowController&)> prepareTab;
    /// The application's record of the open interaction editor, handed to every new tab.
    InteractionPanelState* interactions = nullptr;
    /// Answers the save dialog of every tab (tests).
    std::function<std::optional<std::filesystem::path>(const EditorWindowController&)> chooseSavePath;
    /// Where the save dialog starts for `tab`: its title as a document file, in Home's Drafts folder
    /// (made when missing) while the document has no file yet.
    [[nodiscard]] std::filesystem::path proposedSavePath(const EditorWindowController& tab) const;
    /// The tab showing the file at `path`, if one does: the same path, or another name of the same file
    /// (through a link, "..", a hard link).
    [[nodiscard]] EditorWindowController* tabForFile(const std::filesystem::path& path) const;
    /// Shows a loaded document in the first untouched untitled tab, or else in a new tab, zoomed to fit.
    EditorWindowController& showDocument(Document document, std::optional<std::filesystem::path> path);
    /// The application's Home store and its pictures, shown in the Home tab and told of opened files;
    /// set before the window is first made.
    HomeStore* homeStore = nullptr;
    HomeThumbnails* homeThumbnails = nullptr;
    /// The invitations the Home bell shows.
    Inbox* inbox = nullptr;
    /// The cloud steps of opened and saved files, when sharing is set up (the application's).
    WindowCloud* cloud = nullptr;
    /// Before Home renames or trashes `path`: the automatic saves of tabs of files there finish, so
    /// none writes the old path again afterwards.
    void settleSavesUnder(const std::filesystem::path& path);
    /// `settleSavesUnder`, then no automatic save writes there until `releaseSavesUnder`: a move of
    /// `path` that runs while the window serves events cannot be undone by a save to the old place.
    void holdSavesUnder(const std::filesystem::path& path);
    void releaseSavesUnder(const std::filesystem::path& path);
    /// Home moved `from` to `to` (a rename, or into the trash): every tab of a file at or under `from`
    /// follows its file.
    void filesMoved(const std::filesystem::path& from, const std::filesystem::path& to);
    /// The first tab holding a new, untouched untitled document (fewer than two layers), if any.
    [[nodiscard]] EditorWindowController* emptyUntitledTab() const;

private:
    std::shared_ptr<EditorClock> clock_;
    std::shared_ptr<TileRenderer> renderer_;
    TileExecutor& executor_;
    std::unique_ptr<InPlaceSaver> saver_;
    std::unique_ptr<Autosave> autosave_;
    std::unique_ptr<TabWindowHost> host_;
};

} // namespace pelto
