#pragma once

// The least form of the application shell for the main window: it makes the window on first use,
// opens document files into tabs (a file already open is brought to the front), makes new documents,
// and owns what every tab shares (the tile renderer and its workers, the clock). The full shell, with
// menus, recents and the quit path, replaces it.
//
//     WindowShell shell;
//     shell.open("/home/me/Logo.pelt");     // a tab, or an alert saying why not
//     shell.host().show();

#include <QObject>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace pelto {

class Document;
class EditorClock;
class EditorWindowController;
class TabWindowHost;
class TileExecutor;
class TileRenderer;

class WindowShell final : public QObject {
    Q_OBJECT
public:
    /// A shell drawing tiles with `renderer` on `executor` (the scene renderer on the process's
    /// workers when none are given) and animating on `clock`.
    explicit WindowShell(std::shared_ptr<EditorClock> clock = nullptr, std::shared_ptr<TileRenderer> renderer = nullptr,
                         TileExecutor* executor = nullptr);
    ~WindowShell() override;

    /// The main window, made on first use.
    [[nodiscard]] TabWindowHost& host();
    /// A new, empty document in a new tab.
    EditorWindowController& newDocument();
    /// Opens the document file at `path` in a tab, or brings its tab to the front. On failure an alert
    /// says why and nothing opens.
    EditorWindowController* open(const std::filesystem::path& path);
    /// Adds a tab for a loaded document; `path` is its file, if any.
    EditorWindowController& addDocument(Document document, std::optional<std::filesystem::path> path);
    /// The tab showing the file at `path`, if one does.
    [[nodiscard]] EditorWindowController* tabForFile(const std::filesystem::path& path) const;

private:
    std::shared_ptr<EditorClock> clock_;
    std::shared_ptr<TileRenderer> renderer_;
    TileExecutor& executor_;
    std::unique_ptr<TabWindowHost> host_;
};

} // namespace pelto
