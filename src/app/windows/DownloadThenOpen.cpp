#include "app/windows/DownloadThenOpen.h"

#include "app/windows/WindowAlert.h"
#include "editor/EditorClock.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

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

void DownloadThenOpen::begin() {
    stopped_ = false;
    if (const std::optional<std::string> error = drive_.startDownloading(path_)) {
        couldNotDownload(*error);
        return;
    }
    auto* sheet = new QDialog(window_);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setFixedSize(400, 136);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 16, 20, 16);
    auto* title = new QLabel(QString::fromStdString("Downloading " + quotedName(path_)), sheet);
    title->setTextFormat(Qt::PlainText); // a file name is text, never markup
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    auto* waiting = new QLabel(QStringLiteral("From the cloud drive\u2026"), sheet);
    waiting->setTextFormat(Qt::PlainText);
    column->addWidget(waiting);
    auto* bar = new QProgressBar(sheet);
    bar->setRange(0, 0); // no count is known
    bar->setTextVisible(false);
    column->addWidget(bar);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* stopButton = new QPushButton(QStringLiteral("Stop"), sheet);
    stopButton->setToolTip(QStringLiteral("Stop downloading; the file stays in the cloud drive"));
    row->addWidget(stopButton);
    column->addLayout(row);
    connect(stopButton, &QPushButton::clicked, this, &DownloadThenOpen::stop);
    connect(sheet, &QDialog::rejected, this, &DownloadThenOpen::stop); // Escape
    sheet_ = sheet;
    sheet->open();
    clock_.schedule(0, this, [this] { poll(); });
}

void DownloadThenOpen::stop() {
    stopped_ = true;
}

void DownloadThenOpen::poll() {
    // A file that stops being a cloud placeholder, or cannot be examined, goes to the normal open,
    // which reports its own errors.
    const std::optional<CloudDrive::Status> status = drive_.status(path_);
    if (status != CloudDrive::Status::notDownloaded) {
        finish(true);
        return;
    }
    if (stopped_) {
        finish(false);
        return;
    }
    if (const std::optional<std::string> error = drive_.downloadError(path_)) {
        if (sheet_)
            sheet_->deleteLater();
        couldNotDownload(*error);
        return;
    }
    clock_.schedule(pollInterval, this, [this] { poll(); });
}

void DownloadThenOpen::finish(bool open) {
    if (sheet_) {
        sheet_->hide();
        sheet_->deleteLater();
    }
    if (open && !stopped_ && open_)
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
