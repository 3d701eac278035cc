#include "app/shell/Updater.h"

#include "app/shell/BuildInfo.h"
#include "base/RegularFile.h"
#include "core/model/Date.h"
#include "services/SettingsStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QMetaObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <cstdlib>
#include <iostream>
#include <thread>
#include <unistd.h>

#ifndef PELTO_VERSION
#define PELTO_VERSION ""
#endif

namespace pelto {
namespace {

namespace fs = std::filesystem;

constexpr const char* autoCheckKey = "PeltoUpdateAutoCheck";
constexpr const char* autoInstallKey = "PeltoUpdateAutoInstall";
constexpr const char* lastRunBuildKey = "PeltoUpdateLastRunBuild";
constexpr const char* launchedBeforeKey = "PeltoUpdateLaunchedBefore";
constexpr const char* skippedBuildKey = "PeltoUpdateSkippedBuild";
constexpr const char* lastOfferKey = "PeltoUpdateLastOffer";
constexpr const char* installedKey = "PeltoUpdateInstalled";

// Waits for the quitting process to end, then starts the new copy with the documents. The paths
// travel as positional arguments, never inside the script's text.
constexpr const char* relaunchScript = "pid=$1; shift; app=$1; shift; "
                                       "while /bin/kill -0 \"$pid\" 2>/dev/null; do /bin/sleep 0.2; done; "
                                       "exec \"$app/bin/pelto\" \"$@\"";

std::string trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

bool writable(const fs::path& folder) {
    return ::access(folder.c_str(), W_OK) == 0;
}

fs::path standardized(const fs::path& path) {
    return path.lexically_normal();
}

} // namespace

void NoReleaseSource::latest(std::function<void(Latest)> done) {
    done({std::nullopt, "No sharing service is set up on this machine."});
}

void NoReleaseSource::downloadLatest(const fs::path&, std::function<void(Download)> done) {
    done({{}, {}, {}, "No sharing service is set up on this machine."});
}

UpdaterEnvironment UpdaterEnvironment::system() {
    UpdaterEnvironment environment;
    // The same number the about panel shows: one build, one number.
    environment.build = UpdateArchive::parseBuild(BuildInfo::current().version.value_or("")).value_or(0);
    if (const std::string version = PELTO_VERSION; !version.empty())
        environment.version = version;
    environment.key = UpdateArchive::builtInKey();
    // A release runs from its application folder: <folder>.app/bin/pelto beside <folder>.app/Info.json.
    const fs::path bin = QCoreApplication::applicationDirPath().toStdString();
    if (bin.filename() == "bin" && bin.parent_path().extension() == ".app" &&
        fs::is_regular_file(bin.parent_path() / "Info.json"))
        environment.bundle = bin.parent_path();
    environment.now = [] {
        return Date::fromUnixTime(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000)
            .sinceReferenceDate;
    };
    environment.after = [](double seconds, std::function<void()> action) {
        QTimer::singleShot(static_cast<int>(seconds * 1000), QCoreApplication::instance(), std::move(action));
    };
    environment.offMain = [](std::function<void()> work, std::function<void()> done) {
        std::thread([work = std::move(work), done = std::move(done)]() mutable {
            work();
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(done), Qt::QueuedConnection);
        }).detach();
    };
    environment.applicationFolders = {"/opt"};
    if (const char* home = std::getenv("HOME"); home && *home)
        environment.applicationFolders.push_back(fs::path(home) / "Applications");
    environment.startDetached = [](const std::vector<std::string>& arguments) {
        QStringList list;
        for (const std::string& argument : arguments)
            list << QString::fromStdString(argument);
        return QProcess::startDetached("/bin/sh", list);
    };
    return environment;
}

Updater::Updater(SettingsStore& settings, UpdaterEnvironment environment, ReleaseSource& source,
                 UpdaterDialogs& dialogs, QObject* parent)
    : QObject(parent), settings_(settings), environment_(std::move(environment)), source_(source),
      dialogs_(dialogs) {}

Updater::~Updater() {
    *alive_ = false;
}

bool Updater::isReleaseBuild() const {
    return environment_.key.has_value() && environment_.bundle.has_value();
}

// MARK: - Settings

bool Updater::checksAutomatically() const {
    return settings_.boolean(autoCheckKey).value_or(false);
}

void Updater::setChecksAutomatically(bool on) {
    settings_.set(autoCheckKey, on);
    if (!on)
        settings_.set(autoInstallKey, false);
}

bool Updater::installsAutomatically() const {
    return settings_.boolean(autoInstallKey).value_or(false);
}

void Updater::setInstallsAutomatically(bool on) {
    settings_.set(autoInstallKey, on);
    if (on)
        settings_.set(autoCheckKey, true);
}

// MARK: - Names and badge

std::string Updater::name(const AppRelease& release) const {
    if (release.version != environment_.version)
        return release.version;
    return release.version + " (build " + std::to_string(release.build) + ")";
}

std::string Updater::currentName(const AppRelease& next) const {
    if (next.version != environment_.version)
        return environment_.version;
    return environment_.version + " (build " + std::to_string(environment_.build) + ")";
}

void Updater::setBadge(Badge badge) {
    if (badge == badge_)
        return;
    badge_ = std::move(badge);
    Q_EMIT badgeChanged();
}

std::string Updater::badgeHelp() const {
    const std::string& app = environment_.appName;
    switch (badge_.kind) {
    case Badge::Kind::available:
        return app + " " + badge_.text + " is available \u2013 click to install";
    case Badge::Kind::ready:
        return app + " " + badge_.text + " is ready \u2013 click to restart";
    case Badge::Kind::updated:
        return "Updated to " + badge_.text + " \u2013 see what's new";
    case Badge::Kind::downloading:
        return "Downloading and checking the update";
    case Badge::Kind::none:
        break;
    }
    return {};
}

void Updater::badgeClicked() {
    switch (badge_.kind) {
    case Badge::Kind::available:
        install(InstallMode::interactive);
        break;
    case Badge::Kind::ready:
        if (staged_)
            requestTerminate();
        break;
    case Badge::Kind::updated: {
        const std::string version = badge_.text;
        setBadge({});
        const std::string notes = installedNotes();
        dialogs_.alert(environment_.appName + " Was Updated to " + version,
                       !notes.empty() ? notes
                                      : "You now have version " + version + " (build " +
                                            std::to_string(environment_.build) + ").");
        break;
    }
    case Badge::Kind::downloading:
        if (!dialogs_.raiseProgress())
            dialogs_.alert("An Update Is Downloading", environment_.appName +
                                                           " is downloading an update in the background and "
                                                           "installs it when you quit.");
        break;
    case Badge::Kind::none:
        break;
    }
}

std::string Updater::installedNotes() const {
    const auto installed = settings_.dictionary(installedKey);
    if (!installed)
        return {};
    const auto build = installed->find("build");
    if (build == installed->end() || !build->second.as<std::int64_t>() ||
        *build->second.as<std::int64_t>() != environment_.build)
        return {};
    const auto notes = installed->find("notes");
    const std::string* text = notes != installed->end() ? notes->second.as<std::string>() : nullptr;
    return text ? trimmed(*text) : std::string();
}

// MARK: - Start, checks and offers

void Updater::start() {
    if (!isReleaseBuild() || timer_)
        return;
    const std::int64_t lastRun = settings_.integer(lastRunBuildKey).value_or(0);
    settings_.set(lastRunBuildKey, environment_.build);
    if (lastRun > 0 && lastRun < environment_.build)
        setBadge({Badge::Kind::updated, environment_.version});
    const bool launchedBefore = settings_.boolean(launchedBeforeKey).value_or(false);
    settings_.set(launchedBeforeKey, true);

    // The very first start of a released build neither checks nor asks: the question comes at a later one.
    environment_.after(firstCheckDelay, [this, alive = std::weak_ptr<bool>(alive_), launchedBefore] {
        if (alive.expired())
            return;
        if (const std::optional<bool> autoCheck = settings_.boolean(autoCheckKey)) {
            if (*autoCheck)
                check(false);
        } else if (launchedBefore) {
            whenQuiet([this] { askPermission(); });
        }
    });

    timer_ = new QTimer(this);
    timer_->setInterval(static_cast<int>(checkInterval * 1000));
    connect(timer_, &QTimer::timeout, this, [this] {
        if (checksAutomatically())
            check(false);
    });
    timer_->start();
}

UpdaterDialogs::Question Updater::permissionQuestion(const std::string& app) {
    return {"Check for Updates Automatically?",
            "Should " + app + " check for updates automatically? You can also check manually in the " + app + " menu.",
            "Automatically download and install updates", "Check Automatically", "Don't Check"};
}

void Updater::askPermission() {
    const UpdaterDialogs::Answer answer = dialogs_.ask(permissionQuestion(environment_.appName));
    setChecksAutomatically(answer.primary);
    setInstallsAutomatically(answer.primary && answer.checked);
    if (answer.primary)
        check(false);
}

void Updater::whenQuiet(std::function<void()> action) {
    if (dialogs_.isQuiet() && !(isUserBusy && isUserBusy())) {
        action();
        return;
    }
    environment_.after(quietRetry,
                       [this, alive = std::weak_ptr<bool>(alive_), action = std::move(action)]() mutable {
                           if (!alive.expired())
                               whenQuiet(std::move(action));
                       });
}

void Updater::check(bool userInitiated) {
    if (!isReleaseBuild()) {
        if (userInitiated)
            dialogs_.alert("Updates Come with the Released App",
                           "This is a development build of Pelto (" + environment_.version + ", build " +
                               std::to_string(environment_.build) +
                               "). Released builds look for new versions themselves.");
        return;
    }
    if (staged_) {
        if (userInitiated)
            offerRestart(staged_->release, staged_->target);
        return;
    }
    switch (state_) {
    case State::checking:
        return;
    case State::downloading:
        if (userInitiated && !dialogs_.raiseProgress())
            dialogs_.alert("An Update Is Downloading", environment_.appName +
                                                           " is downloading an update in the background and "
                                                           "installs it when you quit.");
        return;
    case State::idle:
        break;
    }
    state_ = State::checking;
    source_.latest([this, alive = std::weak_ptr<bool>(alive_), userInitiated](ReleaseSource::Latest result) {
        if (!alive.expired())
            checkFinished(userInitiated, result);
    });
}

void Updater::checkFinished(bool userInitiated, const ReleaseSource::Latest& result) {
    state_ = State::idle;
    if (result.error) {
        if (userInitiated)
            dialogs_.alert("Could Not Look for Updates", *result.error);
        return;
    }
    if (!result.release || result.release->build <= environment_.build) {
        if (userInitiated)
            dialogs_.alert("Pelto Is Up to Date", "You have the newest version (" + environment_.version +
                                                      ", build " + std::to_string(environment_.build) + ").");
        return;
    }
    const AppRelease release = *result.release;
    available_ = release;
    const std::int64_t skipped = settings_.integer(skippedBuildKey).value_or(0);
    if (release.build != skipped || userInitiated)
        setBadge({Badge::Kind::available, name(release)});
    if (userInitiated) {
        offer(release, false);
        return;
    }
    if (installsAutomatically() && canInstallInPlace()) {
        install(InstallMode::silent);
        return;
    }
    if (release.build == skipped)
        return;
    if (const auto last = settings_.dictionary(lastOfferKey)) {
        const auto build = last->find("build");
        const auto date = last->find("date");
        if (build != last->end() && date != last->end() && build->second.as<std::int64_t>() &&
            *build->second.as<std::int64_t>() == release.build && date->second.as<SettingDate>() &&
            environment_.now() - date->second.as<SettingDate>()->seconds < offerPause)
            return;
    }
    whenQuiet([this, release] { offer(release, true); });
}

void Updater::offer(const AppRelease& release, bool automatic) {
    settings_.set(lastOfferKey,
                  SettingDictionary{{"build", release.build}, {"date", SettingDate{environment_.now()}}});
    const std::string sentence = "You have " + currentName(release) +
                                 ". Pelto downloads and checks the update, then asks before restarting.";
    const std::string notes = trimmed(release.notes);
    const UpdaterDialogs::OfferAnswer answer =
        dialogs_.offer("Pelto " + name(release) + " Is Available",
                       notes.empty() ? sentence : notes + "\n\n" + sentence, automatic);
    switch (answer) {
    case UpdaterDialogs::OfferAnswer::install:
        install(InstallMode::interactive);
        break;
    case UpdaterDialogs::OfferAnswer::later:
        break;
    case UpdaterDialogs::OfferAnswer::skip:
        settings_.set(skippedBuildKey, release.build);
        if (badge_.kind == Badge::Kind::available)
            setBadge({});
        break;
    }
}

// MARK: - Installing

fs::path Updater::installLocation() const {
    if (environment_.bundle && writable(environment_.bundle->parent_path()))
        return *environment_.bundle;
    for (const fs::path& folder : environment_.applicationFolders) {
        std::error_code ignored;
        fs::create_directories(folder, ignored);
        if (writable(folder))
            return folder / "Pelto.app";
    }
    throw UpdateError::noPlace();
}

bool Updater::canInstallInPlace() const {
    if (!environment_.bundle)
        return false;
    try {
        return standardized(installLocation()) == standardized(*environment_.bundle);
    } catch (const UpdateError&) {
        return false;
    }
}

void Updater::verify(const fs::path& app, const UpdateArchive::Manifest& manifest,
                     std::int64_t newerThan) const {
    if (!environment_.key || UpdateArchive::manifestOf(app.parent_path()) != manifest)
        throw UpdateError::notTrusted();
    const std::optional<std::int64_t> build = UpdateArchive::bundleBuild(app);
    if (!build || *build <= newerThan)
        throw UpdateError::notNewer();
}

void Updater::install(InstallMode mode, std::function<void(std::optional<UpdateError>)> completion) {
    if (state_ != State::idle || staged_) {
        if (completion)
            completion(std::nullopt);
        return;
    }
    if (mode == InstallMode::interactive)
        dialogs_.showProgress([this, alive = std::weak_ptr<bool>(alive_)] {
            if (!alive.expired())
                cancelDownload();
        });
    badgeBeforeInstall_ = badge_;
    setBadge({Badge::Kind::downloading, {}});
    state_ = State::downloading;
    cancelRequested_ = false;
    completion_ = std::move(completion);

    fs::path target;
    fs::path work;
    try {
        target = installLocation();
        // Beside the target, so the staged copy goes into place by a rename on one file system.
        std::string pattern = (target.parent_path() / ".Pelto-update-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw UpdateError::download("The update could not make its work folder beside " +
                                        target.parent_path().string() + ".");
        work = pattern;
    } catch (const UpdateError& error) {
        installFailed(mode, error);
        return;
    }
    source_.downloadLatest(work, [this, alive = std::weak_ptr<bool>(alive_), mode, target,
                                  work](ReleaseSource::Download download) {
        if (!alive.expired())
            downloaded(mode, target, work, download);
    });
}

void Updater::downloaded(InstallMode mode, const fs::path& target, const fs::path& work,
                         const ReleaseSource::Download& download) {
    if (cancelRequested_)
        return installFailed(mode, UpdateError::cancelled());
    if (download.error)
        return installFailed(mode, UpdateError::download(*download.error));

    struct Outcome {
        std::optional<UpdateArchive::Unpacked> unpacked;
        std::optional<UpdateError> error;
    };
    auto outcome = std::make_shared<Outcome>();
    const std::optional<UpdateArchive::Key> key = environment_.key;
    environment_.offMain(
        [outcome, key, work, download] {
            const RegularFile::Contents archive =
                RegularFile::read(download.archive, RegularFile::Links::refuse);
            const RegularFile::Contents signature =
                RegularFile::read(download.signature, RegularFile::Links::refuse);
            if (!archive.bytes || !signature.bytes) {
                outcome->error = UpdateError::damaged();
                return;
            }
            const auto bytes = [](const std::string& text) {
                return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
            };
            // Not one byte is unpacked before the archive is known to come from the release key.
            if (!key ||
                !UpdateArchive::signatureValid(bytes(*archive.bytes), bytes(*signature.bytes), *key)) {
                outcome->error = UpdateError::notTrusted();
                return;
            }
            try {
                outcome->unpacked = UpdateArchive::unpack(bytes(*archive.bytes), work / "unpacked");
            } catch (const UpdateError& error) {
                outcome->error = error;
            } catch (const std::exception& error) {
                outcome->error = UpdateError::download(error.what());
            }
        },
        [this, alive = std::weak_ptr<bool>(alive_), outcome, mode, target, download] {
            if (alive.expired())
                return;
            std::error_code ignored;
            fs::remove(download.archive, ignored);
            fs::remove(download.signature, ignored);
            unpacked(mode, target, download.release, outcome->unpacked, outcome->error);
        });
}

void Updater::unpacked(InstallMode mode, const fs::path& target, const AppRelease& release,
                       const std::optional<UpdateArchive::Unpacked>& result,
                       const std::optional<UpdateError>& error) {
    if (error)
        return installFailed(mode, *error);
    try {
        verify(result->app, result->manifest, environment_.build);
    } catch (const UpdateError& failure) {
        return installFailed(mode, failure);
    }
    if (cancelRequested_)
        return installFailed(mode, UpdateError::cancelled());
    installSucceeded(mode, {result->app, target, release, result->manifest});
}

void Updater::installSucceeded(InstallMode mode, Staged staged) {
    staged_ = std::move(staged);
    settings_.set(installedKey, SettingDictionary{{"build", staged_->release.build},
                                                  {"version", staged_->release.version},
                                                  {"notes", staged_->release.notes}});
    setBadge({Badge::Kind::ready, name(staged_->release)});
    state_ = State::idle;
    dialogs_.hideProgress();
    if (auto completion = std::exchange(completion_, {}))
        completion(std::nullopt);
    switch (mode) {
    case InstallMode::interactive:
        offerRestart(staged_->release, staged_->target);
        break;
    case InstallMode::silent:
        break;
    case InstallMode::relaunch:
        requestTerminate();
        break;
    }
}

void Updater::installFailed(InstallMode mode, const UpdateError& error) {
    state_ = State::idle;
    Badge restored = badgeBeforeInstall_.kind == Badge::Kind::downloading ? Badge{} : badgeBeforeInstall_;
    if (restored.kind == Badge::Kind::none && available_ && available_->build > environment_.build)
        restored = {Badge::Kind::available, name(*available_)};
    setBadge(restored);
    dialogs_.hideProgress();
    if (auto completion = std::exchange(completion_, {}))
        completion(error);
    if (mode == InstallMode::interactive && error.kind() != UpdateError::Kind::cancelled)
        dialogs_.alert("The Update Could Not Be Installed", error.what());
}

void Updater::cancelDownload() {
    if (state_ == State::downloading)
        cancelRequested_ = true;
    dialogs_.hideProgress();
}

void Updater::requestTerminate() {
    // The flag lives until the quit happens; a quit the user cancels (an unsaved document kept)
    // drops it, and the release then goes in at the next quit without a relaunch.
    relaunchAfterQuit_ = true;
    if (!dialogs_.terminate())
        relaunchAfterQuit_ = false;
}

void Updater::offerRestart(const AppRelease& release, const fs::path& target) {
    std::string text =
        "Pelto restarts to finish and opens your files again. If you have unsaved changes, Pelto "
        "asks you to save them first.";
    if (!environment_.bundle || standardized(target) != standardized(*environment_.bundle))
        text += "\n\nFrom now on Pelto lives in " + target.parent_path().string() +
                "; the copy you started can go.";
    if (dialogs_.offerRestart("Pelto " + name(release) + " Is Ready", text))
        requestTerminate();
}

void Updater::applicationWillTerminate() {
    if (!staged_)
        return;
    const auto report = [this](const std::string& line) {
        if (log)
            log(line);
        else
            std::cerr << line << '\n';
    };
    const fs::path& app = staged_->app;
    const fs::path& target = staged_->target;
    try {
        verify(app, staged_->manifest, environment_.build);
        if (fs::exists(fs::symlink_status(target))) {
            // Swap by two renames on one file system; the old copy comes back if the second fails.
            std::string pattern = (target.parent_path() / ".Pelto-old-XXXXXX").string();
            if (!::mkdtemp(pattern.data()))
                throw UpdateError::download("no room beside " + target.string());
            const fs::path old = fs::path(pattern) / target.filename();
            fs::rename(target, old);
            try {
                fs::rename(app, target);
            } catch (...) {
                fs::rename(old, target);
                throw;
            }
            std::error_code ignored;
            fs::remove_all(pattern, ignored);
        } else {
            fs::rename(app, target);
        }
    } catch (const std::exception& error) {
        report(std::string("Pelto update: not installed: ") + error.what());
        return;
    }
    std::error_code ignored;
    fs::remove_all(app.parent_path().parent_path(), ignored);
    if (relaunchAfterQuit_ && environment_.startDetached) {
        std::vector<std::string> arguments = {"-c", relaunchScript, "sh", std::to_string(::getpid()),
                                              target.string()};
        if (openDocuments)
            for (const fs::path& document : openDocuments())
                arguments.push_back(document.string());
        environment_.startDetached(arguments);
    }
}

} // namespace pelto
