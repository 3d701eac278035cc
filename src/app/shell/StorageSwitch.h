#pragma once

// Changing where the person's documents live, this computer or the cloud folder, and taking the files
// along: into the cloud they move, back to this computer they are copied (the cloud copies stay).
// Items go one after another behind a progress sheet with Stop, while the window keeps serving
// events; the file work runs off the main thread and each result comes back on it.
//
// Stop ends a wait at once before the choice is committed, and nothing changes; while files are taken,
// Stop lets the item in hand finish and be recorded (its stored paths rewritten, its open documents
// following) and starts no further one: the sheet says "Stopping…" until then, and the closing alert
// comes when the work has really stopped, naming the folder under All folders that holds what stayed.
// While an item moves, its open documents' automatic saves are held, so none writes the old place
// again.

#include "services/FileTransfer.h"
#include "services/StorageLocation.h"
#include "ui/onboarding/HomeMove.h"

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace pelto {

class HomeStore;
class SettingsStore;
class StorageProgress;
class StorageProgressSheet;

class StorageSwitch final : public QObject {
    Q_OBJECT
public:
    using Job = std::function<void()>;
    struct Services {
        /// Runs file work off the main thread (the shared pool when empty); the job hands its result
        /// back through the event loop itself.
        std::function<void(Job)> background;
        /// The window the progress sheet opens on; without one the switch runs without a sheet.
        std::function<QWidget*()> window;
        /// Whether the cloud documents folder could be made (off the main thread); the real one when
        /// empty.
        std::function<bool(const std::filesystem::path&)> makeCloudFolder;
        /// Carries the shared projects of an item going to the cloud: called on the main thread, its
        /// work runs off it. Without it every item is carried.
        std::function<CarryWork(const std::filesystem::path&)> carryProjects;
        /// Before an item moves its open documents finish saving, then hold their saves until
        /// released.
        std::function<void(const std::filesystem::path&)> holdSaves;
        std::function<void(const std::filesystem::path&)> releaseSaves;
        /// `from` now lives at `to`: open documents follow.
        std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> fileMoved;
        /// Shows an alert (dropped without one).
        std::function<void(const MoveAlert&)> alert;
    };

    StorageSwitch(SettingsStore& settings, HomeStore& home, Services services, QObject* parent = nullptr);
    ~StorageSwitch() override;

    /// Records `location` as the place of the documents and, with `takeFiles`, takes the files of the
    /// old place along. Returns at once; ignored while a switch runs or when nothing would change.
    void apply(FileStorage::Location location, bool takeFiles);
    /// From the start of a switch until its last transfer was recorded.
    [[nodiscard]] bool moving() const { return moving_; }
    /// The progress of the running switch (tests press Stop through it).
    [[nodiscard]] StorageProgress* progress() const { return progress_.get(); }
    [[nodiscard]] StorageProgressSheet* sheet() const;

    /// The paragraphs of the closing alert, in the order stopped, shared, failed; `moved` says
    /// "moved" or "copied", `source` names the old place as All folders does.
    [[nodiscard]] static std::vector<std::string> notes(bool stopped, const std::string& moved,
                                                        const std::string& source, std::size_t sharedFiles,
                                                        const std::vector<std::filesystem::path>& failed);

Q_SIGNALS:
    /// A switch ended (its alert, if any, was shown) and `moving` is false.
    void finished();

private:
    struct Run;
    void found(std::optional<std::filesystem::path> destination);
    void resolvedSource(std::optional<std::filesystem::path> source);
    void nextItem();
    void carried(const std::filesystem::path& item, CarryResult result);
    void transferred(std::uint64_t token, const std::filesystem::path& item, FileStorage::TransferResult result,
                     bool moved);
    bool record(const std::filesystem::path& old, const FileStorage::TransferResult& result);
    void ending(bool stopped);
    void earlyEnd();
    void endSheet();
    void settle();
    void runInBackground(Job job);

    SettingsStore& settings_;
    HomeStore& home_;
    Services services_;
    bool moving_ = false;
    std::unique_ptr<Run> run_;
    std::unique_ptr<StorageProgress> progress_;
    QPointer<StorageProgressSheet> sheet_;
    /// Transfers started and not yet recorded: a Stop does not end the switch before they are.
    int outstanding_ = 0;
    bool ended_ = false;
};

} // namespace pelto
