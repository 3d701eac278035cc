// The application's onboarding: the welcome sheet at the first start, the sheets Preferences opens,
// and moves from Home carrying open documents along, on the real window offscreen.

#include "ShellTestSupport.h"

#include "app/sharing/JoinDialog.h"
#include "app/shell/OnboardingAccount.h"
#include "app/shell/OnboardingHost.h"
#include "app/shell/PreferencesMenu.h"
#include "app/shell/StorageSwitch.h"
#include "app/windows/CoordinatedFile.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/InPlaceSaver.h"
#include "app/windows/PanelHostView.h"
#include "cloud/CloudProject.h"
#include "core/document/file/DocumentFile.h"
#include "editor/Editor.h"
#include "services/Autosave.h"
#include "services/StorageLocation.h"
#include "services/UserProfile.h"
#include "ui/controls/InspectorSection.h"
#include "ui/home/HomeStore.h"
#include "ui/inspector/InspectorHeader.h"
#include "ui/inspector/InspectorPanel.h"
#include "ui/onboarding/HomeMove.h"
#include "ui/onboarding/OnboardingSheet.h"
#include "ui/onboarding/StorageProgress.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <deque>

namespace pelto {
namespace {

namespace fs = std::filesystem;

struct OnboardingShellTest : shelltest::ShellBase {
    /// The storage switch's file work; the thread pool when empty.
    std::function<void(std::function<void()>)> fileWork;
    std::unique_ptr<AppDelegate> make(std::vector<std::string> args, bool firstStartSheet) {
        AppDelegate::Options options = shelltest::quietOptions(backups, clock, executor);
        options.firstStartSheet = firstStartSheet;
        options.fileWork = fileWork;
        return std::make_unique<AppDelegate>(std::move(args), settings, std::move(options));
    }
    static OnboardingSheet* sheetOf(AppDelegate& app) {
        // A closed sheet is deleted once control is back in the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return app.shell().host().findChild<OnboardingSheet*>();
    }
    fs::path writeDocument(const fs::path& path) {
        fs::create_directories(path.parent_path());
        Document document;
        document.name = path.stem().string();
        CoordinatedFile::write(DocumentFile::containerData(document), path, nullptr);
        return path;
    }
    /// Serves events until no Home move or storage switch runs; their file work is on the pool.
    static void waitForMoves(AppDelegate& app) {
        QElapsedTimer guard; // a hung move fails below, not forever
        guard.start();
        while (app.onboarding().moving() && guard.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_FALSE(app.onboarding().moving()) << "the move ended";
    }
};

TEST_F(OnboardingShellTest, TheWelcomeSheetComesAtTheFirstStartOnly) {
    struct Case {
        const char* label;
        std::vector<std::string> args;
        bool option;
        bool done;
        bool shown;
    };
    const std::vector<Case> cases{
        {"first start", {"pelto"}, true, false, true},
        {"onboarding done", {"pelto"}, true, true, false},
        {"--no-onboarding", {"pelto", "--no-onboarding"}, true, false, false},
        {"a test run", {"pelto", "--dump-menus"}, true, false, false},
        {"tests leave it off", {"pelto"}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        settings.set("PeltoOnboardingDone", c.done);
        auto app = make(c.args, c.option);
        app->start();
        OnboardingSheet* sheet = sheetOf(*app);
        ASSERT_EQ(sheet != nullptr, c.shown);
        if (sheet) {
            EXPECT_EQ(sheet->model().mode(), OnboardingModel::Mode::firstStart);
            EXPECT_TRUE(sheet->isVisible());
            EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
            EXPECT_EQ(sheet->size(), QSize(480, 416));
            // Skipping closes it for good.
            sheet->secondaryButton().trigger();
            EXPECT_EQ(sheetOf(*app), nullptr);
            EXPECT_EQ(settings.boolean("PeltoOnboardingDone"), true);
        }
    }
}

TEST_F(OnboardingShellTest, InvitationLinksWaitUntilTheWelcomeSheetCloses) {
    // Nothing listens there: the invitation is redeemed against a closed port on loopback.
    ::setenv("PELTO_INVITE_SERVER", "http://127.0.0.1:9", 1);
    const std::string first = "abcdefghijklmnop0123", second = "qrstuvwxyzABCDEF4567";
    auto app = make({"pelto", "pelto://invite/" + first}, true);
    app->start();
    OnboardingSheet* sheet = sheetOf(*app);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(JoinDialog::open().empty()) << "no dialog over the welcome sheet";
    // Another launch hands a link over while the sheet is up.
    EXPECT_TRUE(app->open("pelto://invite/" + second));
    EXPECT_TRUE(JoinDialog::open().empty());

    sheet->secondaryButton().trigger();
    EXPECT_EQ(sheetOf(*app), nullptr);
    ASSERT_EQ(JoinDialog::open().size(), 2u);
    for (const std::string& token : {first, second}) {
        ASSERT_TRUE(JoinDialog::open().contains(token));
        ASSERT_NE(JoinDialog::open().at(token)->panel(), nullptr);
        EXPECT_TRUE(JoinDialog::open().at(token)->panel()->isVisible()) << token;
    }
    // Once onboarding is done, links open at once.
    JoinDialog::closeAll();
    const std::string third = "thirdTOKEN_0123456789";
    EXPECT_TRUE(app->open("pelto://invite/" + third));
    EXPECT_TRUE(JoinDialog::open().contains(third));
    JoinDialog::closeAll();
    ::unsetenv("PELTO_INVITE_SERVER");
}

TEST_F(OnboardingShellTest, PreferencesOpenOneSheetAtATime) {
    settings.set("PeltoOnboardingDone", true);
    auto app = make({"pelto"}, true);
    app->buildMenuBar();
    app->start();
    app->preferenceCommands().showOnboarding(OnboardingMode::profile);
    OnboardingSheet* sheet = sheetOf(*app);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->model().mode(), OnboardingModel::Mode::profile);
    app->preferenceCommands().showOnboarding(OnboardingMode::storage);
    EXPECT_EQ(sheetOf(*app), sheet) << "a second sheet waits for the first";
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(sheetOf(*app), nullptr);
    app->preferenceCommands().showOnboarding(OnboardingMode::storage);
    ASSERT_NE(sheetOf(*app), nullptr);
    EXPECT_EQ(sheetOf(*app)->model().mode(), OnboardingModel::Mode::storage);
}

TEST_F(OnboardingShellTest, DismissingASheetThatOffersEmailSettlesTheOffer) {
    settings.set("PeltoOnboardingDone", true);
    auto app = make({"pelto"}, true);
    app->buildMenuBar();
    app->start();
    OnboardingAccount::Services cloud;
    cloud.status = [](const std::function<void(OnboardingAccount::Status)>& answer) {
        answer(OnboardingAccount::Status::available);
    };
    cloud.emailOffered = [] { return true; };
    cloud.signedIn = [] { return true; };
    app->onboarding().account().setServices(cloud);
    struct Case {
        OnboardingMode mode;
        bool settles;
    };
    for (const Case& c : std::vector<Case>{{OnboardingMode::profile, false}, {OnboardingMode::email, true}}) {
        settings.remove("PeltoEmailNoticeDone");
        app->preferenceCommands().showOnboarding(c.mode);
        OnboardingSheet* sheet = sheetOf(*app);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->model().icloud(), OnboardingModel::ICloud::signedIn);
        sheet->reject(); // Cancel
        EXPECT_EQ(sheetOf(*app), nullptr);
        EXPECT_EQ(settings.contains("PeltoEmailNoticeDone"), c.settles) << int(c.mode);
    }
}

TEST_F(OnboardingShellTest, TheOwnAvatarShowsTheProfileAndItsMenuOpensTheProfileEditor) {
    settings.set("PeltoOnboardingDone", true);
    UserProfile(settings, std::nullopt).update("Ada Quist", std::nullopt);
    auto app = make({"pelto"}, false);
    app->start();
    auto& tab = app->shell().newDocument();
    auto* inspector = dynamic_cast<InspectorPanel*>(tab.rightHost().content());
    ASSERT_NE(inspector, nullptr);
    inspector->header().openOwnMenu();
    QMenu* menu = inspector->header().lastMenu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Ada Quist")) << "the profile's name, not the login's";
    EXPECT_EQ(items[1]->text(), QStringLiteral("Edit Profile…"));
    EXPECT_EQ(sheetOf(*app), nullptr);
    items[1]->trigger();
    OnboardingSheet* sheet = sheetOf(*app);
    ASSERT_NE(sheet, nullptr) << "the request reaches the application";
    EXPECT_EQ(sheet->model().mode(), OnboardingModel::Mode::profile);
    // Another request while the editor is open brings nothing new.
    ProfileEditRequests::post();
    EXPECT_EQ(sheetOf(*app), sheet);
}

TEST_F(OnboardingShellTest, AMoveFromHomeTakesTheOpenDocumentAlong) {
    settings.set("PeltoOnboardingDone", true);
    auto app = make({"pelto"}, false);
    app->start();
    const fs::path poster = writeDocument(root / "A" / "Poster.pelt");
    ASSERT_TRUE(app->open(poster));
    ASSERT_EQ(app->shell().host().tabs().size(), 1u);
    auto& tab = dynamic_cast<EditorWindowController&>(*app->shell().host().tabs().front());
    // A change whose automatic save is under way, writing to the old path, when the move starts.
    tab.editor().perform("Rename Document", [](Document& document) { document.name = "Edited"; });
    app->shell().autosave().flush();
    fs::create_directories(root / "B");
    HomeStore& home = *app->shell().homeStore;
    ASSERT_TRUE(home.moveHandler) << "the application installs the mover";
    home.moveHandler({poster.string()}, {HomeMoveDestination::Kind::folder, (root / "B").string()});
    waitForMoves(*app);
    const fs::path moved = root / "B" / "Poster.pelt";
    EXPECT_EQ(tab.editor().filePath(), moved.string());
    app->shell().saver().waitForAutomaticSaves();
    QCoreApplication::processEvents();
    clock->advance(30);
    app->shell().autosave().flush();
    app->shell().saver().waitForAutomaticSaves();
    QCoreApplication::processEvents();
    EXPECT_FALSE(fs::exists(poster)) << "a save recreated the old file";
    EXPECT_TRUE(fs::exists(moved));
}

TEST_F(OnboardingShellTest, AHomeMoveLeavesTheWindowServingAndQuittingWaitsForIt) {
    // The file work waits here until the test runs it: the move is held mid-way.
    std::deque<std::function<void()>> jobs;
    fileWork = [&jobs](std::function<void()> job) { jobs.push_back(std::move(job)); };
    std::vector<WindowAlert> alerts;
    WindowAlert::answerForChecks = [&alerts](const WindowAlert& alert) {
        alerts.push_back(alert);
        return WindowAlert::firstButton;
    };
    settings.set("PeltoOnboardingDone", true);
    auto app = make({"pelto"}, false);
    app->buildMenuBar();
    app->start();
    const fs::path poster = writeDocument(root / "A" / "Poster.pelt");
    fs::create_directories(root / "B");
    TabWindowHost& window = app->shell().host();
    app->shell().homeStore->moveHandler({poster.string()},
                                        {HomeMoveDestination::Kind::folder, (root / "B").string()});
    bool served = false;
    QTimer::singleShot(0, [&served] { served = true; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(served) << "the window serves events while the file moves";
    ASSERT_FALSE(jobs.empty());
    EXPECT_TRUE(fs::exists(poster));
    EXPECT_TRUE(app->onboarding().moving());

    const struct {
        const char* label;
        std::function<void()> ask;
        const char* alert;
    } asked[] = {
        {"quitting", [&] { EXPECT_FALSE(window.windowShouldClose()); }, "Files Are Being Moved"},
        {"the storage sheet", [&] { app->preferenceCommands().showOnboarding(OnboardingMode::storage); },
         "Files Are Still Being Moved"},
    };
    for (const auto& a : asked) {
        SCOPED_TRACE(a.label);
        alerts.clear();
        a.ask();
        EXPECT_EQ(sheetOf(*app), nullptr) << "no sheet opens";
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, a.alert);
    }

    alerts.clear();
    for (int guard = 0; guard < 20 && !jobs.empty(); ++guard) {
        std::function<void()> job = std::move(jobs.front());
        jobs.pop_front();
        job();
        QCoreApplication::processEvents(); // the result comes back through the loop
    }
    EXPECT_FALSE(app->onboarding().moving());
    EXPECT_TRUE(fs::exists(root / "B" / "Poster.pelt"));
    EXPECT_FALSE(fs::exists(poster));
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(window.windowShouldClose()) << "quitting goes ahead once the move ended";
}

struct StorageSwitchTest : OnboardingShellTest {
    std::vector<WindowAlert> alerts;
    fs::path local = FileStorage::localFolder();
    fs::path cloud = root / "cloud";
    void SetUp() override {
        fs::remove_all(local);
        settings.set("PeltoOnboardingDone", true);
        WindowAlert::answerForChecks = [this](const WindowAlert& alert) {
            alerts.push_back(alert);
            return WindowAlert::firstButton;
        };
    }
    void TearDown() override { fs::remove_all(local); }
    /// Chooses `where` on the storage sheet and saves it.
    void choose(AppDelegate& app, FileStorage::Location where, bool takeFiles = true) {
        save(app, where, takeFiles);
        finish(app);
    }
    /// Chooses `where` on the storage sheet and saves it; the switch starts.
    void save(AppDelegate& app, FileStorage::Location where, bool takeFiles = true) {
        app.preferenceCommands().showOnboarding(OnboardingMode::storage);
        OnboardingSheet* sheet = sheetOf(app);
        ASSERT_NE(sheet, nullptr);
        sheet->model().setStorage(where);
        sheet->model().setTakeFiles(takeFiles);
        ASSERT_TRUE(sheet->primaryButton().isButtonEnabled());
        sheet->primaryButton().trigger();
        EXPECT_EQ(sheetOf(app), nullptr);
    }
    /// Serves events until the switch ended: its file work runs on the thread pool.
    static void finish(AppDelegate& app) {
        StorageSwitch& running = app.onboarding().storageSwitch();
        if (!running.moving())
            return;
        QEventLoop loop;
        QObject::connect(&running, &StorageSwitch::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20'000, &loop, &QEventLoop::quit); // a hung switch fails below, not forever
        loop.exec();
        ASSERT_FALSE(running.moving()) << "the switch ended";
    }
};

TEST_F(StorageSwitchTest, FilesGoIntoTheCloudFolderAndHomeFollows) {
    settings.set(std::string(FileStorage::cloudFolderKey), cloud.string());
    fs::create_directories(cloud);
    writeDocument(local / "One.pelt");
    writeDocument(local / "Two.pelt");
    auto app = make({"pelto"}, false);
    app->buildMenuBar();
    app->start();
    choose(*app, FileStorage::Location::iCloudDrive);
    EXPECT_EQ(FileStorage::chosen(settings), FileStorage::Location::iCloudDrive);
    EXPECT_TRUE(fs::exists(cloud / "Pelto" / "One.pelt"));
    EXPECT_TRUE(fs::exists(cloud / "Pelto" / "Two.pelt"));
    EXPECT_TRUE(FileStorage::items(local).empty());
    EXPECT_EQ(app->shell().homeStore->draftsPath(), (cloud / "Pelto").string());
    EXPECT_TRUE(app->shell().homeStore->folders().empty()) << "Drafts is not listed twice";
    EXPECT_TRUE(alerts.empty());
}

TEST_F(StorageSwitchTest, ThereAndBackAllFoldersListsEachFolderOnceByItsPlace) {
    // The synced folder has a Documents folder of its own, which the switch leaves alone.
    settings.set(std::string(FileStorage::cloudFolderKey), cloud.string());
    writeDocument(cloud / "Documents" / "Their notes.pelt");
    writeDocument(local / "One.pelt");
    writeDocument(local / "Two.pelt");
    auto app = make({"pelto"}, false);
    app->buildMenuBar();
    app->start();
    const auto allFolders = [](AppDelegate& running) {
        HomeStore& home = *running.shell().homeStore;
        home.navigate(HomeLocation::allFolders());
        QElapsedTimer guard;
        guard.start();
        while (home.isLoading() && guard.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        std::vector<std::string> names;
        for (const HomeItem& item : home.items())
            names.push_back(item.name);
        std::sort(names.begin(), names.end());
        return names;
    };

    choose(*app, FileStorage::Location::iCloudDrive, false);
    EXPECT_EQ(app->shell().homeStore->draftsPath(), (cloud / "Pelto").string());
    EXPECT_EQ(FileStorage::items(cloud / "Documents").size(), 1u) << "nothing of ours in the synced Documents";
    EXPECT_EQ(allFolders(*app), (std::vector<std::string>{"Pelto (cloud)", "Pelto (this computer)"}));

    choose(*app, FileStorage::Location::thisMac);
    EXPECT_EQ(app->shell().homeStore->draftsPath(), local.string());
    EXPECT_EQ(allFolders(*app), std::vector<std::string>{"Pelto (this computer)"});

    app.reset();
    app = make({"pelto"}, false);
    app->buildMenuBar();
    app->start();
    EXPECT_EQ(allFolders(*app), std::vector<std::string>{"Pelto (this computer)"}) << "also after a restart";
    EXPECT_TRUE(alerts.empty());
}

TEST_F(StorageSwitchTest, StopLetsTheItemInHandArriveThenSaysWhereTheRestIsAndTheQuitKeyStillQuits) {
    std::deque<std::function<void()>> jobs;
    fileWork = [&jobs](std::function<void()> job) { jobs.push_back(std::move(job)); };
    const auto step = [&jobs] {
        QCoreApplication::processEvents();
        if (jobs.empty())
            return false;
        std::function<void()> job = std::move(jobs.front());
        jobs.pop_front();
        job();
        QCoreApplication::processEvents(); // the result comes back through the loop
        return true;
    };
    settings.set(std::string(FileStorage::cloudFolderKey), cloud.string());
    fs::create_directories(cloud);
    for (const char* name : {"A.pelt", "B.pelt", "C.pelt"})
        writeDocument(local / name);
    auto app = make({"pelto"}, false);
    app->buildMenuBar();
    app->start();
    StorageSwitch& running = app->onboarding().storageSwitch();
    TabWindowHost& window = app->shell().host();
    save(*app, FileStorage::Location::iCloudDrive);
    ASSERT_TRUE(step()) << "the cloud folder is found";
    ASSERT_TRUE(step()) << "the first item is transferred";
    ASSERT_EQ(jobs.size(), 1u) << "the second item's transfer is on its way";
    const std::string inHand = running.progress()->current();

    ASSERT_NE(running.sheet(), nullptr);
    QTest::mouseClick(&running.sheet()->view().stopButton(), Qt::LeftButton);
    EXPECT_TRUE(alerts.empty()) << "nothing has stopped yet: the item in hand is still on its way";
    EXPECT_EQ(running.sheet()->view().statusLabel().text(), QStringLiteral("Stopping\u2026"));

    // The alert that comes when the item has arrived is a real box; the quit key is pressed on it.
    WindowAlert::answerForChecks = nullptr;
    QString shown;
    QTimer press; // looks at each turn of the loop until the box is up
    press.setInterval(0);
    QObject::connect(&press, &QTimer::timeout, [&press, &shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        press.stop();
        shown = box->text() + "\n" + box->informativeText();
        // The key goes where the box's keyboard focus is (its button), as typing does.
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Q, Qt::ControlModifier);
    });
    press.start();
    const bool stepped = step();
    press.stop();
    WindowAlert::answerForChecks = [this](const WindowAlert& alert) {
        alerts.push_back(alert);
        return WindowAlert::firstButton;
    };
    ASSERT_TRUE(stepped);
    EXPECT_FALSE(running.moving());
    EXPECT_TRUE(fs::exists(cloud / "Pelto" / inHand)) << "the item in hand arrived";
    EXPECT_EQ(FileStorage::items(local).size(), 1u) << "the next one was not started";
    EXPECT_TRUE(shown.contains(QStringLiteral("Stopped. What wasn\u2019t moved yet is still in \u201cPelto (this "
                                              "computer)\u201d, under All folders in the sidebar.")))
        << shown.toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the alert closed";
    EXPECT_FALSE(window.isVisible()) << "the quit went on";
}

TEST_F(StorageSwitchTest, SharedProjectsGoAlongAsTheApplicationsMapSays) {
    // The application's map of shared files lives in the settings; this view of it is the same map.
    CloudProjectStore projects(settings, root / "data");
    const CloudProjectRef mine = CloudProjectRef::newOwned("Poster");
    projects.remember(mine, writeDocument(local / "Mine" / "Poster.pelt"));
    projects.remember({"project-theirs", "someone-else", false, "Theirs"},
                      writeDocument(local / "Team" / "Theirs.pelt"));
    settings.set(std::string(FileStorage::cloudFolderKey), cloud.string());
    fs::create_directories(cloud);
    const fs::path documents = cloud / "Pelto";
    auto app = make({"pelto"}, false);
    app->buildMenuBar();
    app->start();
    const auto linkOf = [](const fs::path& file) -> std::string {
        const std::optional<CloudProjectRef> link =
            CloudProjectFile::ref(CoordinatedFile::read(file, nullptr));
        return link ? link->zoneName : "";
    };

    choose(*app, FileStorage::Location::iCloudDrive);
    EXPECT_EQ(linkOf(documents / "Mine" / "Poster.pelt"), mine.zoneName);
    EXPECT_TRUE(fs::exists(local / "Team" / "Theirs.pelt")) << "others' project stays on this computer";
    EXPECT_FALSE(fs::exists(documents / "Team"));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].informative, "1 file shared with you by others stayed on this computer, in "
                                     "\u201cPelto (this computer)\u201d under All folders in the sidebar.");

    // A Home move into the cloud folder carries the same way.
    alerts.clear();
    const CloudProjectRef later = CloudProjectRef::newOwned("Later");
    projects.remember(later, writeDocument(local / "Later.pelt"));
    app->onboarding().mover().move({(local / "Later.pelt").string(), (local / "Team").string()},
                                   {HomeMoveDestination::Kind::iCloudDrive, {}});
    waitForMoves(*app);
    EXPECT_EQ(linkOf(documents / "Later.pelt"), later.zoneName);
    EXPECT_TRUE(fs::exists(local / "Team" / "Theirs.pelt"));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].informative,
              "1 file shared with you by others stayed on this computer: only the owner "
              "can move a shared file into the cloud folder.");
}

TEST_F(StorageSwitchTest, AnUnreachableCloudFolderSaysTheFilesStayedThere) {
    // The cloud folder was used before but is not reachable now: no longer configured, and the
    // folder last resolved is gone (an unmounted drive).
    const fs::path documents = cloud / "Pelto";
    settings.set(std::string(FileStorage::knownCloudFolderKey), documents.string());
    FileStorage::setChosen(settings, FileStorage::Location::iCloudDrive);
    auto app = make({"pelto"}, false);
    app->buildMenuBar();
    app->start();
    // The sheet counted the files while the folder was there; it went before the switch ran.
    app->onboarding().storageSwitch().apply(FileStorage::Location::thisMac, true);
    finish(*app);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Your Files Stayed in the Cloud Folder");
    EXPECT_EQ(alerts[0].informative, "Pelto couldn\u2019t reach the cloud folder, so nothing was copied to "
                                     "this computer. New files go to this computer from now on.");
    EXPECT_EQ(FileStorage::chosen(settings), FileStorage::Location::thisMac);
}

TEST_F(StorageSwitchTest, WhileFilesMoveSheetsHomeMovesAndQuittingWaitAndTheProgressStaysOnTheWindow) {
    // The switch's file work waits here until the test runs it: the switch is held mid-transfer.
    std::deque<std::function<void()>> jobs;
    fileWork = [&jobs](std::function<void()> job) { jobs.push_back(std::move(job)); };
    const auto step = [&jobs] {
        QCoreApplication::processEvents();
        if (jobs.empty())
            return false;
        std::function<void()> job = std::move(jobs.front());
        jobs.pop_front();
        job();
        QCoreApplication::processEvents(); // the result comes back through the loop
        return true;
    };
    settings.set(std::string(FileStorage::cloudFolderKey), cloud.string());
    fs::create_directories(cloud);
    const fs::path documents = cloud / "Pelto";
    for (const char* name : {"A.pelt", "B.pelt", "C.pelt"})
        writeDocument(local / name);
    const fs::path elsewhere = root / "Elsewhere";
    fs::create_directories(elsewhere);
    auto app = make({"pelto"}, false);
    app->buildMenuBar();
    app->start();
    StorageSwitch& running = app->onboarding().storageSwitch();
    TabWindowHost& window = app->shell().host();
    HomeStore& home = *app->shell().homeStore;

    // Started as the storage sheet finishes: the sheet closes, the progress stays on the window.
    app->preferenceCommands().showOnboarding(OnboardingMode::storage);
    OnboardingSheet* storageSheet = sheetOf(*app);
    ASSERT_NE(storageSheet, nullptr);
    storageSheet->model().setStorage(FileStorage::Location::iCloudDrive);
    storageSheet->primaryButton().trigger();
    EXPECT_EQ(sheetOf(*app), nullptr) << "the storage sheet closed";
    ASSERT_TRUE(running.moving());
    ASSERT_NE(running.sheet(), nullptr) << "the progress went with the closed sheet";
    EXPECT_TRUE(running.sheet()->isVisible());
    EXPECT_EQ(running.sheet()->parentWidget(), &window);
    ASSERT_TRUE(step()) << "the cloud folder is found";
    ASSERT_TRUE(step()) << "the first item is transferred";
    ASSERT_EQ(running.progress()->done(), 1);
    ASSERT_EQ(jobs.size(), 1u) << "the second item's transfer is held";
    const std::string inHand = running.progress()->current();

    const struct {
        const char* label;
        std::function<void()> ask;
        const char* alert;
    } asked[] = {
        {"the profile sheet", [&] { app->preferenceCommands().showOnboarding(OnboardingMode::profile); },
         "Files Are Still Being Moved"},
        {"the storage sheet", [&] { app->preferenceCommands().showOnboarding(OnboardingMode::storage); },
         "Files Are Still Being Moved"},
        {"the e-mail sheet", [&] { app->preferenceCommands().showOnboarding(OnboardingMode::email); },
         "Files Are Still Being Moved"},
        {"a Home move of the item in hand",
         [&] {
             home.moveHandler({(local / inHand).string()},
                              {HomeMoveDestination::Kind::folder, elsewhere.string()});
         },
         "Files Are Still Being Moved"},
        {"a Home move of an item not yet reached",
         [&] {
             home.moveHandler({(local / "C.pelt").string()},
                              {HomeMoveDestination::Kind::folder, elsewhere.string()});
         },
         "Files Are Still Being Moved"},
        {"quitting", [&] { EXPECT_FALSE(window.windowShouldClose()); }, "Files Are Being Moved"},
    };
    for (const auto& a : asked) {
        SCOPED_TRACE(a.label);
        alerts.clear();
        a.ask();
        EXPECT_EQ(sheetOf(*app), nullptr) << "no sheet opens";
        EXPECT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts.empty() ? std::string() : alerts.back().message, a.alert);
        EXPECT_TRUE(running.moving());
        EXPECT_EQ(jobs.size(), 1u) << "nothing else started on the files";
        EXPECT_TRUE(running.sheet() && running.sheet()->isVisible());
    }
    EXPECT_TRUE(FileStorage::items(elsewhere).empty()) << "no Home move ran under the switch";
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().informative,
              "Pelto is moving your files to their new place. Quit when it has finished.");

    // Let go: the switch ends as usual, and what waited may run.
    alerts.clear();
    for (int guard = 0; guard < 20 && (step() || running.moving()); ++guard) {
    }
    ASSERT_FALSE(running.moving());
    EXPECT_TRUE(alerts.empty()) << "every file moved";
    for (const char* name : {"A.pelt", "B.pelt", "C.pelt"})
        EXPECT_TRUE(fs::exists(documents / name)) << name;
    home.moveHandler({(documents / "C.pelt").string()},
                     {HomeMoveDestination::Kind::folder, elsewhere.string()});
    for (int guard = 0; guard < 20 && (step() || app->onboarding().moving()); ++guard) {
    }
    EXPECT_TRUE(fs::exists(elsewhere / "C.pelt")) << "a Home move runs again";
    app->preferenceCommands().showOnboarding(OnboardingMode::profile);
    EXPECT_NE(sheetOf(*app), nullptr) << "a sheet opens again";
}

} // namespace
} // namespace pelto
