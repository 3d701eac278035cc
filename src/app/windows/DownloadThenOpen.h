#pragma once

// Opening a file whose content is still in a cloud drive: the drive is asked to download it, a
// window-modal progress sheet waits (polling every 0.3 s, with no time limit) until the content is
// there, then the file opens the normal way. A download error ends the waiting with "Couldn't
// Download", whose "Try Again" starts over; Stop ends the waiting and opens nothing (the download
// asked for is not withdrawn).
//
// On this system no cloud drive places files in the file system, so `CloudDrive::local()` knows no
// cloud file and opening never comes here; the layer is complete for a drive that does, and tests
// drive it with a fake one.

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QDialog;
class QWidget;

namespace pelto {

class EditorClock;
class StorageProgress;

/// What a cloud drive says about a file.
class CloudDrive {
public:
    enum class Status { notInCloud, notDownloaded, downloaded };
    virtual ~CloudDrive() = default;
    /// The file's state, read afresh each time; none when it cannot be examined.
    [[nodiscard]] virtual std::optional<Status> status(const std::filesystem::path& path) = 0;
    /// Asks for the content; the error's description when the request fails.
    virtual std::optional<std::string> startDownloading(const std::filesystem::path& path) = 0;
    /// The error the drive reports for the file's download, if any.
    [[nodiscard]] virtual std::optional<std::string> downloadError(const std::filesystem::path& path) = 0;

    /// Whether the file is a placeholder whose content is only in the cloud.
    [[nodiscard]] bool isOnlyInCloud(const std::filesystem::path& path) {
        return status(path) == Status::notDownloaded;
    }
    /// The drive of this system: every file is local.
    [[nodiscard]] static CloudDrive& local();
};

class DownloadThenOpen final : public QObject {
    Q_OBJECT
public:
    static constexpr double pollInterval = 0.3;

    /// Starts downloading `path` and waiting over `window`; `open` runs once the content is there.
    /// The flow deletes itself when it ends.
    ~DownloadThenOpen() override;
    static DownloadThenOpen* start(const std::filesystem::path& path, CloudDrive& drive, EditorClock& clock,
                                   QWidget* window, std::function<void(const std::filesystem::path&)> open);

    /// The progress sheet while it is shown.
    [[nodiscard]] QDialog* sheet() const { return sheet_.data(); }
    /// Stop: the waiting ends within one poll and nothing opens.
    void stop();

private:
    DownloadThenOpen(const std::filesystem::path& path, CloudDrive& drive, EditorClock& clock,
                     QWidget* window, std::function<void(const std::filesystem::path&)> open);
    void begin();
    void poll();
    void finish(bool open);
    void endSheet();
    void couldNotDownload(const std::string& error);

    std::filesystem::path path_;
    CloudDrive& drive_;
    EditorClock& clock_;
    QPointer<QWidget> window_;
    std::function<void(const std::filesystem::path&)> open_;
    std::unique_ptr<StorageProgress> progress_;
    QPointer<QDialog> sheet_;
};

} // namespace pelto
