// Carrying shared projects into the cloud folder, through both roads that send items there: the
// storage switch and the Home moves, each with the hook the application installs, over a real
// settings file, a real map of shared files and real documents in temporary folders.

#include "app/shell/ProjectCarry.h"
#include "app/shell/StorageSwitch.h"

#include "app/windows/CoordinatedFile.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/tree/Document.h"
#include "editor/EditorClock.h"
#include "services/SettingsStore.h"
#include "ui/home/HomeStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>

namespace pelto {
namespace {

namespace fs = std::filesystem;
using Location = FileStorage::Location;

std::vector<std::uint8_t> bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

CloudProjectRef othersProject(const std::string& title) {
    return {"project-" + title, "someone-else", false, title};
}

enum class Road { storageSwitch, homeMove };

struct CarryRig : ::testing::Test {
    QTemporaryDir dir;
    fs::path root = dir.path().toStdString();
    fs::path local = FileStorage::localFolder();
    fs::path cloud = root / "cloud";
    fs::path documents = cloud / "Pelto";
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<CloudProjectStore> projects;
    std::unique_ptr<HomeStore> home;
    std::unique_ptr<StorageSwitch> switcher;
    std::unique_ptr<HomeMove> mover;
    std::deque<StorageSwitch::Job> jobs;
    std::vector<MoveAlert> alerts;

    void SetUp() override {
        TearDown(); // each case of a table starts afresh
        fs::remove_all(root / "run");
        fs::remove_all(local);
        fs::remove_all(cloud);
        fs::create_directories(local);
        fs::create_directories(documents);
        fs::create_directories(root / "run" / "Drafts");
        settings = std::make_unique<SettingsStore>((root / "run" / "settings.ini").string());
        settings->set(std::string(FileStorage::cloudFolderKey), cloud.string());
        FileStorage::setChosen(*settings, Location::thisMac);
        projects = std::make_unique<CloudProjectStore>(*settings, root / "run" / "data");
        home = std::make_unique<HomeStore>(*settings, (root / "run" / "Drafts").string(),
                                           std::make_shared<FakeClock>(),
                                           [](std::function<void()> job) { job(); });
        // The hook the application installs, over this map.
        const auto carry = ProjectCarry::hook([this] { return projects.get(); });
        StorageSwitch::Services services;
        services.background = [this](StorageSwitch::Job job) { jobs.push_back(std::move(job)); };
        services.window = [] { return nullptr; };
        services.carryProjects = carry;
        services.alert = [this](const MoveAlert& alert) { alerts.push_back(alert); };
        switcher = std::make_unique<StorageSwitch>(*settings, *home, std::move(services));
        mover = std::make_unique<HomeMove>(*home, *settings);
        mover->localFolder = local;
        mover->hooks.carryProjects = carry;
        mover->hooks.background = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
        mover->hooks.answer = [this](const MoveAlert& alert) {
            alerts.push_back(alert);
            return 0;
        };
    }
    void TearDown() override {
        mover.reset();
        switcher.reset();
        home.reset();
        projects.reset();
        settings.reset();
        jobs.clear();
        alerts.clear();
        fs::remove_all(local);
    }

    /// A real document file named after its path.
    fs::path document(const fs::path& path) {
        fs::create_directories(path.parent_path());
        Document doc;
        doc.name = path.stem().string();
        CoordinatedFile::write(DocumentFile::containerData(doc), path, nullptr);
        return path;
    }
    fs::path garbage(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << "not a document";
        return path;
    }

    /// Sends the items of this computer's folder into the cloud folder by `road`: the switch takes
    /// them all, the mover is asked for each one, as Home does.
    void send(Road road) {
        if (road == Road::homeMove) {
            std::vector<std::string> items;
            for (const fs::path& item : FileStorage::items(local))
                items.push_back(item.string());
            mover->move(items, {HomeMoveDestination::Kind::iCloudDrive, {}});
        } else {
            switcher->apply(Location::iCloudDrive, true);
        }
        for (int guard = 0; guard < 1000 && (switcher->moving() || mover->pending() > 0); ++guard) {
            QCoreApplication::processEvents();
            if (jobs.empty())
                continue;
            StorageSwitch::Job job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
        QCoreApplication::processEvents();
        ASSERT_FALSE(switcher->moving());
    }
};

TEST_F(CarryRig, SharedProjectsTravelWithTheirItemsOrKeepThemHere) {
    struct Case {
        const char* label;
        /// Makes the files of this computer and the map's entries; answers the item to follow.
        std::function<fs::path(CarryRig&)> make;
        bool itemStays;
        /// The project whose link the document `linked` inside the item carries afterwards.
        std::optional<std::string> linkedZone;
        fs::path linked;
        /// The closing report's text by the switch and by the mover; none: no report.
        std::optional<std::string> switchReport, moveReport;
    };
    const CloudProjectRef owned = CloudProjectRef::newOwned("Poster");
    const std::vector<Case> cases{
        {"no shared documents: carried, nothing written",
         [](CarryRig& rig) { return rig.document(rig.local / "Plain" / "Sketch.pelt").parent_path(); }, false,
         std::nullopt, "Sketch.pelt", std::nullopt, std::nullopt},
        {"a document of an own project: carried, its link written into it",
         [owned](CarryRig& rig) {
             const fs::path file = rig.document(rig.local / "Mine" / "Poster.pelt");
             rig.projects->remember(owned, file);
             return file.parent_path();
         },
         false, owned.zoneName, "Poster.pelt", std::nullopt, std::nullopt},
        {"an own project's document as the item itself",
         [owned](CarryRig& rig) {
             const fs::path file = rig.document(rig.local / "Poster.pelt");
             rig.projects->remember(owned, file);
             return file;
         },
         false, owned.zoneName, "", std::nullopt, std::nullopt},
        {"a document others shared: the item stays, nothing written",
         [](CarryRig& rig) {
             const fs::path file = rig.document(rig.local / "Team" / "Theirs.pelt");
             rig.projects->remember(othersProject("Theirs"), file);
             return file.parent_path();
         },
         true, std::nullopt, "Theirs.pelt",
         "1 file shared with you by others stayed on this computer, in \u201cPelto (this computer)\u201d under "
         "All folders in the sidebar.",
         "1 file shared with you by others stayed on this computer: only the owner can move a shared file "
         "into the cloud folder."},
        {"an own document beside one others shared: both stay, the own one is not rewritten",
         [owned](CarryRig& rig) {
             const fs::path mine = rig.document(rig.local / "Mixed" / "Mine.pelt");
             rig.projects->remember(owned, mine);
             rig.projects->remember(othersProject("A"), rig.document(rig.local / "Mixed" / "A.pelt"));
             rig.projects->remember(othersProject("B"), rig.document(rig.local / "Mixed" / "Sub" / "B.pelt"));
             return mine.parent_path();
         },
         true, std::nullopt, "Mine.pelt",
         "2 files shared with you by others stayed on this computer, in \u201cPelto (this computer)\u201d under "
         "All folders in the sidebar.",
         "2 files shared with you by others stayed on this computer: only the owner can move a shared file "
         "into the cloud folder."},
        {"an own project's document that is not a document: failed, the item stays",
         [owned](CarryRig& rig) {
             const fs::path file = rig.garbage(rig.local / "Broken" / "Bad.pelt");
             rig.projects->remember(owned, file);
             return file.parent_path();
         },
         true, std::nullopt, "Bad.pelt",
         "1 item couldn\u2019t be moved: Broken. They are still in their old folder.",
         "1 item couldn\u2019t be moved: Broken. They are still where they were."},
        {"an entry whose file is gone: passed over, even one others shared",
         [](CarryRig& rig) {
             const fs::path kept = rig.document(rig.local / "Gone" / "Kept.pelt");
             rig.projects->remember(othersProject("Deleted"), rig.local / "Gone" / "Deleted.pelt");
             return kept.parent_path();
         },
         false, std::nullopt, "Kept.pelt", std::nullopt, std::nullopt},
    };
    for (const Road road : {Road::storageSwitch, Road::homeMove}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(road == Road::storageSwitch ? "switch: " : "Home move: ") + c.label);
            SetUp();
            const fs::path item = c.make(*this);
            const fs::path file = c.linked.empty() ? item : item / c.linked;
            const std::vector<std::uint8_t> before = bytesOf(file);
            // A plain document goes along in every case: one item's fate is its own.
            document(local / "Other.pelt");
            send(road);

            EXPECT_FALSE(fs::exists(local / "Other.pelt"));
            EXPECT_TRUE(fs::exists(documents / "Other.pelt"));
            const fs::path now = documents / file.lexically_relative(local);
            EXPECT_EQ(fs::exists(file), c.itemStays);
            EXPECT_EQ(fs::exists(now), !c.itemStays);
            const std::vector<std::uint8_t> after = bytesOf(c.itemStays ? file : now);
            const std::optional<CloudProjectRef> link = CloudProjectFile::ref(after);
            EXPECT_EQ(link ? std::optional(link->zoneName) : std::nullopt, c.linkedZone);
            if (!c.linkedZone)
                EXPECT_EQ(after, before) << "nothing written";
            else
                EXPECT_EQ(DocumentFile::document(after).name, file.stem().string()) << "still the document";
            if (c.linkedZone) {
                // The map follows the file too, so sharing finds it in its new place.
                const std::optional<CloudProjectRef> mapped = projects->ref(now);
                EXPECT_EQ(mapped ? mapped->zoneName : "", *c.linkedZone);
            }

            const std::optional<std::string>& report =
                road == Road::storageSwitch ? c.switchReport : c.moveReport;
            ASSERT_EQ(alerts.size(), report ? 1u : 0u);
            if (report) {
                EXPECT_EQ(alerts[0].message, "Some Files Stayed Where They Were");
                EXPECT_EQ(alerts[0].informative, *report);
            }
            TearDown();
        }
    }
}

TEST_F(CarryRig, TheMapIsReadOnTheMainThreadAndTheFilesOnlyByTheWork) {
    const CloudProjectRef owned = CloudProjectRef::newOwned("Poster");
    const fs::path file = document(local / "Mine" / "Poster.pelt");
    projects->remember(owned, file);
    const std::vector<std::uint8_t> before = bytesOf(file);
    const CarryWork work = ProjectCarry::carryProjects(*projects, local / "Mine");
    ASSERT_TRUE(work);
    // What the map says after the look-up no longer matters to the work: it carries what was found.
    projects->forget(file);
    EXPECT_EQ(bytesOf(file), before) << "the look-up writes nothing";
    const CarryResult result = work();
    EXPECT_EQ(result.kind, CarryResult::Kind::carried);
    ASSERT_TRUE(CloudProjectFile::ref(bytesOf(file)));
    EXPECT_EQ(CloudProjectFile::ref(bytesOf(file))->zoneName, owned.zoneName);

    EXPECT_FALSE(ProjectCarry::carryProjects(*projects, local / "Mine")) << "no entry: no work";
    EXPECT_FALSE(ProjectCarry::hook([] { return nullptr; })(local / "Mine")) << "no map: every item goes";
}

TEST_F(CarryRig, TheFirstFailureEndsTheCarryAndEarlierLinksStay) {
    const CloudProjectRef first = CloudProjectRef::newOwned("First");
    const CloudProjectRef second = CloudProjectRef::newOwned("Second");
    const CloudProjectRef third = CloudProjectRef::newOwned("Third");
    const fs::path good = document(local / "Folder" / "First.pelt");
    const fs::path bad = garbage(local / "Folder" / "Second.pelt");
    const fs::path untouched = document(local / "Folder" / "Third.pelt");
    const ProjectCarry::Found found{{good, first}, {bad, second}, {untouched, third}};
    const std::vector<std::uint8_t> badBefore = bytesOf(bad), thirdBefore = bytesOf(untouched);
    EXPECT_EQ(ProjectCarry::carry(found).kind, CarryResult::Kind::failed);
    ASSERT_TRUE(CloudProjectFile::ref(bytesOf(good)));
    EXPECT_EQ(CloudProjectFile::ref(bytesOf(good))->zoneName, first.zoneName);
    EXPECT_EQ(bytesOf(bad), badBefore);
    EXPECT_EQ(bytesOf(untouched), thirdBefore) << "nothing after the failure is written";
}

} // namespace
} // namespace pelto
