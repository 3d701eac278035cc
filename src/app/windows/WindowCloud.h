#pragma once

// The cloud steps of the document windows: whether a tab's file belongs to a shared project, the
// "cloud.json" entry an owner's saved file carries, binding a freshly opened file to its project, and
// writing or removing a file's project entry when sharing starts or stops.
//
// The share controller lives above the windows: the shell hands in how to connect an editor
// (`connect`). Without it (tests of the windows, a build without sharing) files open unconnected.
// Main thread only; the store's availability question runs on the sharing worker.

#include "cloud/CloudProject.h"
#include "core/document/file/DocumentFile.h"

#include <QObject>

#include <filesystem>
#include <functional>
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

    WindowCloud(CloudSharing& sharing, CloudProjectStore& projects, QObject* parent = nullptr);
    ~WindowCloud() override;

    /// Connects an open editor to its project (the share controller, with `waitForZone` false).
    std::function<void(Editor&, const CloudProjectRef&)> connect;

    [[nodiscard]] CloudSharing& sharing() const { return sharing_; }
    [[nodiscard]] CloudProjectStore& projects() const { return projects_; }

    /// Sharing is available, the editor has a file, and the store remembers a project for it.
    [[nodiscard]] bool isConnectedToProject(const Editor& editor) const;
    /// The project entry to save with `file`: one for a file of a project this user owns, else none.
    [[nodiscard]] std::vector<DocumentFile::ExtraEntry> extras(const std::optional<std::filesystem::path>& file) const;
    /// After `tab` opened `file`, whose container bytes were `data`: connects a file of a known
    /// project, binds a file whose own entry names a reachable project, and says so once when that
    /// project is gone.
    void documentDidOpen(EditorWindowController& tab, const std::filesystem::path& file,
                         std::span<const std::uint8_t> data);
    /// Makes `file` carry `ref` as its project entry, or none. A project this user does not own is
    /// never written into a file; an unchanged entry is not written again. `open` is the tab showing
    /// the file, if any: it takes the new date as its own.
    void markProject(const std::optional<CloudProjectRef>& ref, const std::filesystem::path& file,
                     EditorWindowController* open);

private:
    CloudSharing& sharing_;
    CloudProjectStore& projects_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pelto
