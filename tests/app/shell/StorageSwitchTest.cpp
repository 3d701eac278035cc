// The storage switch on real temporary folders, its file work run one job at a time when the test
// says so: which place is recorded, what moves or is copied, what Home lists, what Stop leaves, and
// the closing alert.

#include "app/shell/StorageSwitch.h"

#include "editor/EditorClock.h"
#include "services/SettingsStore.h"
#include "ui/home/HomeStore.h"
#include "ui/onboarding/StorageProgress.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

namespace pelto {
namespace {

namespace fs = std::filesystem;
using Location = FileStorage::Location;

struct SwitchRig : ::testing::Test {
    QTemporaryDir dir;
    fs::path root = dir.path().toStdString();
    fs::path local = FileStorage::localFolder();
    fs::path cloud = root / "cloud";
    fs::path documents = cloud / "Pelto";
    SettingsStore settings{(root / "settings.ini").string()};
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<HomeStore> home;
    QWidget window;
    std::deque<StorageSwitch::Job> jobs;
    std::vector<MoveAlert> alerts;
    std::vector<std::string> events;
    std::unique_ptr<StorageSwitch> switcher;
    std::function<CarryResult(const fs::path&)> carry;

    void SetUp() override {
        for (const std::string& key : settings.keys()) // each case of a table starts afresh
            settings.remove(key);
        fs::remove_all(local);
        fs::create_directories(local);
        settings.set(std::string(FileStorage::cloudFolderKey), cloud.string());
        fs::create_directories(cloud);
        home = std::make_unique<HomeStore>(settings, local.string(), clock, [](std::function<void()> job) { job(); });
        window.resize(800, 600);
        window.show();
        StorageSwitch::Services services;
        services.background = [this](StorageSwitch::Job job) { jobs.push_back(std::move(job)); };
        services.window = [this] { return &window; };
        services.carryProjects = [this](const fs::path& item) -> CarryWork {
            return [this, item] { return carry ? carry(item) : CarryResult{}; };
        };
        services.holdSaves = [this](const fs::path& p) { events.push_back("hold " + p.filename().string()); };
        services.releaseSaves = [this](const fs::path& p) { events.push_back("release " + p.filename().string()); };
        services.fileMoved = [this](const fs::path& from, const fs::path& to) {
            events.push_back("moved " + from.filename().string() + " to " + to.parent_path().filename().string());
        };
        services.alert = [this](const MoveAlert& alert) { alerts.push_back(alert); };
        switcher = std::make_unique<StorageSwitch>(settings, *home, std::move(services));
    }
    void TearDown() override {
        switcher.reset();
        home.reset();
        fs::remove_all(local);
    }

    void write(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << path.filename().string();
    }
    /// Runs the next job of file work and hands its result back.
    bool step() {
        QCoreApplication::processEvents();
        if (jobs.empty())
            return false;
        auto job = std::move(jobs.front());
        jobs.pop_front();
        job();
        QCoreApplication::processEvents();
        return true;
    }
    void runAll() {
        for (int guard = 0; guard < 1000 && (step() || switcher->moving()); ++guard) {
        }
        ASSERT_FALSE(switcher->moving());
    }
    [[nodiscard]] bool isListed(const fs::path& folder) const {
        const auto& folders = home->folders();
        return std::find(folders.begin(), folders.end(), folder.string()) != folders.end();
    }
};

TEST_F(SwitchRig, WhatIsRecordedAndWhatMoves) {
    const struct {
        const char* label;
        std::optional<Location> before;
        Location chosen;
        bool takeFiles;
        bool runs;
        bool localKeepsFiles;
        bool cloudHasFiles;
        bool localListed;
    } cases[] = {
        {"nothing chosen yet, this computer: recorded, nothing moves", std::nullopt, Location::thisMac, true, true,
         true, false, false},
        {"the place already chosen: nothing at all", Location::thisMac, Location::thisMac, true, false, true, false,
         false},
        {"into the cloud without the files: the old folder stays listed", Location::thisMac, Location::iCloudDrive,
         false, true, true, false, true},
        {"into the cloud with the files: they move", Location::thisMac, Location::iCloudDrive, true, true, false,
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        FileStorage::setChosen(settings, c.before);
        write(local / "One.pelt");
        write(local / "Two.pelt");
        switcher->apply(c.chosen, c.takeFiles);
        EXPECT_EQ(switcher->moving(), c.runs);
        EXPECT_EQ(switcher->sheet() != nullptr, c.runs) << "the progress shows on the window";
        runAll();
        EXPECT_EQ(FileStorage::chosen(settings), c.runs ? std::optional(c.chosen) : c.before);
        EXPECT_EQ(fs::exists(local / "One.pelt"), c.localKeepsFiles);
        EXPECT_EQ(fs::exists(documents / "Two.pelt"), c.cloudHasFiles);
        EXPECT_EQ(isListed(local), c.localListed);
        EXPECT_TRUE(alerts.empty());
        TearDown();
    }
}

TEST_F(SwitchRig, CopyingBackLeavesTheCloudCopiesAndDoesNotListTheCloudFolder) {
    FileStorage::setChosen(settings, Location::iCloudDrive);
    FileStorage::rememberICloudFolder(settings, documents);
    write(documents / "One.pelt");
    write(documents / "Folder" / "Two.pelt");
    switcher->apply(Location::thisMac, true);
    switcher->apply(Location::iCloudDrive, true); // a second request while one runs is ignored
    runAll();
    EXPECT_EQ(FileStorage::chosen(settings), Location::thisMac);
    EXPECT_TRUE(fs::exists(local / "One.pelt"));
    EXPECT_TRUE(fs::exists(local / "Folder" / "Two.pelt"));
    EXPECT_TRUE(fs::exists(documents / "One.pelt")) << "copied, not moved";
    EXPECT_FALSE(isListed(documents));
    EXPECT_EQ(home->draftsPath(), local.string());
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.starts_with("hold"); }),
              0)
        << "copies hold no saves: the originals stay";
}

TEST_F(SwitchRig, StopWhileTheCloudFolderIsSoughtChangesNothing) {
    FileStorage::setChosen(settings, Location::thisMac);
    write(local / "One.pelt");
    switcher->apply(Location::iCloudDrive, true);
    ASSERT_NE(switcher->progress(), nullptr);
    EXPECT_EQ(switcher->progress()->status(), "Finding the cloud folder\u2026");
    switcher->progress()->stop();
    QCoreApplication::processEvents();
    EXPECT_FALSE(switcher->moving());
    EXPECT_EQ(switcher->sheet(), nullptr);
    runAll(); // the search's late answer changes nothing
    EXPECT_EQ(FileStorage::chosen(settings), Location::thisMac);
    EXPECT_TRUE(fs::exists(local / "One.pelt"));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(SwitchRig, StopDuringTheThirdOfFiveTransfersLetsItArriveBeforeTheSwitchEnds) {
    FileStorage::setChosen(settings, Location::thisMac);
    for (const char* name : {"A.pelt", "B.pelt", "C.pelt", "D.pelt", "E.pelt"})
        write(local / name);
    switcher->apply(Location::iCloudDrive, true);
    ASSERT_TRUE(step()) << "the cloud folder is made";
    ASSERT_EQ(switcher->progress()->total(), 5);
    // Each item is carried (its shared projects looked at), then transferred: two jobs an item.
    for (int job = 0; job < 5; ++job)
        ASSERT_TRUE(step());
    ASSERT_EQ(switcher->progress()->done(), 2);
    ASSERT_EQ(jobs.size(), 1u) << "the third transfer waits to run";
    const std::string third = switcher->progress()->current();
    switcher->progress()->stop();
    EXPECT_TRUE(alerts.empty()) << "no alert while the item in hand is still on its way";
    EXPECT_TRUE(switcher->moving());
    EXPECT_EQ(switcher->progress()->status(), "Stopping\u2026");
    EXPECT_NE(switcher->sheet(), nullptr) << "the sheet stays until the work has stopped";
    ASSERT_TRUE(step());
    EXPECT_FALSE(switcher->moving());
    EXPECT_TRUE(jobs.empty()) << "no further item started";
    ASSERT_EQ(alerts.size(), 1u) << "the switch ended once the item in hand had arrived";
    int inCloud = 0;
    for (const char* name : {"A.pelt", "B.pelt", "C.pelt", "D.pelt", "E.pelt"})
        inCloud += fs::exists(documents / name) ? 1 : 0;
    EXPECT_EQ(inCloud, 3);
    EXPECT_TRUE(fs::exists(documents / third));
    EXPECT_EQ(FileStorage::items(local).size(), 2u);
    EXPECT_TRUE(isListed(local)) << "what stayed is reachable in the sidebar";
    EXPECT_EQ(events.back(), "release " + third) << "its saves are held until it was recorded";
    EXPECT_EQ(events[events.size() - 2], "moved " + third + " to Pelto");
    EXPECT_EQ(alerts[0].message, "Some Files Stayed Where They Were");
    EXPECT_EQ(alerts[0].informative,
              "Stopped. What wasn\u2019t moved yet is still in \u201cPelto (this computer)\u201d, under All folders in "
              "the sidebar.");
}

TEST_F(SwitchRig, DocumentsSharedByOthersStayWithTheirItem) {
    FileStorage::setChosen(settings, Location::thisMac);
    write(local / "Team" / "Shared one.pelt");
    write(local / "Team" / "Shared two.pelt");
    write(local / "Mine.pelt");
    carry = [](const fs::path& item) {
        if (item.filename() == "Team")
            return CarryResult{CarryResult::Kind::sharedByOthers, {item / "Shared one.pelt", item / "Shared two.pelt"}};
        return CarryResult{};
    };
    switcher->apply(Location::iCloudDrive, true);
    runAll();
    EXPECT_TRUE(fs::exists(local / "Team" / "Shared one.pelt"));
    EXPECT_TRUE(fs::exists(documents / "Mine.pelt"));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].informative, "2 files shared with you by others stayed on this computer, in \u201cPelto "
                                     "(this computer)\u201d under All folders in the sidebar.");
}

TEST(StorageSwitchNotes, ParagraphsInOrderWithCountsAndNames) {
    const auto names = [](int n) {
        std::vector<fs::path> failed;
        for (int i = 1; i <= n; ++i)
            failed.emplace_back("/x/F" + std::to_string(i) + ".pelt");
        return failed;
    };
    const struct {
        bool stopped;
        std::size_t shared;
        int failed;
        std::vector<std::string> paragraphs;
    } cases[] = {
        {false, 0, 0, {}},
        {false, 0, 1, {"1 item couldn\u2019t be copied: F1.pelt. They are still in their old folder."}},
        {false, 0, 6,
         {"6 items couldn\u2019t be copied: F1.pelt, F2.pelt, F3.pelt, F4.pelt, F5.pelt and 1 more. They are "
          "still in their old folder."}},
        {true, 1, 7,
         {"Stopped. What wasn\u2019t copied yet is still in \u201cPelto (cloud)\u201d, under All folders in the "
          "sidebar.",
          "1 file shared with you by others stayed on this computer, in \u201cPelto (cloud)\u201d under All "
          "folders in the sidebar.",
          "7 items couldn\u2019t be copied: F1.pelt, F2.pelt, F3.pelt, F4.pelt, F5.pelt and 2 more. They are "
          "still in their old folder."}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StorageSwitch::notes(c.stopped, "copied", "Pelto (cloud)", c.shared, names(c.failed)), c.paragraphs);
}

} // namespace
} // namespace pelto
