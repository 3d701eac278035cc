#include "app/shell/OnboardingHost.h"

#include "app/shell/OnboardingAccount.h"
#include "app/shell/ProjectCarry.h"
#include "app/shell/StorageSwitch.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowAlert.h"
#include "app/windows/WindowShell.h"
#include "editor/EditorClock.h"
#include "services/FileTransfer.h"
#include "services/SettingsStore.h"
#include "services/UserProfile.h"
#include "ui/controls/DialogFolders.h"
#include "ui/home/HomeStore.h"
#include "ui/onboarding/HomeMove.h"
#include "ui/onboarding/OnboardingSheet.h"

#include <QEvent>
#include <QFileDialog>

namespace fs = std::filesystem;

namespace pelto {

namespace {

int show(const MoveAlert& alert, QWidget* window) {
    const WindowAlert shown{alert.message, alert.informative,
                            alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons};
    return shown.run(window) - WindowAlert::firstButton;
}

const MoveAlert stillMoving{
    "Files Are Still Being Moved", "Wait until Pelto has finished moving your files, then try again.", {}};

} // namespace

OnboardingHost::OnboardingHost(SettingsStore& settings, HomeStore& home, WindowShell& shell,
                               std::shared_ptr<EditorClock> clock, UserProfile* profile,
                               std::function<void(std::function<void()>)> fileWork, QObject* parent)
    : QObject(parent), settings_(settings), home_(home), shell_(shell),
      ownedProfile_(profile ? nullptr : std::make_unique<UserProfile>(settings, std::nullopt)),
      profile_(profile ? profile : ownedProfile_.get()), mover_(std::make_unique<HomeMove>(home, settings)),
      account_(
          std::make_unique<OnboardingAccount>(settings, clock ? std::move(clock) : EditorClock::system())) {
    account_->accountApplied = [this](OnboardingModel& model) { updatePlaces(model); };
    mover_->hooks.answer = [this](const MoveAlert& alert) { return show(alert, &shell_.host()); };
    mover_->hooks.holdSaves = [this](const std::string& path) { shell_.holdSavesUnder(path); };
    mover_->hooks.releaseSaves = [this](const std::string& path) { shell_.releaseSavesUnder(path); };
    mover_->hooks.background = fileWork;
    mover_->hooks.fileMoved = [this](const std::string& from, const std::string& to) {
        shell_.filesMoved(from, to);
    };
    // Both roads into the cloud folder carry alike; the map is asked at each item, not once, since
    // sharing may start or stop while a switch runs.
    mover_->hooks.carryProjects = ProjectCarry::hook([this] { return projects_ ? projects_() : nullptr; });
    home_.moveHandler = [this](const std::vector<std::string>& paths, const HomeMoveDestination& to) {
        if (switch_->moving()) {
            (void)show(stillMoving, &shell_.host());
            return;
        }
        mover_->move(paths, to);
    };
    StorageSwitch::Services services;
    services.background = std::move(fileWork);
    // The progress goes on the window the sheet was shown on, never on the sheet: a switch starts as
    // the sheet finishes, and the sheet closes (and is deleted with its children) right after.
    services.window = [this]() -> QWidget* {
        if (sheet_ && sheet_->parentWidget())
            return sheet_->parentWidget()->window();
        return &shell_.host();
    };
    services.carryProjects = mover_->hooks.carryProjects;
    services.holdSaves = [this](const fs::path& path) { shell_.holdSavesUnder(path); };
    services.releaseSaves = [this](const fs::path& path) { shell_.releaseSavesUnder(path); };
    services.fileMoved = [this](const fs::path& from, const fs::path& to) { shell_.filesMoved(from, to); };
    services.alert = [this](const MoveAlert& alert) { (void)show(alert, &shell_.host()); };
    switch_ = std::make_unique<StorageSwitch>(settings, home, std::move(services));
}

OnboardingHost::~OnboardingHost() {
    if (waitingFor_)
        waitingFor_->removeEventFilter(this);
    home_.moveHandler = nullptr;
    delete sheet_;
}

void OnboardingHost::presentAtFirstStart(QWidget& window) {
    if (!profile_->onboardingDone())
        present(OnboardingModel::Mode::firstStart, window);
}

void OnboardingHost::offerEmailUpdatesOnce(QWidget& window) {
    const QPointer<QWidget> target = &window;
    account_->offerEmailUpdatesOnce(*profile_, home_, [this, target] {
        if (target)
            present(OnboardingModel::Mode::email, *target);
    });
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

FileStorage::Location OnboardingHost::preselect(std::optional<FileStorage::Location> chosen,
                                                bool localHasItems, bool homeUsedBefore,
                                                bool cloudAvailable) {
    if (chosen)
        return *chosen;
    if (localHasItems || homeUsedBefore)
        return FileStorage::Location::thisMac;
    return cloudAvailable ? FileStorage::Location::iCloudDrive : FileStorage::Location::thisMac;
}

bool OnboardingHost::preselectCloudNow(bool wasAvailable, bool isAvailable,
                                       std::optional<FileStorage::Location> chosen, bool onStorageStep,
                                       bool localHasItems) {
    return !wasAvailable && isAvailable && !chosen && !onStorageStep && !localHasItems;
}

void OnboardingHost::updatePlaces(OnboardingModel& model) {
    const std::vector<OnboardingModel::Step> steps = model.steps();
    if (std::find(steps.begin(), steps.end(), OnboardingModel::Step::storage) == steps.end())
        return;
    const bool wasAvailable = model.places().cloudAvailable;
    OnboardingModel::StoragePlaces where = places();
    where.counting = model.places().counting;
    const bool isAvailable = where.cloudAvailable;
    model.setPlaces(std::move(where));
    if (preselectCloudNow(wasAvailable, isAvailable, FileStorage::chosen(settings_),
                          model.step() == OnboardingModel::Step::storage,
                          !FileStorage::items(FileStorage::localFolder()).empty()))
        model.setStorage(FileStorage::Location::iCloudDrive);
}

void OnboardingHost::present(OnboardingModel::Mode mode, QWidget& window) {
    if (sheet_) {
        // One sheet at a time: the one on show comes forward, whatever was asked for.
        bringSheetForward();
        return;
    }
    if (moving()) {
        (void)show(stillMoving, &window);
        return;
    }
    model_ = std::make_unique<OnboardingModel>(mode, *profile_);
    const OnboardingModel::StoragePlaces where = places();
    model_->setStorage(preselect(FileStorage::chosen(settings_),
                                 !FileStorage::items(FileStorage::localFolder()).empty(),
                                 settings_.contains("PeltoHomeRecents"), where.cloudAvailable));
    model_->setPlaces(where);
    model_->onStorage = [this](FileStorage::Location location, bool takeFiles) {
        applyStorage(location, takeFiles);
    };
    model_->onClose = [this](bool finished) {
        const std::vector<OnboardingModel::Step> steps = model_->steps();
        // Whoever dismissed a sheet offering e-mail updates has seen the offer: no banner later.
        if (!finished && std::find(steps.begin(), steps.end(), OnboardingModel::Step::email) != steps.end())
            settings_.set(OnboardingAccount::emailNoticeDoneKey, true);
        account_->detach();
        if (sheet_) {
            sheet_->hide();
            sheet_->deleteLater();
        }
        sheet_ = nullptr;
        Q_EMIT sheetClosed();
    };
    model_->chooseCloudFolder = [this] {
        const QString folder = QFileDialog::getExistingDirectory(
            sheet_, QStringLiteral("Choose Cloud Folder"), DialogFolders::start(DialogFolders::Kind::places));
        if (folder.isEmpty() || !model_)
            return;
        DialogFolders::remember(DialogFolders::Kind::places, folder);
        settings_.set(std::string(FileStorage::cloudFolderKey), folder.toStdString());
        model_->setPlaces(places());
    };
    account_->attach(*model_);
    sheet_ = new OnboardingSheet(*model_, &window);
    sheet_->setAttribute(Qt::WA_DeleteOnClose, false);
    bringSheetForward();
}

void OnboardingHost::bringSheetForward() {
    QWidget* const window = sheet_ && sheet_->parentWidget() ? sheet_->parentWidget()->window() : nullptr;
    if (sheet_ && window && (window->isMinimized() || !window->isVisible())) {
        // Raising the sheet would pull the program in front of what the person is doing.
        if (waitingFor_ != window) {
            if (waitingFor_)
                waitingFor_->removeEventFilter(this);
            waitingFor_ = window;
            window->installEventFilter(this);
        }
        return;
    }
    if (waitingFor_) {
        waitingFor_->removeEventFilter(this);
        waitingFor_ = nullptr;
    }
    if (!sheet_)
        return;
    sheet_->show();
    sheet_->raise();
    sheet_->activateWindow();
}

bool OnboardingHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == waitingFor_ &&
        (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show)) {
        // Once the state change is through: the window is up (not minimised) and shown.
        QMetaObject::invokeMethod(
            this, [this] { bringSheetForward(); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void OnboardingHost::applyStorage(FileStorage::Location location, bool takeFiles) {
    switch_->apply(location, takeFiles);
}

void OnboardingHost::useProjects(std::function<const CloudProjectStore*()> projects) {
    projects_ = std::move(projects);
}

bool OnboardingHost::moving() const {
    return switch_->moving() || mover_->pending() > 0;
}

} // namespace pelto
