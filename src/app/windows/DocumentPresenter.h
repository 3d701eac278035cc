#pragma once

// Watches the file of one open document and hands what others do to it to the document's tab:
// content replaced (by another window of ours through the presenter registry, or by any program
// through the folder watcher), the file moved or renamed, deleted, or moved to the trash. The tab's
// own writes are recognised by the stamp they left and never reported.
//
// A deletion is looked at again 0.3 s later: a writer that deletes and recreates a file has then
// changed it, not removed it. Main thread, except `ownWriteLanding` and `ownWriteFinished`, which a
// write of the tab calls on the thread that writes (a worker for automatic saves).

#include "app/windows/FilePresenters.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class EditorClock;
class EditorWindowController;
class FolderWatcher;

class DocumentPresenter final : public FilePresenter {
    Q_OBJECT
public:
    static constexpr double deletionRecheck = 0.3;

    DocumentPresenter(EditorWindowController& controller, EditorClock& clock);
    ~DocumentPresenter() override;

    /// Presents the file at `path` (standardized), following a new path; clears `keepingMine`.
    void track(const std::filesystem::path& path);
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    /// The person chose to keep their version over the other one; until the next `track`, further
    /// outside changes ask nothing.
    bool keepingMine = false;
    /// The developer check of following outside changes: real tabs on files in a temporary folder,
    /// another process writing, renaming, deleting and trashing them. The failure lines ("file
    /// checks: …"), none when all passed. Main thread; turns the event loop while it waits.
    [[nodiscard]] static std::vector<std::string> fileChecks();
    /// Reports the folder's waiting events now (tests).
    void drainEvents();

    void presentedItemChanged() override;
    void ownWriteFinished(const FileStamp& stamp, int written) override;
    void ownWriteLanding(int written) override;

private:
    void changedOnDisk(const std::filesystem::path& path);
    void movedOnDisk(const std::filesystem::path& from, const std::filesystem::path& to);
    void removedOnDisk(const std::filesystem::path& path);
    [[nodiscard]] bool isOwnWrite() const;
    /// Watches the folder of the presented file and the home trash, and follows the file itself.
    void watchFolders();

    EditorWindowController& controller_;
    EditorClock& clock_;
    std::unique_ptr<FolderWatcher> watcher_;
    std::filesystem::path path_;
    mutable std::mutex ownLock_;
    std::optional<FileStamp> ownStamp_;
};

} // namespace pelto
