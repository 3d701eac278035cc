#include "app/shell/OnboardingHost.h"

#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowAlert.h"
#include "app/windows/WindowShell.h"
#include "services/FileTransfer.h"
#include "services/SettingsStore.h"
#include "services/UserProfile.h"
#include "ui/home/HomeStore.h"
#include "ui/onboarding/HomeMove.h"
#include "ui/onboarding/OnboardingSheet.h"

#include <QFileDialog>

#include <algorithm>
#include <future>

namespace fs = std::filesystem;

namespace pelto {

namespace {

int show(const MoveAlert& alert, QWidget* window) {
    const WindowAlert shown{alert.message, alert.informative,
                            alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons};
    return shown.run(window) - WindowAlert::firstButton;
}

} // namespace

OnboardingHost::OnboardingHost(SettingsStore& settings, HomeStore& home, WindowShell& shell, QObject* parent)
    : QObject(parent), settings_(settings), home_(home), shell_(shell),
      profile_(std::make_unique<UserProfile>(settings, std::nullopt)),
      mover_(std::make_unique<HomeMove>(home, settings)) {
    mover_->hooks.answer = [this](const MoveAlert& alert) { return show(alert, &shell_.host()); };
    mover_->hooks.willMove = [this](const std::string& path) { shell_.settleSavesUnder(path); };
    mover_->hooks.fileMoved = [this](const std::string& from, const std::string& to) {
        shell_.filesMoved(from, to);
    };
    home_.moveHandler = [this](const std::vector<std::string>& paths, const HomeMoveDestination& to) {
        mover_->move(paths, to);
    };
}

OnboardingHost::~OnboardingHost() {
    home_.moveHandler = nullptr;
    delete sheet_;
}

void OnboardingHost::presentAtFirstStart(QWidget& window) {
    if (!profile_->onboardingDone())
        present(OnboardingModel::Mode::firstStart, window);
}

OnboardingModel::StoragePlaces OnboardingHost::places() const {
    OnboardingModel::StoragePlaces places;
    places.current = FileStorage::chosen(settings_).value_or(FileStorage::Location::thisMac);
    places.cloudAvailable = FileStorage::iCloudDriveAvailable(settings_);
    if (!places.cloudAvailable)
        places.cloudNote = "Choose a cloud folder to keep files there.";
    places.documentsInCloud = FileStorage::documentsInICloud(settings_);
    places.filesToTake[FileStorage::Location::iCloudDrive] =
        int(FileStorage::items(FileStorage::localFolder()).size());
    if (const std::optional<fs::path> cloud = FileStorage::knownICloudFolder(settings_))
        places.filesToTake[FileStorage::Location::thisMac] = int(FileStorage::items(*cloud).size());
    return places;
}

void OnboardingHost::present(OnboardingModel::Mode mode, QWidget& window) {
    if (sheet_)
        return;
    model_ = std::make_unique<OnboardingModel>(mode, *profile_);
    const OnboardingModel::StoragePlaces where = places();
    model_->setStorage(where.current);
    model_->setPlaces(where);
    model_->onStorage = [this](FileStorage::Location location, bool takeFiles) {
        applyStorage(location, takeFiles);
    };
    model_->onClose = [this](bool) {
        if (sheet_) {
            sheet_->hide();
            sheet_->deleteLater();
        }
        sheet_ = nullptr;
    };
    model_->chooseCloudFolder = [this] {
        const QString folder =
            QFileDialog::getExistingDirectory(sheet_, QStringLiteral("Choose Cloud Folder"));
        if (folder.isEmpty() || !model_)
            return;
        settings_.set(std::string(FileStorage::cloudFolderKey), folder.toStdString());
        model_->setPlaces(places());
    };
    sheet_ = new OnboardingSheet(*model_, &window);
    sheet_->setAttribute(Qt::WA_DeleteOnClose, false);
    sheet_->show();
    sheet_->raise();
    sheet_->activateWindow();
}

void OnboardingHost::applyStorage(FileStorage::Location location, bool takeFiles) {
    const FileStorage::Location previous =
        FileStorage::chosen(settings_).value_or(FileStorage::Location::thisMac);
    const std::vector<std::string> foldersBefore = home_.folders();
    FileStorage::setChosen(settings_, location);
    if (takeFiles && location != previous) {
        if (location == FileStorage::Location::iCloudDrive) {
            std::vector<std::string> items;
            for (const fs::path& item : FileStorage::items(FileStorage::localFolder()))
                items.push_back(item.string());
            mover_->move(items, {HomeMoveDestination::Kind::iCloudDrive, {}});
        } else {
            copyToThisComputer();
        }
    }
    const std::string drafts = FileStorage::draftsFolder(settings_).string();
    home_.relocateDrafts(drafts);
    // The mover shows the folder it filled in the sidebar; once that folder is Drafts, it goes again.
    if (home_.isAddedFolder(drafts) &&
        std::find(foldersBefore.begin(), foldersBefore.end(), drafts) == foldersBefore.end())
        home_.removeFolder(drafts);
}

void OnboardingHost::copyToThisComputer() {
    // The cloud copies stay: back on this computer the documents are copies. When the cloud folder
    // cannot be reached nothing is copied, and the person must learn where the files are.
    const std::optional<fs::path> cloud = mover_->folder({HomeMoveDestination::Kind::iCloudDrive, {}});
    if (!cloud) {
        (void)show({"Your Files Stayed in the Cloud Folder",
                    "Pelto couldn\u2019t reach the cloud folder, so nothing was copied to this computer. "
                    "New files go to this computer from now on.",
                    {}},
                   &shell_.host());
        return;
    }
    const FileStorage::TransferBatch batch =
        std::async(std::launch::async, [&] {
            return FileStorage::transferAll(*cloud, FileStorage::localFolder(),
                                            FileStorage::TransferDirection::toThisMac);
        }).get();
    std::vector<std::string> failed;
    for (const fs::path& item : batch.failed)
        failed.push_back(item.string());
    if (const std::optional<MoveAlert> report = HomeMove::report(0, failed))
        (void)show(*report, &shell_.host());
}

} // namespace pelto
