#include "app/shell/Updater.h"

#include "UpdateTestSupport.h"
#include "app/shell/BuildInfo.h"
#include "services/SettingsStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

namespace pelto {
namespace {

namespace fs = std::filesystem;
using Kind = Updater::Badge::Kind;

/// A release source that answers at once with what the test put in it.
class FakeSource final : public ReleaseSource {
public:
    Latest latestAnswer;
    int latestCalls = 0;
    std::vector<std::uint8_t> archive;
    std::vector<std::uint8_t> signature;
    AppRelease release;
    std::optional<std::string> downloadError;
    std::function<void()> duringDownload;

    void latest(std::function<void(Latest)> done) override {
        ++latestCalls;
        done(latestAnswer);
    }
    void downloadLatest(const fs::path& folder, std::function<void(Download)> done) override {
        if (duringDownload)
            duringDownload();
        const fs::path zip = folder / ("Pelto-" + std::to_string(release.build) + ".zip");
        testing::writeFile(zip, archive);
        testing::writeFile(folder / (zip.filename().string() + ".sig"), signature);
        done({zip, folder / (zip.filename().string() + ".sig"), release, downloadError});
    }
};

/// Records every dialog and answers as told.
class FakeDialogs final : public UpdaterDialogs {
public:
    std::vector<std::string> shown;
    std::vector<Question> questions;
    Answer answer;
    OfferAnswer offerAnswer = OfferAnswer::later;
    std::vector<bool> offersCouldSkip;
    bool restartNow = false;
    bool quiet = true;
    bool progress = false;
    int terminations = 0;
    bool quits = true;
    std::function<void()> cancel;
    std::function<void()> onTerminate;

    Answer ask(const Question& question) override {
        questions.push_back(question);
        shown.push_back("ask: " + question.title);
        return answer;
    }
    void alert(const std::string& title, const std::string& text) override {
        shown.push_back("alert: " + title + " | " + text);
    }
    OfferAnswer offer(const std::string& title, const std::string& text, bool canSkip) override {
        shown.push_back("offer: " + title + " | " + text);
        offersCouldSkip.push_back(canSkip);
        return offerAnswer;
    }
    bool offerRestart(const std::string& title, const std::string& text) override {
        shown.push_back("restart: " + title + " | " + text);
        return restartNow;
    }
    void showProgress(std::function<void()> cancelAction) override {
        progress = true;
        cancel = std::move(cancelAction);
    }
    bool raiseProgress() override { return progress; }
    void hideProgress() override { progress = false; }
    bool isQuiet() override { return quiet; }
    bool terminate() override {
        ++terminations;
        if (quits && onTerminate)
            onTerminate();
        return quits;
    }
};

class UpdaterTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    fs::path root = temp.path().toStdString();
    SettingsStore settings{(root / "settings.ini").string()};
    FakeSource source;
    FakeDialogs dialogs;
    testing::SigningKey key;
    double now = 800'000'000;
    std::deque<std::pair<double, std::function<void()>>> delayed;
    std::vector<std::vector<std::string>> relaunches;
    fs::path bundle = root / "install" / "Pelto.app";

    UpdaterTest() {
        for (const testing::ArchiveItem& item : testing::applicationItems("Pelto.app", 10))
            if (item.name.back() != '/')
                testing::writeFile(root / "install" / item.name, {item.bytes.begin(), item.bytes.end()});
    }

    UpdaterEnvironment environment(bool release = true) {
        UpdaterEnvironment e;
        e.build = 10;
        e.version = "2.0";
        if (release) {
            e.key = key.publicKey();
            e.bundle = bundle;
        }
        e.now = [this] { return now; };
        e.after = [this](double seconds, std::function<void()> action) {
            delayed.emplace_back(seconds, std::move(action));
        };
        e.offMain = [](std::function<void()> work, std::function<void()> done) {
            work();
            done();
        };
        e.applicationFolders = {root / "apps"};
        e.startDetached = [this](const std::vector<std::string>& arguments) {
            relaunches.push_back(arguments);
            return true;
        };
        return e;
    }

    /// Runs the delayed actions due so far (those they schedule wait for the next call).
    void runDelayed() {
        auto due = std::move(delayed);
        delayed.clear();
        for (auto& [seconds, action] : due)
            action();
    }

    void publish(std::int64_t build, const std::string& version = "2.1",
                 std::vector<testing::ArchiveItem> items = {}) {
        source.release = {version, build, "Faster export."};
        source.latestAnswer = {source.release, std::nullopt};
        source.archive =
            testing::zipArchive(items.empty() ? testing::applicationItems("Pelto.app", build) : items);
        source.signature = key.sign(source.archive);
    }
};

TEST_F(UpdaterTest, TheFirstStartAsksNothingAndALaterOneAsksOnceWhenTheUserIsFree) {
    {
        Updater first(settings, environment(), source, dialogs);
        first.start();
        runDelayed();
        EXPECT_TRUE(dialogs.shown.empty());
        EXPECT_EQ(source.latestCalls, 0);
        EXPECT_EQ(settings.boolean("PeltoUpdateLaunchedBefore"), true);
    }
    delayed.clear();
    dialogs.quiet = false;
    publish(11);
    dialogs.answer = {true, true};
    Updater second(settings, environment(), source, dialogs);
    second.start();
    runDelayed();
    runDelayed();
    EXPECT_TRUE(dialogs.questions.empty()) << "asked while the user was busy";
    dialogs.quiet = true;
    runDelayed();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0].title, "Check for Updates Automatically?");
    EXPECT_EQ(dialogs.questions[0].message,
              "Should Pelto check for updates automatically? You can also check manually in the Pelto menu.");
    EXPECT_EQ(dialogs.questions[0].checkbox, "Automatically download and install updates");
    // "Check Automatically" with the box ticked turns both on and looks at once.
    EXPECT_EQ(settings.boolean("PeltoUpdateAutoCheck"), true);
    EXPECT_EQ(settings.boolean("PeltoUpdateAutoInstall"), true);
    EXPECT_EQ(source.latestCalls, 1);
}

TEST_F(UpdaterTest, DontCheckTurnsBothOffAndTheQuestionNeverComesBack) {
    settings.set("PeltoUpdateLaunchedBefore", true);
    settings.set("PeltoUpdateAutoInstall", true);
    dialogs.answer = {false, true};
    {
        Updater updater(settings, environment(), source, dialogs);
        updater.start();
        runDelayed();
    }
    EXPECT_EQ(settings.boolean("PeltoUpdateAutoCheck"), false);
    EXPECT_EQ(settings.boolean("PeltoUpdateAutoInstall"), false);
    EXPECT_EQ(source.latestCalls, 0);
    Updater again(settings, environment(), source, dialogs);
    again.start();
    runDelayed();
    EXPECT_EQ(dialogs.questions.size(), 1u);
}

TEST_F(UpdaterTest, TheSettingsKeepAutomaticInstallingInsideAutomaticChecking) {
    Updater updater(settings, environment(), source, dialogs);
    updater.setInstallsAutomatically(true);
    EXPECT_TRUE(updater.checksAutomatically());
    updater.setChecksAutomatically(false);
    EXPECT_FALSE(updater.installsAutomatically());
    updater.setChecksAutomatically(true);
    EXPECT_FALSE(updater.installsAutomatically());
}

TEST_F(UpdaterTest, AStartAfterALowerBuildShowsWhatIsNewOnce) {
    struct Case {
        std::optional<std::int64_t> lastRun;
        bool updated;
    };
    for (const Case& c :
         {Case{std::nullopt, false}, Case{0, false}, Case{10, false}, Case{12, false}, Case{9, true}}) {
        QTemporaryDir folder;
        SettingsStore store((fs::path(folder.path().toStdString()) / "s.ini").string());
        if (c.lastRun)
            store.set("PeltoUpdateLastRunBuild", *c.lastRun);
        FakeDialogs seen;
        Updater updater(store, environment(), source, seen);
        updater.start();
        EXPECT_EQ(updater.badge().kind == Kind::updated, c.updated) << c.lastRun.value_or(-1);
        EXPECT_EQ(store.integer("PeltoUpdateLastRunBuild"), 10);
        if (!c.updated)
            continue;
        EXPECT_EQ(updater.badgeHelp(), "Updated to 2.0 \u2013 see what's new");
        updater.badgeClicked();
        EXPECT_EQ(updater.badge().kind, Kind::none);
        ASSERT_EQ(seen.shown.size(), 1u);
        EXPECT_EQ(seen.shown[0], "alert: Pelto Was Updated to 2.0 | You now have version 2.0 (build 10).");
    }
    settings.set("PeltoUpdateInstalled",
                 SettingDictionary{{"build", 10}, {"version", "2.0"}, {"notes", "  Fixes.\n"}});
    settings.set("PeltoUpdateLastRunBuild", 9);
    Updater updater(settings, environment(), source, dialogs);
    updater.start();
    updater.badgeClicked();
    EXPECT_EQ(dialogs.shown.back(), "alert: Pelto Was Updated to 2.0 | Fixes.");
}

TEST_F(UpdaterTest, AnAutomaticOfferOfTheSameBuildWaitsADayLessAMinute) {
    settings.set("PeltoUpdateAutoCheck", true);
    publish(11);
    for (const auto& [ago, offered] : {std::pair{86'339.0, false}, std::pair{86'340.0, true}}) {
        settings.set("PeltoUpdateLastOffer",
                     SettingDictionary{{"build", 11}, {"date", SettingDate{now - ago}}});
        dialogs.shown.clear();
        Updater updater(settings, environment(), source, dialogs);
        updater.check(false);
        EXPECT_EQ(updater.badge(), (Updater::Badge{Kind::available, "2.1"}));
        EXPECT_EQ(dialogs.shown.size(), offered ? 1u : 0u) << ago;
    }
    EXPECT_EQ(
        dialogs.shown.front(),
        "offer: Pelto 2.1 Is Available | Faster export.\n\nYou have 2.0. Pelto downloads and checks the "
        "update, then asks before restarting.");
    EXPECT_EQ(dialogs.offersCouldSkip, std::vector<bool>{true});
    EXPECT_EQ(settings.dictionary("PeltoUpdateLastOffer")->at("date"), SettingValue(SettingDate{now}));
}

TEST_F(UpdaterTest, ASkippedBuildStaysQuietUnlessAskedForOrInstalledSilently) {
    publish(11);
    settings.set("PeltoUpdateSkippedBuild", 11);
    {
        Updater updater(settings, environment(), source, dialogs);
        updater.check(false);
        EXPECT_EQ(updater.badge().kind, Kind::none);
        EXPECT_TRUE(dialogs.shown.empty());
        updater.check(true);
        EXPECT_EQ(updater.badge().kind, Kind::available);
        EXPECT_EQ(dialogs.offersCouldSkip, std::vector<bool>{false});
    }
    settings.set("PeltoUpdateAutoInstall", true);
    Updater updater(settings, environment(), source, dialogs);
    updater.check(false);
    ASSERT_TRUE(updater.staged());
    EXPECT_EQ(updater.badge(), (Updater::Badge{Kind::ready, "2.1"}));
    EXPECT_EQ(dialogs.shown.size(), 1u) << "a silent install shows nothing";
}

TEST_F(UpdaterTest, SkipThisVersionRemembersTheBuildAndClearsTheBadge) {
    publish(11);
    dialogs.offerAnswer = UpdaterDialogs::OfferAnswer::skip;
    Updater updater(settings, environment(), source, dialogs);
    QSignalSpy changes(&updater, &Updater::badgeChanged);
    updater.check(false);
    EXPECT_EQ(settings.integer("PeltoUpdateSkippedBuild"), 11);
    EXPECT_EQ(updater.badge().kind, Kind::none);
    EXPECT_EQ(changes.count(), 2);
    updater.setBadge({});
    EXPECT_EQ(changes.count(), 2) << "an equal badge posts nothing";
}

TEST_F(UpdaterTest, UserChecksExplainEveryOutcome) {
    {
        Updater development(settings, environment(false), source, dialogs);
        development.check(true);
        development.check(false);
    }
    Updater updater(settings, environment(), source, dialogs);
    source.latestAnswer = {std::nullopt, "The network is down."};
    updater.check(true);
    updater.check(false);
    source.latestAnswer = {AppRelease{"2.0", 10, ""}, std::nullopt};
    updater.check(true);
    source.latestAnswer = {AppRelease{"2.0", 12, ""}, std::nullopt};
    updater.check(true);
    EXPECT_EQ(
        dialogs.shown,
        (std::vector<std::string>{
            "alert: Updates Come with the Released App | This is a development build of Pelto (2.0, build "
            "10). Released builds look for new versions themselves.",
            "alert: Could Not Look for Updates | The network is down.",
            "alert: Pelto Is Up to Date | You have the newest version (2.0, build 10).",
            "offer: Pelto 2.0 (build 12) Is Available | You have 2.0 (build 10). Pelto downloads and checks "
            "the "
            "update, then asks before restarting."}));
    EXPECT_EQ(updater.badgeHelp(), "Pelto 2.0 (build 12) is available \u2013 click to install");
}

TEST_F(UpdaterTest, AGoodReleaseIsStagedAndPutInPlaceAtQuitWithTheFilesReopened) {
    publish(11);
    dialogs.offerAnswer = UpdaterDialogs::OfferAnswer::install;
    dialogs.restartNow = true;
    Updater updater(settings, environment(), source, dialogs);
    updater.openDocuments = [] { return std::vector<fs::path>{"/docs/a.pelt", "/docs/b c.pelt"}; };
    dialogs.onTerminate = [&] {
        EXPECT_TRUE(updater.relaunchAfterQuit());
        updater.applicationWillTerminate();
    };
    updater.check(true);

    ASSERT_TRUE(updater.staged());
    EXPECT_EQ(updater.state(), Updater::State::idle);
    EXPECT_EQ(settings.dictionary("PeltoUpdateInstalled")->at("build"), SettingValue(std::int64_t{11}));
    EXPECT_EQ(dialogs.shown.back(),
              "restart: Pelto 2.1 Is Ready | Pelto restarts to finish and opens your files "
              "again. If you have unsaved changes, Pelto asks you to save them first.");
    EXPECT_EQ(dialogs.terminations, 1);
    EXPECT_EQ(UpdateArchive::bundleBuild(bundle), 11);
    // Nothing of the work folder is left beside the installed copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(bundle.parent_path()), fs::directory_iterator()), 1);
    ASSERT_EQ(relaunches.size(), 1u);
    const std::vector<std::string>& arguments = relaunches[0];
    ASSERT_EQ(arguments.size(), 7u);
    EXPECT_EQ(arguments[0], "-c");
    EXPECT_EQ(arguments[2], "sh");
    EXPECT_EQ(arguments[4], bundle.string());
    EXPECT_EQ(arguments[5], "/docs/a.pelt");
    EXPECT_EQ(arguments[6], "/docs/b c.pelt");

    bool called = false;
    updater.install(Updater::InstallMode::interactive, [&](std::optional<UpdateError> error) {
        called = true;
        EXPECT_FALSE(error);
    });
    EXPECT_TRUE(called) << "a second install answers at once and changes nothing";
}

TEST_F(UpdaterTest, ARestartTheUserCancelsInstallsAtTheNextQuitWithoutRelaunching) {
    publish(11);
    dialogs.offerAnswer = UpdaterDialogs::OfferAnswer::install;
    dialogs.restartNow = true;
    dialogs.quits = false;
    Updater updater(settings, environment(), source, dialogs);
    updater.check(true);
    EXPECT_EQ(dialogs.terminations, 1);
    EXPECT_FALSE(updater.relaunchAfterQuit());
    EXPECT_EQ(UpdateArchive::bundleBuild(bundle), 10);
    updater.applicationWillTerminate();
    EXPECT_EQ(UpdateArchive::bundleBuild(bundle), 11);
    EXPECT_TRUE(relaunches.empty());
}

TEST_F(UpdaterTest, RefusedDownloadsInstallNothingAndRestoreTheBadge) {
    const auto tampered = [&] {
        publish(11);
        source.archive[source.archive.size() / 3] ^= 1;
    };
    const auto unsigned_ = [&] {
        publish(11);
        source.signature.clear();
    };
    const auto strangers = [&] {
        publish(11);
        source.signature = testing::SigningKey().sign(source.archive);
    };
    const auto older = [&] { publish(10); };
    const auto escaping = [&] {
        auto items = testing::applicationItems("Pelto.app", 11);
        items.push_back({"Pelto.app/up", "../../..", S_IFLNK | 0777});
        publish(11, "2.1", items);
    };
    const std::vector<std::tuple<std::string, std::function<void()>, UpdateError::Kind>> cases = {
        {"tampered", tampered, UpdateError::Kind::notTrusted},
        {"unsigned", unsigned_, UpdateError::Kind::notTrusted},
        {"signed by a stranger", strangers, UpdateError::Kind::notTrusted},
        {"not newer", older, UpdateError::Kind::notNewer},
        {"escaping", escaping, UpdateError::Kind::damaged},
    };
    for (const auto& [what, prepare, kind] : cases) {
        prepare();
        dialogs.shown.clear();
        Updater updater(settings, environment(), source, dialogs);
        std::optional<UpdateError> failure;
        updater.install(Updater::InstallMode::interactive,
                        [&](std::optional<UpdateError> error) { failure = error; });
        ASSERT_TRUE(failure) << what;
        EXPECT_EQ(failure->kind(), kind) << what;
        EXPECT_FALSE(updater.staged()) << what;
        EXPECT_EQ(updater.state(), Updater::State::idle) << what;
        EXPECT_EQ(updater.badge().kind, Kind::none) << what;
        EXPECT_FALSE(dialogs.progress) << what;
        ASSERT_EQ(dialogs.shown.size(), 1u) << what;
        EXPECT_EQ(dialogs.shown[0],
                  "alert: The Update Could Not Be Installed | " + std::string(failure->what()));
        EXPECT_EQ(UpdateArchive::bundleBuild(bundle), 10) << what;
        EXPECT_FALSE(fs::exists(root / "escaped")) << what;
    }
}

TEST_F(UpdaterTest, CancellingDuringTheDownloadEndsQuietlyAndOffersTheReleaseAgain) {
    publish(11);
    Updater updater(settings, environment(), source, dialogs);
    updater.check(false);
    ASSERT_EQ(updater.badge().kind, Kind::available);
    source.duringDownload = [&] { dialogs.cancel(); };
    std::optional<UpdateError> failure;
    updater.install(Updater::InstallMode::interactive,
                    [&](std::optional<UpdateError> error) { failure = error; });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), UpdateError::Kind::cancelled);
    EXPECT_EQ(updater.badge(), (Updater::Badge{Kind::available, "2.1"}));
    for (const std::string& line : dialogs.shown)
        EXPECT_EQ(line.find("alert:"), std::string::npos) << line;
}

TEST_F(UpdaterTest, AStagedCopyThatChangedOrVanishedIsNotInstalledAtQuit) {
    publish(11);
    for (const bool vanish : {false, true}) {
        Updater updater(settings, environment(), source, dialogs);
        std::vector<std::string> logged;
        updater.log = [&](const std::string& line) { logged.push_back(line); };
        updater.install(Updater::InstallMode::silent);
        ASSERT_TRUE(updater.staged());
        if (vanish)
            fs::remove_all(updater.staged()->app);
        else
            std::ofstream(updater.staged()->app / "bin/pelto", std::ios::app) << "rm -rf ~";
        updater.applicationWillTerminate();
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].rfind("Pelto update: not installed: ", 0), 0u) << logged[0];
        EXPECT_EQ(UpdateArchive::bundleBuild(bundle), 10);
        EXPECT_TRUE(relaunches.empty());
    }
}

TEST_F(UpdaterTest, ACopyThatCannotBeReplacedInPlaceGoesToAnApplicationsFolder) {
    EXPECT_TRUE(Updater(settings, environment(), source, dialogs).canInstallInPlace());
    // A running folder whose parent cannot be written (here: is gone) cannot be replaced.
    UpdaterEnvironment elsewhere = environment();
    elsewhere.bundle = root / "gone" / "Pelto.app";
    Updater updater(settings, elsewhere, source, dialogs);
    EXPECT_FALSE(updater.canInstallInPlace());
    EXPECT_EQ(updater.installLocation(), root / "apps" / "Pelto.app");
    publish(11);
    dialogs.offerAnswer = UpdaterDialogs::OfferAnswer::install;
    updater.check(true);
    ASSERT_TRUE(updater.staged());
    EXPECT_EQ(updater.staged()->target, root / "apps" / "Pelto.app");
    EXPECT_NE(dialogs.shown.back().find("\n\nFrom now on Pelto lives in " + (root / "apps").string() +
                                        "; the copy you started can go."),
              std::string::npos)
        << dialogs.shown.back();
    updater.applicationWillTerminate();
    EXPECT_EQ(UpdateArchive::bundleBuild(root / "apps" / "Pelto.app"), 11);

    // No folder to be had: a file stands where the applications folder would be made.
    UpdaterEnvironment nowhere = elsewhere;
    nowhere.bundle.reset();
    testing::writeFile(root / "blocked", {});
    nowhere.applicationFolders = {root / "blocked" / "apps"};
    EXPECT_THROW((void)Updater(settings, nowhere, source, dialogs).installLocation(), UpdateError);
}

TEST(UpdaterBuild, TheUpdaterComparesTheNumberTheAboutPanelShows) {
    // One build, one number: releases are compared with the build the about panel names.
    const BuildInfo info = BuildInfo::current();
    const std::int64_t build = UpdaterEnvironment::system().build;
    if (!info.version) {
        EXPECT_EQ(build, 0) << "a build that knows no number is older than every release";
        return;
    }
    EXPECT_EQ(std::optional<std::int64_t>(build), UpdateArchive::parseBuild(*info.version));
    EXPECT_GT(build, 0);
    EXPECT_EQ(info.description().rfind("Build " + std::to_string(build), 0), 0u) << info.description();
}

} // namespace
} // namespace pelto
