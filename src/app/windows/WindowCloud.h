#pragma once

// The cloud steps of the document windows: whether a tab's file belongs to a shared project, the
// "cloud.json" entry an owner's saved file carries (a member's carries "joined.json") and the
// "unsent.json" entry of a shared file saved before the store confirmed its changes, binding a freshly
// opened file to its project, following a file that moved, and writing or removing a file's project
// entry when sharing starts or stops.
//
// A shared file may move by any road: renamed or moved in a tab (the project follows at once), or
// moved by another program while no tab showed it. Then the file's own entries name its project, and
// a project whose one remembered file is gone is taken to be this file at its new place. A file whose
// entries name a project that cannot be settled at opening keeps those entries on every save and is
// never written without them.
//
// The share controller lives above the windows: the shell hands in how to connect an editor
// (`connect`). Without it (tests of the windows, a build without sharing) files open unconnected.
// Main thread only; the store's availability question runs on the sharing worker.

#include "cloud/CloudProject.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/sync/SyncBatch.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace pelto {

class CloudSharing;
class Editor;
class EditorWindowController;

class WindowCloud final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* notConnectedTitle = "This Copy Isn\u2019t Connected";
    static constexpr const char* notFoundTitle = "This Shared File Isn\u2019t Connected";

    WindowCloud(CloudSharing& sharing, CloudProjectStore& projects, QObject* parent = nullptr);
    ~WindowCloud() override;

    /// Connects an open editor to its project (the share controller, with `waitForZone` false), handing
    /// it the batches its file kept unsent.
    std::function<void(Editor&, const CloudProjectRef&, std::vector<SyncBatch> unsent)> connect;
    /// The editor's batches that the store of the project's zone has not confirmed; none when the editor
    /// is not connected to that zone.
    std::function<std::optional<std::vector<SyncBatch>>(const Editor&, const CloudProjectRef&)> unconfirmed;

    [[nodiscard]] CloudSharing& sharing() const { return sharing_; }
    [[nodiscard]] CloudProjectStore& projects() const { return projects_; }

    /// Sharing is available, the editor has a file, and the store remembers a project for it.
    [[nodiscard]] bool isConnectedToProject(const Editor& editor) const;
    /// The entries to save with `editor`'s document to `file`: the project entry of a file of a project
    /// this user owns, and for a file of any shared project the batches the store has not confirmed
    /// (those of the connection, or, unconnected, those its file kept when it was opened).
    [[nodiscard]] std::vector<DocumentFile::ExtraEntry>
    extras(const Editor& editor, const std::optional<std::filesystem::path>& file);
    /// After `tab` opened `file`, whose container bytes were `data`: connects a file of a known
    /// project, binds a file whose own entry names a reachable project, and says so once when that
    /// project is gone.
    void documentDidOpen(EditorWindowController& tab, const std::filesystem::path& file,
                         std::span<const std::uint8_t> data);
    /// The file of a tab moved from `from` to `to` (renamed, moved in a tab or by another program): its
    /// project goes with it.
    void fileMoved(const std::filesystem::path& from, const std::filesystem::path& to);
    /// Makes `file` carry `ref` as its project entry, or none. A project this user does not own is
    /// never written into a file; an unchanged entry is not written again. `open` is the tab showing
    /// the file, if any: it takes the new date as its own.
    void markProject(const std::optional<CloudProjectRef>& ref, const std::filesystem::path& file,
                     EditorWindowController* open);

private:
    /// Keeps the batches an opened file holds unsent while the editor is not connected, so that its
    /// saves keep them too.
    void carry(Editor& editor, const CloudProjectRef& ref, std::vector<SyncBatch> unsent);
    /// Keeps the sharing entries of an opened file whose project is not settled, so that its saves
    /// write them back as they came until it is.
    void keep(Editor& editor, std::span<const std::uint8_t> data);

    CloudSharing& sharing_;
    CloudProjectStore& projects_;
    std::map<const Editor*, std::pair<CloudProjectRef, std::vector<SyncBatch>>> carried_;
    std::map<const Editor*, std::vector<DocumentFile::ExtraEntry>> kept_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pelto
