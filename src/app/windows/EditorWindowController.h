#pragma once

// One open document as a tab of the main window. It owns the document's `Editor` and, beside it, the
// canvas `Interaction`; it builds the tab's widgets (canvas between the left panel and the inspector,
// the toolbar and the toast over the canvas, the two resize edges, the performance readout), keeps
// the window title in step with the editor, and answers the questions asked when the tab closes.
//
// Panel widths: the left panel 201…501, the inspector 241…501, both 301 at start and after a double
// click on their edge. A drag past a limit rubber-bands (never more than 120 points beyond) and
// springs back to the limit on release.
//
// What the file behind the document does (saving, presenting outside changes) is the shell's: it
// installs the hooks below. Main thread only.

#include "app/windows/FilePresenters.h"
#include "app/windows/TabController.h"
#include "core/model/Geometry.h"

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QTimer;
class QUrl;
class QWidget;

namespace pelto {

namespace MenuPanel {
class Session;
}
class AgentRunner;
class CanvasKeyHandback;
class CanvasView;
class ConflictStore;
class ConstraintSpring;
class Document;
class DocumentPresenter;
class WindowCloud;
class InPlaceSaver;
class Editor;
class EditorClock;
class Interaction;
class InteractionPanelState;
class MCPHost;
class MoodboardSyncer;
class PanelEdge;
class PanelHostView;
class RenameSheet;
struct RecoveredBackup;
class TileExecutor;
class ProfileDirectory;
class UserProfile;
class TileRenderer;
class ToastView;

class EditorWindowController final : public QObject, public TabController {
    Q_OBJECT
public:
    struct PanelLimits {
        double minimum;
        double maximum;
    };
    static constexpr PanelLimits leftLimits{201, 501};
    static constexpr PanelLimits rightLimits{241, 501};
    static constexpr double startWidth = 301;
    static constexpr double rubberbandLimit = 120;

    /// The tab of an editor that is already loaded; animations take their time from `clock`.
    /// `interactions` is the application's record of the open interaction editor (none: the tab's
    /// inspector keeps its own).
    EditorWindowController(std::unique_ptr<Editor> editor, std::shared_ptr<TileRenderer> renderer,
                           TileExecutor& executor, std::shared_ptr<EditorClock> clock,
                           InteractionPanelState* interactions = nullptr);
    ~EditorWindowController() override;

    [[nodiscard]] Editor& editor() const { return *editor_; }
    [[nodiscard]] Interaction& interaction() const { return *interaction_; }
    [[nodiscard]] CanvasView& canvas() const { return *canvas_; }
    [[nodiscard]] ToastView& toast() const { return *toast_; }
    [[nodiscard]] PanelHostView& leftHost() const { return *leftHost_; }
    [[nodiscard]] PanelHostView& rightHost() const { return *rightHost_; }
    [[nodiscard]] PanelEdge& leftEdge() const { return *leftEdge_; }
    [[nodiscard]] PanelEdge& rightEdge() const { return *rightEdge_; }
    [[nodiscard]] QWidget& toolbar() const { return *toolbar_; }
    [[nodiscard]] QLabel& statusLabel() const { return *statusLabel_; }
    /// The widths the panels return to when shown again (left, right).
    [[nodiscard]] std::pair<double, double> panelWidths() const { return panelWidths_; }
    /// The widths the panel columns have now (rubber-banded or springing).
    [[nodiscard]] double leftWidth() const { return leftWidth_; }
    [[nodiscard]] double rightWidth() const { return rightWidth_; }
    [[nodiscard]] bool springRunning() const;
    /// Whether keys typed at `widget` reach the document's commands: it is the tab itself, the canvas,
    /// or lies in a panel beside the canvas (the layers, the inspector, the toolbar). Anything else
    /// of the tab floats over it and keeps its keys.
    [[nodiscard]] bool passesKeysFrom(const QWidget& widget) const;

    /// The resting width of a proposed one: the minimum at or below it, else rounded, at most 501.
    [[nodiscard]] static double clamp(double proposed, PanelLimits limits);

    // TabController
    [[nodiscard]] QWidget* rootWidget() override;
    [[nodiscard]] QWidget* focusTarget() override;
    [[nodiscard]] std::string title() const override;
    [[nodiscard]] bool showsUnsavedMark() const override;
    [[nodiscard]] bool hasUnsavedChanges() const override;
    [[nodiscard]] bool confirmClose() override;
    void detach() override;
    void didClose() override;

    /// The window title and the strip follow the editor; called one turn after each change.
    void updateTitle();
    /// Hides both panels and edges (the toolbar stays) while the editor shows its interface.
    void toggleMinimizedPanels(bool minimized);
    /// Opens the document's variables window, or brings it forward when it is open.
    void openVariables();
    /// Shows or hides the readout of the node count and the tile cache, refreshed every 0.25 s.
    void togglePerformanceReadout();
    /// Springs the inspector to the clamp of `width` (the self-test).
    void setRightPanelWidthForTesting(double width);
    /// The text of the readout now.
    [[nodiscard]] QString readoutText() const;

    /// Drag steps of the edges, as the edges report them (tests call them directly).
    void resizeLeft(double proposed) { resizePanel(Side::left, proposed); }
    void endLeft(double proposed) { endPanel(Side::left, proposed); }
    void resetLeft() { resetPanel(Side::left); }
    void resizeRight(double proposed) { resizePanel(Side::right, proposed); }
    void endRight(double proposed) { endPanel(Side::right, proposed); }
    void resetRight() { resetPanel(Side::right); }

    /// The canvas's context menu for a right click at page point `at`; `onEmpty` when it hit no
    /// layer (CanvasContextMenu.cpp). Its items act on this tab's editor while the tab lives.
    [[nodiscard]] std::unique_ptr<QMenu> contextMenu(std::optional<Point> at, bool onEmpty);
    /// The menu the canvas shows now (the last one built), for tests.
    [[nodiscard]] QMenu* shownContextMenu() const { return contextMenu_.get(); }
    /// Opens a moodboard's page or folder (the desktop's handler by default; tests record it).
    std::function<void(const QUrl&)> openURL;
    /// Asks for another folder for a moodboard whose folder is gone; none cancels. A folder dialog by
    /// default; tests answer it.
    std::function<std::optional<std::filesystem::path>()> chooseMoodboardFolder;

    // ---- The file (EditorWindowFiles.cpp)

    /// What the file was when this tab last opened, reloaded or saved it; none without a file.
    [[nodiscard]] const std::optional<FileStamp>& diskStamp() const { return diskStamp_; }
    /// Notes the file's stamp and presents the file (or stops presenting when there is none).
    void noteDiskState();
    /// The file presenter of this tab, while its document has a file.
    [[nodiscard]] DocumentPresenter* presenter() const { return presenter_.get(); }
    /// Stops presenting the file.
    void stopPresenting();
    /// Somebody else changed the file: a clean document reloads silently; one with changes asks once
    /// ("Keep Mine" holds until the next save or reload).
    void fileChangedOnDisk();
    /// The file was moved or renamed elsewhere: the tab follows it; moved to the trash, the document
    /// stays open without a file, unsaved.
    void fileMovedOnDisk(const std::optional<std::filesystem::path>& from, const std::filesystem::path& to);
    /// Told after the file moved elsewhere (`from` known, not into the trash), and with none and the
    /// trashed path after it went to the trash: the shell's stored paths and Home follow.
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)>
        fileMovedElsewhere;
    /// The file was deleted elsewhere: the document stays open, unsaved, keeping its path.
    void fileDeletedOnDisk();
    /// Loads the file's current content, keeping the page and viewport when the page still exists. The
    /// file is read and decoded away from the main thread; the version is shown when it comes back,
    /// unless the file moved meanwhile, or the clean document took changes (then the person is asked).
    void reloadFromDisk();
    /// Keeps the file's versions saved in two places at once as copies beside it and tells the person,
    /// offering to open the copy (one) or show the folder (several).
    void resolveConflicts();
    /// Where this tab's file's conflict versions are reported; none: this system's (no file has any).
    ConflictStore* conflicts = nullptr;
    /// Opens a kept conflict copy in a tab of its own (the shell's open).
    std::function<void(const std::filesystem::path&)> openCopy;
    /// Save (or Save As): writes the document to its file or to a chosen one; true when written.
    bool saveDocument(bool saveAs);

    /// The developer check of saving in place, crash backups, closing and the unsaved dot: real tabs
    /// and autosave services on files in a temporary folder. `backupFollowsFile` is the shell's rule
    /// for a recovered backup of a file (not checked when empty). The failure lines ("autosave: …"),
    /// none when all passed. Main thread; turns the event loop while it waits.
    [[nodiscard]] static std::vector<std::string>
    autosaveChecks(const std::function<bool(const RecoveredBackup&, bool alreadyOpen)>& backupFollowsFile);

    /// The in-place saving of the shell, if any (waits for running writes before a save, the dot).
    InPlaceSaver* saver = nullptr;
    /// The shell's cloud steps (project entry on save, shared files' dates), if sharing is set up.
    WindowCloud* cloud = nullptr;
    /// Asks where to save (Save As, a document without a file); none cancels. A save dialog by
    /// default; tests answer it.
    std::function<std::optional<std::filesystem::path>(const EditorWindowController&)> chooseSavePath;
    /// Replaces the save of the close question (tests); the tab's own `saveDocument` otherwise.
    std::function<bool(EditorWindowController&, bool saveAs)> save;
    /// The tab's closing steps of the shell: its backup, its in-place saving, its file presenter.
    std::function<void(EditorWindowController&)> closed;
    /// The name the inspector's own avatar shows; the login name until the shell hands the profile's.
    void setProfileName(std::function<std::string()> name);
    /// The local user's profile: the inspector's own avatar shows its name, photo and colour and
    /// follows every change of them.
    void setProfile(const UserProfile* profile);
    /// The people directory the inspector's collaborator avatars take their photos from.
    void setPeople(ProfileDirectory* people);
    /// The application's MCP host and agent runner, for the inspector's agents block.
    void setAgents(MCPHost* host, AgentRunner* runner);
    /// The stored "Snap to layout guides" preference, read and set by the inspector's zoom menu; the
    /// shell that owns the preferences fills both (without them the option shows unticked).
    std::function<bool()> snapToLayoutGrids;
    std::function<void(bool)> setSnapToLayoutGrids;

    // ---- Placing, exporting, copying and renaming layers (EditorWindowCommands.cpp)

    /// Asks for image files and places them at the centre of the view as one undo step.
    void placeImage();
    /// Asks for a folder and exports the selected top-level layers (else the page's layers) by their
    /// export settings, then shows the folder. Answers the files written.
    std::vector<std::filesystem::path> exportSelection();
    /// Copies the last selected top-level layer as PNG at scale 2, or as SVG text; says so in a toast.
    void copyAsPNG();
    void copyAsSVG();
    /// "Rename": several selected layers open the batch rename sheet, one starts its inline rename in
    /// the layers list.
    void rename();
    /// The batch rename sheet while it is open.
    [[nodiscard]] RenameSheet* renameSheet() const;

    /// Ask for image files to place and for the export folder; an empty answer cancels. File dialogs
    /// by default; tests answer them.
    std::function<std::vector<std::filesystem::path>()> chooseImageFiles;
    std::function<std::optional<std::filesystem::path>()> chooseExportFolder;
    /// Shows an export folder in the file manager (tests record it instead).
    std::function<void(const std::filesystem::path&)> revealFolder;

private:
    /// The version `reloadFromDisk` read from `path`, back on the main thread.
    void showReloaded(const std::string& path, bool wasClean, Document document);
    /// Closes the tab's menus and the inspector's popovers, before a dialog that takes the window.
    void closePopovers();
    enum class Side { left, right };
    std::function<std::string()> profileName_;
    void buildLayout();
    void layoutTab();
    void setPanelsVisible(bool visible);
    void setWidth(Side side, double width);
    [[nodiscard]] ConstraintSpring& spring(Side side);
    void resizePanel(Side side, double proposed);
    void endPanel(Side side, double proposed);
    void resetPanel(Side side);
    /// The moodboard items of the context menu for the moodboards the selection lies in.
    void addMoodboardItems(QMenu& menu);

    std::shared_ptr<EditorClock> clock_;
    InteractionPanelState* interactions_ = nullptr;
    std::unique_ptr<Editor> editor_;
    std::unique_ptr<Interaction> interaction_;
    /// Keeps the document's moodboard frames in step with their boards; goes before the editor.
    std::unique_ptr<MoodboardSyncer> moodboards_;
    std::unique_ptr<QWidget> root_;
    CanvasView* canvas_ = nullptr;
    PanelHostView* leftHost_ = nullptr;
    PanelHostView* rightHost_ = nullptr;
    QWidget* toolbar_ = nullptr;
    ToastView* toast_ = nullptr;
    PanelEdge* leftEdge_ = nullptr;
    PanelEdge* rightEdge_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QTimer* statusTimer_ = nullptr;
    ConstraintSpring* leftSpring_ = nullptr;
    ConstraintSpring* rightSpring_ = nullptr;
    double leftWidth_ = startWidth;
    double rightWidth_ = startWidth;
    std::pair<double, double> panelWidths_{startWidth, startWidth};
    std::optional<FileStamp> diskStamp_;
    std::unique_ptr<DocumentPresenter> presenter_;
    bool titleQueued_ = false;
    bool initialFitDone_ = false;
    std::unique_ptr<QMenu> contextMenu_;
    /// Hands the keys back to the canvas from the panels.
    std::unique_ptr<CanvasKeyHandback> keyHandback_;
    QPointer<RenameSheet> renameSheet_;
    /// Destroyed before `contextMenu_`, which it may be showing.
    std::unique_ptr<MenuPanel::Session> menus_;
};

} // namespace pelto
