#pragma once

// The self-updater of a released build. It looks for a newer release once a day (after asking the
// user once whether it may), offers it when the user is not in the middle of something, downloads it,
// checks its signature and unpacks it beside the installed copy, and puts it in place when the
// program quits, relaunching it with the open files when asked to restart. Development builds (no
// update key built in) never look on their own.
//
// Everything runs on the main thread; only unpacking runs off it. What the updater shows, where
// releases come from, the clock and the delays are given by the owner, so tests drive it all with
// fakes:
//
//     Updater updater(settings, UpdaterEnvironment::system(), source, dialogs);
//     updater.start();

#include "app/shell/AppLaunch.h"
#include "app/shell/UpdateArchive.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace pelto {

class SettingsStore;

using AppRelease = AppLaunch::Release;

/// Where published releases come from. Answers arrive on the main thread, possibly before the call
/// returns.
class ReleaseSource {
public:
    virtual ~ReleaseSource() = default;

    struct Latest {
        std::optional<AppRelease> release;
        /// The sentence of a failed request; then `release` is empty.
        std::optional<std::string> error;
    };
    virtual void latest(std::function<void(Latest)> done) = 0;

    struct Download {
        std::filesystem::path archive;
        /// The archive's detached Ed25519 signature (64 bytes).
        std::filesystem::path signature;
        AppRelease release;
        std::optional<std::string> error;
    };
    /// Puts the newest release's archive and signature into `folder`.
    virtual void downloadLatest(const std::filesystem::path& folder, std::function<void(Download)> done) = 0;
};

/// A release source for a machine where none is set up: every request fails.
class NoReleaseSource final : public ReleaseSource {
public:
    void latest(std::function<void(Latest)> done) override;
    void downloadLatest(const std::filesystem::path& folder, std::function<void(Download)> done) override;
};

/// What the updater shows and asks.
class UpdaterDialogs {
public:
    virtual ~UpdaterDialogs() = default;

    struct Question {
        std::string title, message, checkbox, primary, secondary;
    };
    struct Answer {
        bool primary = false;
        bool checked = false;
    };
    virtual Answer ask(const Question& question) = 0;
    virtual void alert(const std::string& title, const std::string& text) = 0;

    enum class OfferAnswer { install, later, skip };
    /// "Install Update", "Later" and, when `canSkip`, "Skip This Version".
    virtual OfferAnswer offer(const std::string& title, const std::string& text, bool canSkip) = 0;
    /// "Restart Now" (true) or "When I Quit" (false).
    virtual bool offerRestart(const std::string& title, const std::string& text) = 0;

    virtual void showProgress(std::function<void()> cancel) = 0;
    /// Brings the progress window to the front; false when there is none.
    virtual bool raiseProgress() = 0;
    virtual void hideProgress() = 0;

    /// Whether the user is free for a dialog they did not ask for: the application active, no modal
    /// window, dialog or pressed button, and no text being typed.
    virtual bool isQuiet() = 0;
    /// Asks the application to quit: true when it goes on to quit, false when the user kept it running.
    virtual bool terminate() = 0;
};

/// The running build and the parts of the system the updater reads.
struct UpdaterEnvironment {
    std::int64_t build = 0;
    /// "?" when the build carries none.
    std::string version = "?";
    std::string appName = "Pelto";
    /// The key releases are signed with; none in a development build.
    std::optional<UpdateArchive::Key> key;
    /// The folder of the running application (holding "bin/pelto" and "Info.json"); none when the
    /// program does not run from one.
    std::optional<std::filesystem::path> bundle;
    /// Seconds since 1 January 2001.
    std::function<double()> now;
    /// Runs `action` on the main thread `seconds` from now.
    std::function<void(double seconds, std::function<void()> action)> after;
    /// Runs `work` off the main thread and then `done` on it.
    std::function<void(std::function<void()> work, std::function<void()> done)> offMain;
    /// Candidate folders for a fresh copy when the running one cannot be replaced, in order.
    std::vector<std::filesystem::path> applicationFolders;
    /// Starts the relaunch that waits for this process to end; answers whether it started.
    std::function<bool(const std::vector<std::string>& arguments)> startDetached;

    /// The running program: its build, key and folder as built, the system clock and Qt's timers.
    [[nodiscard]] static UpdaterEnvironment system();
};

class Updater final : public QObject {
    Q_OBJECT
public:
    struct Badge {
        enum class Kind { none, available, ready, updated, downloading };
        Kind kind = Kind::none;
        /// The release's or version's name of `available`, `ready` and `updated`.
        std::string text;

        bool operator==(const Badge& other) const {
            return kind == other.kind &&
                   (kind == Kind::none || kind == Kind::downloading || text == other.text);
        }
    };

    enum class State { idle, checking, downloading };
    enum class InstallMode { interactive, silent, relaunch };

    struct Staged {
        std::filesystem::path app;
        std::filesystem::path target;
        AppRelease release;
        UpdateArchive::Manifest manifest;
    };

    Updater(SettingsStore& settings, UpdaterEnvironment environment, ReleaseSource& source,
            UpdaterDialogs& dialogs, QObject* parent = nullptr);
    ~Updater() override;

    /// Whether this build updates itself: it carries an update key and runs from an application folder.
    [[nodiscard]] bool isReleaseBuild() const;

    void start();
    void check(bool userInitiated);

    [[nodiscard]] bool checksAutomatically() const;
    void setChecksAutomatically(bool on);
    [[nodiscard]] bool installsAutomatically() const;
    void setInstallsAutomatically(bool on);

    [[nodiscard]] const Badge& badge() const { return badge_; }
    void setBadge(Badge badge);
    [[nodiscard]] std::string badgeHelp() const;
    void badgeClicked();
    [[nodiscard]] std::string installedNotes() const;

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] const std::optional<Staged>& staged() const { return staged_; }
    [[nodiscard]] const std::optional<AppRelease>& available() const { return available_; }
    [[nodiscard]] bool relaunchAfterQuit() const { return relaunchAfterQuit_; }

    /// The display name of a release: its version, with " (build N)" when it shares the running
    /// build's version.
    [[nodiscard]] std::string name(const AppRelease& release) const;
    /// The one-time question whether the updater may look for updates on its own.
    [[nodiscard]] static UpdaterDialogs::Question permissionQuestion(const std::string& appName);
    [[nodiscard]] std::string currentName(const AppRelease& next) const;

    /// Downloads, checks and stages the newest release. `completion` hears the outcome once, on the
    /// main thread (nothing for success, or when no install was started).
    void install(InstallMode mode, std::function<void(std::optional<UpdateError>)> completion = {});
    /// Where a staged release goes: the running folder when its parent is writable, else a fresh
    /// folder in the first writable application folder. Throws `UpdateError` (noPlace).
    [[nodiscard]] std::filesystem::path installLocation() const;
    [[nodiscard]] bool canInstallInPlace() const;
    /// Checks an unpacked application: the files are those the signed archive held and it is a newer
    /// build. Throws `UpdateError` (notTrusted, notNewer).
    void verify(const std::filesystem::path& app, const UpdateArchive::Manifest& manifest,
                std::int64_t newerThan) const;
    void cancelDownload();
    void offerRestart(const AppRelease& release, const std::filesystem::path& target);
    /// Puts a staged release in place as the application quits, and relaunches it when asked to.
    void applicationWillTerminate();

    /// The files of the open document tabs, for the relaunch; none unless the owner sets it.
    std::function<std::vector<std::filesystem::path>()> openDocuments;
    /// Whether the user is editing text or a vector on the canvas right now.
    std::function<bool()> isUserBusy;
    /// Where the log line of a failed install at quit goes (standard error when unset).
    std::function<void(const std::string&)> log;

    static constexpr double checkInterval = 86'400;
    /// An offer of the same build is not repeated within a day less one minute.
    static constexpr double offerPause = 86'340;
    static constexpr double firstCheckDelay = 5;
    static constexpr double quietRetry = 2;

Q_SIGNALS:
    /// "PeltoUpdateBadgeChanged": the badge took a different value.
    void badgeChanged();

private:
    void askPermission();
    void whenQuiet(std::function<void()> action);
    void checkFinished(bool userInitiated, const ReleaseSource::Latest& result);
    void offer(const AppRelease& release, bool automatic);
    void downloaded(InstallMode mode, const std::filesystem::path& target, const std::filesystem::path& work,
                    const ReleaseSource::Download& download);
    void unpacked(InstallMode mode, const std::filesystem::path& target, const AppRelease& release,
                  const std::optional<UpdateArchive::Unpacked>& result,
                  const std::optional<UpdateError>& error);
    void installSucceeded(InstallMode mode, Staged staged);
    void installFailed(InstallMode mode, const UpdateError& error);
    void requestTerminate();

    SettingsStore& settings_;
    UpdaterEnvironment environment_;
    ReleaseSource& source_;
    UpdaterDialogs& dialogs_;
    QTimer* timer_ = nullptr;
    State state_ = State::idle;
    std::optional<Staged> staged_;
    bool relaunchAfterQuit_ = false;
    bool cancelRequested_ = false;
    Badge badge_;
    Badge badgeBeforeInstall_;
    std::optional<AppRelease> available_;
    std::function<void(std::optional<UpdateError>)> completion_;
    /// Cleared on destruction, so delayed actions and late answers find the updater gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pelto
