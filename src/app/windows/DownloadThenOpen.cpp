#include "app/windows/DownloadThenOpen.h"

#include "app/windows/WindowAlert.h"
#include "editor/EditorClock.h"
#include "ui/onboarding/StorageProgress.h"

namespace pelto {
namespace {

class LocalDrive final : public CloudDrive {
public:
    std::optional<Status> status(const std::filesystem::path&) override { return Status::notInCloud; }
    std::optional<std::string> startDownloading(const std::filesystem::path&) override {
        return std::nullopt;
    }
    std::optional<std::string> downloadError(const std::filesystem::path&) override { return std::nullopt; }
};

std::string quotedName(const std::filesystem::path& path) {
    return "\u201c" + path.stem().string() + "\u201d";
}

} // namespace

CloudDrive& CloudDrive::local() {
    static LocalDrive drive;
    return drive;
}

DownloadThenOpen::DownloadThenOpen(const std::filesystem::path& path, CloudDrive& drive, EditorClock& clock,
                                   QWidget* window, std::function<void(const std::filesystem::path&)> open)
    : path_(path), drive_(drive), clock_(clock), window_(window), open_(std::move(open)) {}

DownloadThenOpen* DownloadThenOpen::start(const std::filesystem::path& path, CloudDrive& drive,
                                          EditorClock& clock, QWidget* window,
                                          std::function<void(const std::filesystem::path&)> open) {
    auto* flow = new DownloadThenOpen(path, drive, clock, window, std::move(open));
    flow->begin();
    return flow;
}

DownloadThenOpen::~DownloadThenOpen() = default;

void DownloadThenOpen::begin() {
    progress_.reset();
    if (const std::optional<std::string> error = drive_.startDownloading(path_)) {
        couldNotDownload(*error);
        return;
    }
    progress_ = std::make_unique<StorageProgress>("Downloading " + quotedName(path_));
    progress_->waiting = "From the cloud drive\u2026";
    progress_->stopHelp = "Stop downloading; the file stays in the cloud drive";
    sheet_ = StorageProgressSheet::present(*progress_, window_);
    clock_.schedule(0, this, [this] { poll(); });
}

void DownloadThenOpen::stop() {
    if (progress_)
        progress_->stop();
}

void DownloadThenOpen::poll() {
    // A file that stops being a cloud placeholder, or cannot be examined, goes to the normal open,
    // which reports its own errors.
    const std::optional<CloudDrive::Status> status = drive_.status(path_);
    if (status != CloudDrive::Status::notDownloaded) {
        finish(true);
        return;
    }
    if (progress_->stopped()) {
        finish(false);
        return;
    }
    if (const std::optional<std::string> error = drive_.downloadError(path_)) {
        endSheet();
        couldNotDownload(*error);
        return;
    }
    clock_.schedule(pollInterval, this, [this] { poll(); });
}

void DownloadThenOpen::endSheet() {
    if (auto* sheet = static_cast<StorageProgressSheet*>(sheet_.data()))
        sheet->end();
}

void DownloadThenOpen::finish(bool open) {
    endSheet();
    if (open && !progress_->stopped() && open_)
        open_(path_);
    deleteLater();
}

void DownloadThenOpen::couldNotDownload(const std::string& error) {
    const WindowAlert alert{"Couldn\u2019t Download " + quotedName(path_),
                            "Check that this computer is online and signed in to its cloud drive, then try "
                            "again. (" +
                                error + ")",
                            {"Try Again", "Cancel"}};
    // Without a window (and no check answering) the question is not shown.
    if (!WindowAlert::answerForChecks && !window_) {
        deleteLater();
        return;
    }
    if (alert.run(window_) == WindowAlert::firstButton) {
        begin();
        return;
    }
    deleteLater();
}

} // namespace pelto
