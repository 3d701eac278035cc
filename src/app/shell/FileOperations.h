#pragma once

// The commands that act on the file behind a document tab rather than on its layers: rename, move,
// star, move to the trash, show in its folder, duplicate, named versions, a local copy and a PDF of
// the page's frames. The File menu and the file name menu call them with the front tab; the inline
// rename of a tab in the strip ends in `setFileName`.
//
// Every operation that moves or removes a document file first lets the in-place write queue finish
// the writes queued before it, so no automatic save lands on a path the file has just left. Moves
// and renames never replace a file: the kernel refuses a name that is taken (no-replace rename), and
// a move onto the file of another open tab is refused before anything happens, since that tab would
// otherwise keep saving over the moved document. The version folder beside a file follows it.
//
// Questions go through `WindowAlert` (answered by tests); the dialogs that ask for a name, a place or
// a version are hooks with a Qt dialog by default, so every operation runs headless in tests.
//
//     FileOperations files(shell, settings);
//     files.setFileName(tab, "Site map");     // Plan.pelt -> Site map.pelt, Plan.versions follows

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace pelto {

class EditorWindowController;
class SettingsStore;
class WindowShell;

class FileOperations {
public:
    /// The settings key of the starred files: an array of "file://" URLs.
    static constexpr const char* starredKey = "PeltoStarredFiles";

    FileOperations(WindowShell& shell, SettingsStore& settings);

    // ---- Asking the person (hooks; Qt dialogs by default)

    /// A one-field prompt: its title, message, field label, starting value and button.
    struct Prompt {
        std::string title;
        std::string message;
        std::string label;
        std::string value;
        std::string button;
    };
    /// The typed value, or nothing when cancelled.
    std::function<std::optional<std::string>(const Prompt&)> prompt;

    /// A save dialog: its title, the proposed path (a bare name when there is no folder to start in),
    /// the file filter and the button.
    struct SaveChoice {
        std::string title;
        std::filesystem::path proposed;
        std::string filter;
        std::string button;
    };
    /// The chosen path, or nothing when cancelled. A chosen path that exists was agreed to be replaced.
    std::function<std::optional<std::filesystem::path>(const SaveChoice&)> chooseSavePath;

    /// A picker: its title, message, rows and the two buttons besides Cancel.
    struct Pick {
        std::string title;
        std::string message;
        std::vector<std::string> rows;
        std::vector<std::string> buttons;
    };
    /// The chosen row and the index of the pressed button, or nothing when cancelled.
    struct Picked {
        std::size_t row = 0;
        std::size_t button = 0;
    };
    std::function<std::optional<Picked>(const Pick&)> pick;

    /// Shows a file selected in the desktop's file manager.
    std::function<void(const std::filesystem::path&)> reveal;
    /// The system beep.
    std::function<void()> beep;
    /// The moment versions are stamped with.
    std::function<std::chrono::system_clock::time_point()> now;

    // ---- The file name of a tab

    /// The name of a tab's document: its file's name without the extension, else the document's name.
    [[nodiscard]] static std::string baseName(const EditorWindowController& tab);
    /// Asks for a new name ("Rename file") and renames.
    void renameFile(EditorWindowController& tab);
    /// Renames the tab's document to `typed`: spaces and tabs trimmed, a typed extension of the file
    /// dropped; nothing for an empty or unchanged name. A document without a file takes the name as
    /// the undoable step "Rename file"; a file is renamed in its folder ("/" becomes "-"), never over
    /// another file (an alert says why).
    void setFileName(EditorWindowController& tab, const std::string& typed);

    // ---- Moving and the trash

    /// Asks for a new place and moves the tab's file there.
    void moveFile(EditorWindowController& tab);
    /// Moves the tab's file to `destination`: nothing when it is the same file; refused when another
    /// tab has that file open; a file already there (which the person agreed to replace) goes to the
    /// trash first. True when the file moved.
    bool moveFile(EditorWindowController& tab, const std::filesystem::path& destination);
    /// Makes the tab follow its file after the file moved to `to`: the star moves with it (a starred
    /// destination keeps one star), a saved document stays saved at the new place, one with changes
    /// keeps them, and the tab watches the new place.
    void relocate(EditorWindowController& tab, const std::filesystem::path& to);
    /// After asking, closes the tab without saving and moves its file to the trash as last written;
    /// its versions stay where they are. True when the file went to the trash.
    bool moveToTrash(EditorWindowController& tab);
    /// Shows the tab's file in its folder.
    void goToFolder(EditorWindowController& tab);
    /// Opens a copy of the tab's document, named "<name> (Copy)", in a new untitled tab.
    EditorWindowController& duplicate(EditorWindowController& tab);

    // ---- Stars

    /// The key of a file in the starred list: its absolute "file://" URL.
    [[nodiscard]] static std::string starKey(const std::filesystem::path& file);
    [[nodiscard]] bool isStarred(const std::filesystem::path& file) const;
    void toggleStar(const std::filesystem::path& file);

    // ---- Named versions

    /// Asks for a title and saves a version of the tab's document beside its file; a document without
    /// a file is saved first (nothing when that is cancelled).
    void saveVersion(EditorWindowController& tab);
    /// Lists the versions of the tab's file and restores the chosen one as the undoable step "Restore
    /// version", or opens it as a copy in a new tab.
    void showVersionHistory(EditorWindowController& tab);

    // ---- Writing copies

    /// Asks for a place ("<name> copy") and writes the document there; the tab keeps its own file and
    /// unsaved state.
    void saveLocalCopy(EditorWindowController& tab);
    /// Asks for a place ("<name>.pdf") and writes the page's top-level frames there as one PDF, one
    /// page a frame in reading order, then shows it in its folder. No PDF or a failed write beeps.
    void exportFramesToPDF(EditorWindowController& tab);

    // ---- The application

    /// The filter of the open dialog: the document types (current, then legacy) and the Figma types.
    [[nodiscard]] static std::string openDialogFilter();
    /// The about panel with the build's description.
    static void showAbout(QWidget* parent);

private:
    void waitForWrites(EditorWindowController& tab);
    void alert(const std::string& message, const std::string& informative);

    WindowShell& shell_;
    SettingsStore& settings_;
};

} // namespace pelto
