#include "app/shell/AppDelegate.h"
#include "../windows/WindowTestSupport.h"
#include "ShellTestSupport.h"
#include "app/canvas/RendererSwitch.h"
#include "app/canvas/TileCache.h"
#include "app/canvas/TileCacheMemoryWatch.h"
#include "app/shell/FileOperations.h"
#include "app/shell/NamedVersions.h"
#include "app/shell/OnboardingHost.h"
#include "app/windows/CoordinatedFile.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/FilePresenters.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/ToastView.h"
#include "app/windows/WindowAlert.h"
#include "app/windows/WindowShell.h"
#include "core/document/file/DocumentFile.h"
#include "editor/Editor.h"
#include "figimport/FigImport.h"
#include "gpu/VulkanDrivers.h"
#include "services/Autosave.h"
#include "services/BackupFolder.h"
#include "services/DocumentCache.h"
#include "services/SettingsStore.h"
#include "ui/foundation/DSTokens.h"
#include "ui/onboarding/OnboardingSheet.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <fstream>

namespace pelto {
namespace {

namespace fs = std::filesystem;

constexpr double epoch2001 = 978307200;

Document documentWith(const std::vector<std::string>& names, const std::string& title = "Untitled") {
    Document document;
    document.name = title;
    const NodeID page = document.pages().front();
    for (const std::string& name : names)
        document.create(NodeKind::rectangle, name, page);
    return document;
}

std::vector<std::string> layerNames(const Document& document) {
    std::vector<std::string> names;
    for (NodeID id : document.find(document.pages().front())->children.get())
        names.push_back(document.find(id)->name);
    return names;
}

double modifiedSince2001(const fs::path& path) {
    return fileStamp(path)->modified - epoch2001;
}

struct ShellFixture : shelltest::ShellBase {
    std::vector<std::string> toasts;
    QMetaObject::Connection toastWatch;

    ShellFixture() {
        toastWatch =
            QObject::connect(&ToastCenter::instance(), &ToastCenter::posted,
                             [this](const Editor*, const QString& m) { toasts.push_back(m.toStdString()); });
    }
    ~ShellFixture() override { QObject::disconnect(toastWatch); }

    /// A backup an earlier run left behind, written `created` seconds after 2001.
    void leaveBackup(const std::string& id, const Document& document, double created,
                     std::optional<fs::path> file = std::nullopt,
                     std::optional<double> fileDate = std::nullopt,
                     std::optional<std::uint64_t> page = std::nullopt) {
        BackupInfo info;
        info.name = document.name;
        if (file)
            info.file = file->string();
        info.page = page;
        info.created = created;
        info.saved = created;
        info.fileDate = fileDate;
        BackupFolder::write(backups / id, document, info);
    }

    fs::path writeFile(const std::string& name, const Document& document) {
        const fs::path path = root / name;
        CoordinatedFile::write(DocumentFile::containerData(document), path, nullptr);
        return path;
    }

    static std::vector<EditorWindowController*> tabsOf(AppDelegate& app) {
        std::vector<EditorWindowController*> out;
        for (const auto& tab : app.shell().host().tabs())
            out.push_back(dynamic_cast<EditorWindowController*>(tab.get()));
        return out;
    }
};

TEST_F(ShellFixture, NoBackupsMeansNoTabNoToastAndHome) {
    auto app = delegate();
    app->start();
    EXPECT_TRUE(tabsOf(*app).empty());
    EXPECT_EQ(app->shell().host().active(), nullptr) << "Home shows";
    EXPECT_TRUE(toasts.empty());
}

// A user who never chose a renderer gets the first paint without Vulkan's drivers loaded: the
// devices are asked on a worker once the window has painted, and the answer is kept, so the next
// start asks nothing.
TEST_F(ShellFixture, StartAsksForTheVulkanDevicesOnlyAfterTheFirstPaint) {
    const auto forget = [] {
        QSettings kept;
        kept.setValue(RendererSwitch::isDefaultKey, true);
        for (const char* key :
             {RendererSwitch::storedKey, RendererSwitch::devicesDefaultKey, RendererSwitch::driversKey})
            kept.remove(key);
    };
    forget();
    std::atomic<int> asked = 0;
    RendererSwitch::probeDevices = [&] {
        ++asked;
        return RendererSwitch::Probe{GPU::installedVulkanDriversKey(), true};
    };
    // The window's paint as the platform sends it once the window is exposed.
    const auto paint = [](QWidget& window) {
        QPaintEvent event(window.rect());
        QApplication::sendEvent(&window, &event);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    };
    {
        auto app = delegate();
        app->start();
        EXPECT_EQ(asked, 0) << "nothing asked before the first paint";
        EXPECT_FALSE(TileCache::useGPU) << "Cairo draws meanwhile";
        paint(app->shell().host());
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(TileCache::useGPU) << "the devices' default, once known";
        paint(app->shell().host());
        EXPECT_EQ(asked, 1) << "asked once";
    }
    TileCache::useGPU = false;
    {
        auto app = delegate();
        app->start();
        EXPECT_TRUE(TileCache::useGPU) << "the kept answer, before any paint";
        paint(app->shell().host());
        EXPECT_EQ(asked, 1) << "nothing asked again";
    }
    RendererSwitch::probeDevices = nullptr;
    TileCache::useGPU = false;
    forget();
}

TEST_F(ShellFixture, BackupsComeBackOldestFirstTiedToTheirFileOnlyWhileItIsUnchanged) {
    const fs::path unchanged = writeFile("Unchanged.pelt", documentWith({"Disk"}));
    const fs::path changed = writeFile("Changed.pelt", documentWith({"Disk"}));
    leaveBackup("b", documentWith({"Kept"}, "Unchanged"), 200, unchanged, modifiedSince2001(unchanged));
    leaveBackup("a", documentWith({"Draft"}, "Sketch"), 100);
    // The file was written again after its backup: the backup noted an older date.
    leaveBackup("c", documentWith({"Mine"}, "Changed"), 300, changed, modifiedSince2001(changed) - 5);

    auto app = delegate();
    app->start();
    const std::vector<EditorWindowController*> tabs = tabsOf(*app);
    ASSERT_EQ(tabs.size(), 3u);
    const struct {
        std::string title;
        std::optional<std::string> file;
        std::vector<std::string> layers;
    } expected[] = {
        {"Sketch", std::nullopt, {"Draft"}},
        {"Unchanged", unchanged.string(), {"Kept"}},
        {"Changed (Recovered)", std::nullopt, {"Mine"}},
    };
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const Editor& editor = tabs[i]->editor();
        EXPECT_EQ(tabs[i]->title(), expected[i].title) << i;
        EXPECT_EQ(editor.filePath(), expected[i].file) << i;
        EXPECT_EQ(layerNames(editor.document()), expected[i].layers) << i;
        EXPECT_TRUE(editor.hasUnsavedChanges()) << i;
    }
    EXPECT_EQ(app->shell().host().active(), tabs.back());
    EXPECT_EQ(toasts, std::vector<std::string>{"Recovered unsaved changes to 3 documents"});
    // Each tab goes on writing into its own backup folder.
    for (EditorWindowController* tab : tabs)
        EXPECT_TRUE(app->shell().autosave().backupFolder(tab->editor()));
}

TEST_F(ShellFixture, OneRecoveredDocumentIsNamedInTheToastAndKeepsAnExistingPage) {
    Document document = documentWith({"Logo"}, "Brand");
    const NodeID second = document.addPage("Page 2");
    leaveBackup("a", document, 100, std::nullopt, std::nullopt, second.raw);
    leaveBackup("b", documentWith({"Other"}, "Gone page"), 200, std::nullopt, std::nullopt, 987654321);
    auto app = delegate();
    ASSERT_TRUE(app->restoreAutosaved());
    const std::vector<EditorWindowController*> tabs = tabsOf(*app);
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0]->editor().currentPage(), second);
    EXPECT_EQ(tabs[1]->editor().currentPage(), tabs[1]->editor().document().pages().front())
        << "a page that is gone leaves the default page";
    EXPECT_EQ(AppDelegate::recoveryMessage(1, "Brand"), "Recovered unsaved changes to \u201cBrand\u201d");
}

TEST_F(ShellFixture, ABackupOfAFileAlreadyOpenIsACopy) {
    const fs::path file = writeFile("Open.pelt", documentWith({"Disk"}));
    RecoveredBackup backup;
    backup.file = file.string();
    backup.fileDate = modifiedSince2001(file);
    EXPECT_TRUE(AppDelegate::backupFollowsFile(backup, false));
    EXPECT_FALSE(AppDelegate::backupFollowsFile(backup, true));
    backup.fileDate = *backup.fileDate + 0.01;
    EXPECT_FALSE(AppDelegate::backupFollowsFile(backup, false));
    backup.fileDate.reset();
    EXPECT_FALSE(AppDelegate::backupFollowsFile(backup, false));
}

TEST_F(ShellFixture, CommandLineFilesOpenInOrderAndSkipTheHome) {
    const fs::path a = writeFile("A.pelt", documentWith({"One"}));
    const fs::path b = writeFile("B.pelt", documentWith({"Two"}));
    auto app = delegate({"pelto", "--background", a.string(), "-", b.string(), "--home-snapshot", "shots"});
    app->start();
    const std::vector<EditorWindowController*> tabs = tabsOf(*app);
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0]->title(), "A");
    EXPECT_EQ(tabs[1]->title(), "B");
    EXPECT_EQ(app->shell().host().active(), tabs[1]);
}

TEST_F(ShellFixture, StartedInTheBackgroundTheWindowWaitsUntilThePersonTurnsToThePeltoWindow) {
    // An agent's start ("--background") must not pull the window in front of what the person is doing.
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "--background" : "a person's start");
        std::vector<std::string> args{"pelto"};
        if (background)
            args.push_back("--background");
        auto app = delegate(args);
        app->start();
        TabWindowHost& window = app->shell().host();
        EXPECT_EQ(app->shell().host().active(), nullptr) << "Home is prepared either way";
        EXPECT_EQ(window.isMinimized(), background);
        EXPECT_EQ(window.testAttribute(Qt::WA_ShowWithoutActivating), background);
        // The person turns to the program (its entry in the task bar, a second launch).
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
        EXPECT_FALSE(window.isMinimized());
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(window.testAttribute(Qt::WA_ShowWithoutActivating));
    }
}

// The welcome sheet of an account that has not finished onboarding waits with the window: an agent's
// start neither shows it nor makes it the active window, and it comes up with the window when the
// person turns to the program. A person's own start shows it at once.
TEST_F(ShellFixture, StartedInTheBackgroundTheWelcomeSheetWaitsWithTheWindow) {
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "--background" : "a person's start");
        std::vector<std::string> args{"pelto"};
        if (background)
            args.push_back("--background");
        AppDelegate::Options options = shelltest::quietOptions(backups, clock, executor);
        options.firstStartSheet = true;
        auto app = std::make_unique<AppDelegate>(args, settings, std::move(options));
        app->start();
        TabWindowHost& window = app->shell().host();
        OnboardingSheet* sheet = app->onboarding().sheet();
        ASSERT_NE(sheet, nullptr) << "the sheet is there either way, holding the links that wait for it";
        EXPECT_EQ(sheet->isVisible(), !background);
        if (background) {
            EXPECT_NE(QApplication::activeWindow(), sheet);
            EXPECT_TRUE(window.isMinimized());
            // The person turns to the program.
            Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
            QApplication::processEvents();
            EXPECT_FALSE(window.isMinimized());
            EXPECT_TRUE(sheet->isVisible()) << "the sheet comes up with the window";
        }
        sheet->hide();
    }
}

// The menu bar and its menus are Qt's own widgets, not drawn by the kit: they take the interface
// typeface only through the application's font, which starting the program sets.
TEST_F(ShellFixture, TheMenuBarAndItsMenusReadInTheInterfaceTypeface) {
    const QFont before = QApplication::font();
    auto app = delegate();
    app->start();
    MenuBar& bar = app->buildMenuBar();
    const std::string family = DS::Font::body().font().family().toStdString();
    ASSERT_EQ(family, "Inter") << "the interface typeface is installed";
    EXPECT_EQ(bar.bar().font().family().toStdString(), family);
    for (const QString& title : {QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("View")}) {
        QMenu* menu = bar.menu(title);
        ASSERT_NE(menu, nullptr) << title.toStdString();
        EXPECT_EQ(menu->font().family().toStdString(), family) << title.toStdString();
    }
    app.reset();
    QApplication::setFont(before);
}

TEST_F(ShellFixture, AFileTakesTheUntouchedUntitledTabButNotOneWithALayer) {
    const fs::path a = writeFile("A.pelt", documentWith({"One"}));
    const fs::path b = writeFile("B.pelt", documentWith({"Two"}));
    auto app = delegate();
    WindowShell& shell = app->shell();
    EditorWindowController& blank = shell.newDocument();
    ASSERT_EQ(shell.open(a), &blank);
    EXPECT_EQ(tabsOf(*app).size(), 1u);
    EXPECT_EQ(blank.title(), "A");

    EditorWindowController& drawn = shell.newDocument();
    drawn.editor().load(documentWith({"R"}), std::nullopt);
    ASSERT_FALSE(drawn.editor().hasUnsavedChanges());
    EditorWindowController* opened = shell.open(b);
    EXPECT_NE(opened, &drawn);
    EXPECT_EQ(tabsOf(*app).size(), 3u);
    // The same file again, spelled with a dot folder, shows its tab.
    EXPECT_EQ(shell.open(root / "." / "B.pelt"), opened);
}

TEST_F(ShellFixture, ASignalWritesPendingBackupsAndQuittingDiscardsThem) {
    auto app = delegate();
    EditorWindowController& tab = app->shell().newDocument();
    tab.editor().perform("Add",
                         [&](Document& d) { d.create(NodeKind::rectangle, "Unsaved", d.pages().front()); });
    ASSERT_TRUE(app->shell().autosave().isPending(tab.editor()));

    app->prepareForSignalExit();
    const std::optional<fs::path> folder = app->shell().autosave().backupFolder(tab.editor());
    ASSERT_TRUE(folder);
    ASSERT_TRUE(fs::exists(*folder / "document.json"));
    EXPECT_FALSE(app->shell().autosave().isPending(tab.editor()));

    app->willTerminate();
    EXPECT_FALSE(fs::exists(*folder));
}

TEST_F(ShellFixture, TheUpdateQuestionSnapshotDrawsBothAppearances) {
    const fs::path prefix = root / "question";
    EXPECT_EQ(delegate({"pelto", "--update-dialog-snapshot", prefix.string()})->runDeveloperSwitch(), 0);
    const QImage light(QString::fromStdString(prefix.string() + "-light.png"));
    const QImage dark(QString::fromStdString(prefix.string() + "-dark.png"));
    ASSERT_FALSE(light.isNull());
    ASSERT_FALSE(dark.isNull());
    EXPECT_EQ(light.size(), dark.size());
    const QPoint inside(light.width() / 2, 4);
    EXPECT_GT(qGray(light.pixel(inside)), qGray(dark.pixel(inside)) + 64);
    // Without its value the switch is ignored and start-up goes on.
    EXPECT_EQ(delegate({"pelto", "--update-dialog-snapshot"})->runDeveloperSwitch(), std::nullopt);
}

TEST_F(ShellFixture, TheHomeSnapshotSwitchWritesSixteenPictures) {
    const fs::path folder = root / "home-pictures";
    EXPECT_EQ(delegate({"pelto", "--home-snapshot", folder.string()})->runDeveloperSwitch(), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 16);
    EXPECT_FALSE(QImage(QString::fromStdString((folder / "home-drafts-list-dark.png").string())).isNull());
    EXPECT_EQ(delegate({"pelto", "--home-snapshot"})->runDeveloperSwitch(), std::nullopt);
    // Pictures that cannot be written are failures the switch says and exits on, not a silent success.
    const fs::path blocker = root / "not-a-folder";
    std::ofstream(blocker) << "x";
    testing::internal::CaptureStdout();
    EXPECT_EQ(delegate({"pelto", "--home-snapshot", (blocker / "pictures").string()})->runDeveloperSwitch(), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("FAIL  home: "), std::string::npos);
}

TEST_F(ShellFixture, TheAgentSnapshotSwitchSaysItHasNoWindowToDrawAndFails) {
    // A switch for a window this program does not have says so, rather than succeed silently.
    testing::internal::CaptureStdout();
    EXPECT_EQ(delegate({"pelto", "--agent-snapshot", (root / "agent").string()})->runDeveloperSwitch(), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "FAIL  agent-snapshot: the agent-connect window is not part of this program"),
              std::string::npos);
    EXPECT_TRUE(AppDelegate::runsHeadless({"pelto", "--agent-snapshot", "x"}));
}

// A pressure file whose trigger fires when the test says, and which tells the test when the watch
// has handled it (the watch waits again only after its handler returned).
class ScriptedPressure final : public PressureFile {
public:
    std::optional<std::string> read() override {
        return "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n";
    }
    bool write(std::string_view) override { return true; }
    Wait wait() override {
        std::unique_lock guard(lock_);
        ++waits_;
        changed_.notify_all();
        changed_.wait(guard, [&] { return fire_ || stopped_; });
        if (stopped_)
            return Wait::stopped;
        fire_ = false;
        return Wait::pressure;
    }
    void interrupt() override {
        const std::lock_guard guard(lock_);
        stopped_ = true;
        changed_.notify_all();
    }
    /// Fires the trigger once and returns when the watch's handler has run.
    void fireAndWait() {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return waits_ > 0; });
        const int before = waits_;
        fire_ = true;
        changed_.notify_all();
        changed_.wait(guard, [&] { return waits_ > before; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool fire_ = false;
    bool stopped_ = false;
    int waits_ = 0;
};

TEST_F(ShellFixture, MemoryPressureEmptiesTheDocumentCache) {
    const fs::path file = writeFile("Cached.pelt", documentWith({"One"}));
    ScriptedPressure* pressure = nullptr;
    AppDelegate::Options options = shelltest::quietOptions(backups, clock, executor);
    options.pressureFile = [&pressure] {
        auto made = std::make_unique<ScriptedPressure>();
        pressure = made.get();
        return made;
    };
    auto app = std::make_unique<AppDelegate>(std::vector<std::string>{"pelto"}, settings, std::move(options));
    ASSERT_NE(pressure, nullptr);
    app->start();
    app->documentCache().prewarm({file});
    app->documentCache().waitUntilIdle();
    ASSERT_TRUE(app->documentCache().isReady(file));
    pressure->fireAndWait();
    EXPECT_FALSE(app->documentCache().isReady(file));
}

TEST(FigmaImportNotes, TellWhatTheImportLeftOut) {
    const struct {
        std::int64_t missingImages;
        std::map<std::string, std::int64_t> unsupported;
        std::vector<std::string> notes;
    } cases[] = {
        {0, {}, {}},
        {3, {}, {"3 image fill(s) were not included in the file and are left out."}},
        {0,
         {{"WIDGET", 2}, {"STICKY_NOTE", 1}, {"CODE_BLOCK", 4}},
         {"Layers of these types were imported as frames: code block, sticky note, widget."}},
        {1,
         {{"SLIDE", 1}},
         {"1 image fill(s) were not included in the file and are left out.",
          "Layers of these types were imported as frames: slide."}},
    };
    for (const auto& c : cases) {
        FigImport::Report report;
        report.missingImages = c.missingImages;
        report.unsupportedTypes = c.unsupported;
        EXPECT_EQ(AppDelegate::figmaImportNotes(report), c.notes);
    }
}

TEST_F(ShellFixture, RenamingATabInTheStripTakesTheFilesVersionsAndStarAlong) {
    const fs::path plan = writeFile("Plan.pelt", documentWith({"Mine"}));
    auto app = delegate();
    EditorWindowController* tab = app->shell().open(plan);
    ASSERT_TRUE(tab);
    NamedVersions::save(tab->editor().savableDocument(), plan, "Before", std::chrono::system_clock::now());
    app->files().toggleStar(plan);
    app->shell().setFileName(*tab, "Site plan");
    EXPECT_EQ(fs::path(*tab->editor().filePath()), root / "Site plan.pelt");
    EXPECT_EQ(NamedVersions::list(root / "Site plan.pelt").size(), 1u);
    EXPECT_TRUE(app->files().isStarred(root / "Site plan.pelt"));
    EXPECT_FALSE(app->files().isStarred(plan));
}

TEST_F(ShellFixture, ADamagedFigmaFileIsToldByNameAndOpensNothing) {
    const fs::path board = root / "board.FIG";
    CoordinatedFile::write(std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'f', 'i', 'g'}, board, nullptr);
    std::vector<WindowAlert> asked;
    WindowAlert::answerForChecks = [&](const WindowAlert& alert) {
        asked.push_back(alert);
        return WindowAlert::firstButton;
    };
    auto app = delegate();
    app->shell().newDocument();
    QSignalSpy handled(app.get(), &AppDelegate::figmaImportHandled);
    EXPECT_TRUE(app->open(board)) << "an import answers at once";
    ASSERT_TRUE(handled.wait(10000));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, "\u201cboard.FIG\u201d could not be imported.");
    EXPECT_FALSE(asked[0].informative.empty());
    ASSERT_EQ(tabsOf(*app).size(), 1u);
    EXPECT_EQ(tabsOf(*app)[0]->editor().document().nodeCount(), 1) << "the blank tab is left as it was";
}

} // namespace
} // namespace pelto
