// The roads on which a shared file used to part from its project without a word, each with a real copy
// of the program (its own home, under a virtual X server) on the embedded store and on PostgreSQL, for
// the owner's file and a member's copy where both apply:
// - moved into another folder by another program while its tab is open (and, beside it, moved within
//   its folder): the tab follows it, a save writes it where it went and never re-creates it at its old
//   place, and its edits reach the store when it opens there again;
// - a backup of it opened while the file itself is away (its folder renamed, as a removable disk taken
//   out): the program asks whether it is the shared file; cancelled, the backup's edits never reach the
//   store and the file itself takes its project back; answered, the backup takes the project over and
//   the file, once back, says it is a copy;
// - a `cp` copy opened beside it says it is not shared, and its edits never reach the store;
// - a file someone sends that names the project, opened while the person's own file is away, is asked
//   about and, cancelled, sends nothing;
// - killed once an edit reached the store and before a save put it in the file: the file opened again
//   takes the edit back from the store, as every peer has it;
// - the owner's file that this computer does not remember, opened while the store is locked or down,
//   keeps its edits as unsent batches and sends them once the store answers, in the same run or after
//   the program was killed, once the person said it is the shared file;
// - a file crafted to name the owner's project, opened where the project is not remembered or over the
//   owner's file, is asked about and, cancelled, takes nothing over and sends nothing.
// Questions and messages are found as dialog windows of the copy and answered with the keys a person
// presses.
//
// Needs Xvfb, xdotool and xprop (and a PostgreSQL server to start for its cases); skipped with the reason
// otherwise.

#include "SharedFileCopies.h"

#include "cloud/CloudProject.h"
#include "cloud/CloudSharing.h"
#include "cloud/UnsentBatches.h"
#include "cloud/store/PostgresBackend.h"
#include "cloud/store/SqliteBackend.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/tree/Document.h"
#include "services/SettingsStore.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelto::sharedfileroadscopiestest {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace storecopies;
using namespace sharedfilecopies;

enum class Role { owner, member };

// ---- One road's people and file

/// Alice shares "Plans" from `file` (remembered by her copy unless `remembered` is false; carrying its
/// project entry when `carriesEntry`); anyone with its link may edit. The person who takes the road is
/// Alice, or Bob, who joined by the link and works on his own copy of the file.
class Scene {
public:
    Scene(Store& store, const fs::path& root, std::uint16_t port, const std::string& display)
        : store_(store), owner_(root / "alice", store.embeddedPath(), port, display),
          member_(root / "bob", store.embeddedPath(), static_cast<std::uint16_t>(port + 1), display) {
        store_.choose(owner_, "alice");
        store_.choose(member_, "bob");
        sharing_ = store_.as("alice");
    }

    /// Shares an empty "Plans" at `file`; the share's link.
    std::string share(const fs::path& file, bool remembered = true, bool carriesEntry = false) {
        ref_ = CloudProjectRef::newOwned("Plans");
        std::vector<std::uint8_t> bytes = DocumentFile::containerData(Document{});
        cloud::Share share = sharing_->createProject(ref_, bytes);
        share.publicPermission = cloud::SharePermission::readWrite;
        const std::string link = sharing_->backend().saveShare(share).url;
        if (carriesEntry)
            bytes = CloudProjectFile::setting(ref_, bytes);
        write(file, bytes);
        if (remembered) {
            SettingsStore settings(owner_.settingsFile().string());
            CloudProjectStore(settings, owner_.dataHome()).remember(ref_, file);
            settings.sync();
        }
        return link;
    }

    /// The person's copy running on their shared file: Alice's `file`, or Bob's copy of it after he
    /// opened the link. The file the tab shows; empty when the copy never showed it.
    fs::path startOn(Role role, const fs::path& file, const std::string& link) {
        if (role == Role::owner) {
            if (openOn(owner_, file))
                return file;
            ADD_FAILURE() << "the owner's copy never showed " << file;
            return {};
        }
        if (!member_.start({}) || member_.launchAgain({QString::fromStdString(link)}) != 0) {
            ADD_FAILURE() << member_.output();
            return {};
        }
        fs::path joined;
        if (!spinUntil([&] {
                joined = documentFile(member_);
                return !joined.empty() && fs::exists(joined);
            })) {
            ADD_FAILURE() << "the member's copy never opened the shared file";
            return {};
        }
        return joined;
    }

    Copy& person(Role role) { return role == Role::owner ? owner_ : member_; }
    /// The project as the person's copy remembers it (the member's names the owner's account).
    [[nodiscard]] CloudProjectRef remembered(Role role, const fs::path& file) {
        const Copy& copy = person(role);
        SettingsStore settings(copy.settingsFile().string());
        return CloudProjectStore(settings, copy.dataHome()).ref(file).value_or(ref_);
    }

    /// Whether a batch in the store names a layer `name`. A connection the store dropped (a server
    /// that went down) is made again.
    [[nodiscard]] bool storeHolds(const std::string& name) {
        try {
            if (!sharing_)
                sharing_ = store_.as("alice");
            if (zoneHolds(sharing_->backend(), ref_, name))
                return true;
        } catch (const std::exception&) {
            sharing_.reset();
        }
        return false;
    }

    void stop() {
        EXPECT_EQ(owner_.stop(), 0) << owner_.output();
        EXPECT_EQ(member_.stop(), 0) << member_.output();
    }

private:
    Store& store_;
    Copy owner_;
    Copy member_;
    std::unique_ptr<CloudSharing> sharing_;
    CloudProjectRef ref_;
};

// ---- The roads

enum class Road {
    movedAcrossFoldersWhileOpen,
    movedWithinFolderWhileOpen,
    backupOpenedWhileAwayCancelled,
    backupOpenedWhileAwayClaimed,
    copyOpenedBeside,
    sentFileNamingTheProject,
    killedBeforeItsEditWasSaved,
};

struct RoadCase {
    Road road;
    const char* name;
};

const RoadCase roads[] = {
    {Road::movedAcrossFoldersWhileOpen, "moved into another folder by another program while open"},
    {Road::movedWithinFolderWhileOpen, "moved within its folder by another program while open"},
    {Road::backupOpenedWhileAwayCancelled, "a backup opened while the file is away, not claimed"},
    {Road::backupOpenedWhileAwayClaimed, "a backup opened while the file is away, claimed"},
    {Road::copyOpenedBeside, "a copy opened beside the file"},
    {Road::sentFileNamingTheProject, "a file someone sent naming the project, opened while the file is away"},
    {Road::killedBeforeItsEditWasSaved, "killed once an edit reached the store, before it was saved"},
};

/// The folder standing for a removable disk: the file lives in it, and it is renamed away and back.
fs::path awayName(const fs::path& folder) {
    return folder.parent_path() / (folder.filename().string() + " away");
}

void moveWhileOpen(Scene& scene, Role role, const fs::path& start, const fs::path& file, bool acrossFolders) {
    Copy& copy = scene.person(role);
    ASSERT_TRUE(makeAndSave(copy, "Saved before the move", file));
    const fs::path to = (acrossFolders ? start / "Elsewhere" : file.parent_path()) / "Plans moved.pelt";
    fs::create_directories(to.parent_path());
    fs::rename(file, to);
    EXPECT_TRUE(spinUntil([&] { return documentFile(copy) == to; })) << "the tab never followed its file";
    ASSERT_TRUE(copy.answersWith("create_nodes", rectangle("Saved after the move"), "\"isError\":false"));
    ASSERT_TRUE(copy.press("ctrl+s"));
    EXPECT_TRUE(spinUntil([&] { return fileHolds(to, "Saved after the move"); }))
        << "the save did not reach the file where it went";
    EXPECT_FALSE(fs::exists(file)) << "the save wrote the shared file again at its old place";
    ASSERT_TRUE(quit(copy)) << copy.output();

    // Opened where it went, it is the shared file still.
    ASSERT_TRUE(openOn(copy, to));
    ASSERT_TRUE(copy.answersWith("create_nodes", rectangle("Made where it went"), "\"isError\":false"));
    EXPECT_TRUE(spinUntil([&] { return scene.storeHolds("Made where it went"); }))
        << "the moved file's edits never reached the store";
    EXPECT_TRUE(scene.storeHolds("Saved after the move"));
    EXPECT_EQ(copy.stop(), 0) << copy.output();
}

/// The program is killed between an edit reaching the store and the save that would have put it in the
/// file (the autosave waits for a pause of 2 s): the store and every peer have the edit, and the file,
/// opened again, takes it from the store.
void killedBeforeSave(Scene& scene, Role role, const fs::path& file) {
    Copy& copy = scene.person(role);
    ASSERT_TRUE(makeAndSave(copy, "Saved before the kill", file));
    // A program started before, as a person's is: its client number is settled in its settings, and
    // the next start runs under it again.
    ASSERT_TRUE(quit(copy)) << copy.output();
    ASSERT_TRUE(openOn(copy, file));
    ASSERT_TRUE(copy.answersWith("create_nodes", rectangle("Sent before the kill"), "\"isError\":false"));
    ASSERT_TRUE(spinUntil([&] { return scene.storeHolds("Sent before the kill"); }));
    copy.kill();
    // (Where the autosave was quicker than the store, the file has it already and the road was not
    // taken this time.)
    ASSERT_TRUE(openOn(copy, file));
    EXPECT_TRUE(spinUntil([&] { return fileHolds(file, "Sent before the kill"); }))
        << "the file never took back the edit its own program had sent";
    EXPECT_TRUE(fileHolds(file, "Saved before the kill"));
    ASSERT_TRUE(copy.answersWith("create_nodes", rectangle("Made after the kill"), "\"isError\":false"));
    EXPECT_TRUE(spinUntil([&] { return scene.storeHolds("Made after the kill"); }));
    ASSERT_TRUE(quit(copy)) << copy.output();
}

/// Reopens the person's own file once it is back and checks that it is still the shared file (no
/// question) with a layer that reaches the store; then that `never` did not reach it.
void ownFileStillShared(Scene& scene, Role role, const fs::path& file, const std::string& never) {
    Copy& copy = scene.person(role);
    ASSERT_TRUE(openOn(copy, file));
    ASSERT_TRUE(copy.answersWith("create_nodes", rectangle("Made in the file itself"), "\"isError\":false"));
    EXPECT_TRUE(spinUntil([&] { return scene.storeHolds("Made in the file itself"); }))
        << "the file itself no longer reaches its project";
    EXPECT_FALSE(scene.storeHolds(never))
        << "an edit of a file that is not the shared file reached the store";
    EXPECT_EQ(copy.stop(), 0) << copy.output();
}

void openAnother(Scene& scene, Road road, Role role, const fs::path& start, const fs::path& file) {
    Copy& copy = scene.person(role);
    const fs::path disk = file.parent_path();
    ASSERT_TRUE(makeAndSave(copy, "Saved in the file", file));
    fs::path other;
    switch (road) {
    case Road::backupOpenedWhileAwayCancelled:
    case Road::backupOpenedWhileAwayClaimed:
        // The backup is made, then the file is saved again: the backup is one save behind.
        other = start / "Backup" / "Plans.pelt";
        fs::create_directories(other.parent_path());
        fs::copy_file(file, other);
        ASSERT_TRUE(makeAndSave(copy, "Saved after the backup", file));
        break;
    case Road::copyOpenedBeside:
        other = disk / "Plans copy.pelt";
        fs::copy_file(file, other);
        break;
    case Road::sentFileNamingTheProject: {
        // Made by someone else: an empty document whose entry names the project the person shares.
        const CloudProjectRef named = scene.remembered(role, file);
        std::vector<std::uint8_t> bytes = DocumentFile::containerData(Document{});
        const std::string entry = CloudProjectFile::joinedEntry(named);
        bytes = DocumentFile::settingEntry(
            role == Role::owner ? CloudProjectFile::entryName : CloudProjectFile::joinedEntryName,
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size()),
            bytes);
        other = start / "Inbox" / "Plans.pelt";
        write(other, bytes);
        break;
    }
    default:
        FAIL();
    }
    ASSERT_TRUE(quit(copy)) << copy.output();
    const bool away = road != Road::copyOpenedBeside;
    if (away)
        fs::rename(disk, awayName(disk));

    ASSERT_TRUE(openOn(copy, other));
    const bool claimed = road == Road::backupOpenedWhileAwayClaimed;
    // A question (the file is away) or a message (a copy beside it), answered as the road says.
    EXPECT_TRUE(answerDialog(copy, claimed ? "Return"
                                   : away  ? "Escape"
                                           : "Return"))
        << "the program opened the other file without a word";
    const std::string made = claimed ? "Made in the claimed backup" : "Made in the other file";
    ASSERT_TRUE(copy.answersWith("create_nodes", rectangle(made), "\"isError\":false"));
    if (claimed) {
        EXPECT_TRUE(spinUntil([&] { return scene.storeHolds(made); }))
            << "the backup the person claimed never reached the project";
    }
    ASSERT_TRUE(copy.press("ctrl+s"));
    ASSERT_TRUE(spinUntil([&] { return fileHolds(other, made); }));
    ASSERT_TRUE(quit(copy)) << copy.output();
    if (away)
        fs::rename(awayName(disk), disk);

    if (!claimed) {
        ownFileStillShared(scene, role, file, made);
        return;
    }
    // The file itself, back, is now a copy of the project the backup took over: it says so.
    ASSERT_TRUE(openOn(copy, file));
    EXPECT_TRUE(answerDialog(copy, "Return")) << "the file back from away opened as a copy without a word";
    ASSERT_TRUE(quit(copy)) << copy.output();
}

void takeRoad(Store& store, const RoadCase& road, Role role, const std::string& display) {
    QTemporaryDir folder;
    const fs::path root = folder.path().toStdString();
    const std::uint16_t port = twoFreePorts();
    ASSERT_NE(port, 0) << "no two free ports below the outgoing range";
    Scene scene(store, root, port, display);
    const fs::path start = root / (role == Role::owner ? "alice" : "bob") / "work";
    const std::string link = scene.share(root / "alice" / "work" / "Disk" / "Plans.pelt");
    const fs::path file = scene.startOn(role, root / "alice" / "work" / "Disk" / "Plans.pelt", link);
    if (file.empty())
        return;
    switch (road.road) {
    case Road::movedAcrossFoldersWhileOpen:
    case Road::movedWithinFolderWhileOpen:
        moveWhileOpen(scene, role, start, file, road.road == Road::movedAcrossFoldersWhileOpen);
        break;
    case Road::killedBeforeItsEditWasSaved:
        killedBeforeSave(scene, role, file);
        break;
    default:
        openAnother(scene, road.road, role, start, file);
        break;
    }
    scene.stop();
}


class SharedFileRoads : public ::testing::TestWithParam<std::tuple<StoreKind, Role>> {};

TEST_P(SharedFileRoads, EveryRoadKeepsTheFilesEditsWithItsProjectOrSaysItIsNotShared) {
    for (const char* tool : {"Xvfb", "xdotool", "xprop"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
    QTemporaryDir folder;
    std::unique_ptr<Store> store = storeOf(std::get<0>(GetParam()), folder.path().toStdString());
    if (!store)
        GTEST_SKIP() << "no PostgreSQL server could be started";
    VirtualDisplay display;
    ASSERT_TRUE(display.start());
    const Role role = std::get<1>(GetParam());
    for (const RoadCase& road : roads) {
        SCOPED_TRACE(road.name);
        takeRoad(*store, road, role, display.name);
    }
}

INSTANTIATE_TEST_SUITE_P(StoresAndRoles, SharedFileRoads,
                         ::testing::Combine(::testing::Values(StoreKind::embedded, StoreKind::postgres),
                                            ::testing::Values(Role::owner, Role::member)),
                         [](const ::testing::TestParamInfo<std::tuple<StoreKind, Role>>& info) {
                             return std::string(std::get<0>(info.param) == StoreKind::embedded ? "Embedded"
                                                                                               : "Postgres") +
                                    (std::get<1>(info.param) == Role::owner ? "Owner" : "Member");
                         });

// The owner's file that this computer does not remember (restored from a backup, brought from another
// computer, opened after the settings were reset), opened while the store cannot be opened.
enum class Outcome { storeBackWhileRunning, killedThenStartedAgain };

/// The owner's copies on a store of the case's kind, on a virtual X server of their own.
class OwnerOnEachStore : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        if (const std::string why = whyUnavailable(); !why.empty())
            GTEST_SKIP() << why;
        store = storeOf(GetParam(), folder.path().toStdString());
        if (!store)
            GTEST_SKIP() << "no PostgreSQL server could be started";
        ASSERT_TRUE(display.start());
    }

    /// The case's people with their homes in `home`; none when no two ports are free.
    std::unique_ptr<Scene> sceneIn(const QTemporaryDir& home) {
        const std::uint16_t port = twoFreePorts();
        if (port == 0)
            return nullptr;
        return std::make_unique<Scene>(*store, home.path().toStdString(), port, display.name);
    }

    QTemporaryDir folder;
    std::unique_ptr<Store> store;
    VirtualDisplay display;
};

class UnrememberedOwnFile : public OwnerOnEachStore {};

TEST_P(UnrememberedOwnFile, EditsMadeWhileTheStoreIsAwayReachItOnceItAnswers) {
    struct Row {
        const char* name;
        Outcome outcome;
        /// On a one-core computer the store's workers are one thread, which the opening that waits for
        /// the store holds: nothing the file needs may wait behind it.
        bool oneProcessor;
    };
    const Row rows[] = {
        {"the store answers while the program runs", Outcome::storeBackWhileRunning, false},
        {"killed, the store answers, started again", Outcome::killedThenStartedAgain, false},
        {"on one processor, the store answers while the program runs", Outcome::storeBackWhileRunning, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome outcome = row.outcome;
        QTemporaryDir home;
        const std::unique_ptr<Scene> people = sceneIn(home);
        ASSERT_TRUE(people) << "no two free ports below the outgoing range";
        Scene& scene = *people;
        Copy& owner = scene.person(Role::owner);
        if (row.oneProcessor)
            owner.runOnOneProcessor();
        const fs::path plans = owner.work() / "Plans.pelt";
        (void)scene.share(plans, /*remembered=*/false, /*carriesEntry=*/true);

        ASSERT_TRUE(store->stopAnswering());
        ASSERT_TRUE(openOn(owner, plans));
        // A file this computer does not remember is the shared file only by the person's word.
        ASSERT_TRUE(answerDialog(owner, "Return")) << "the file took its project over without a question";
        ASSERT_TRUE(makeAndSave(owner, "Made while the store was away", plans));
        EXPECT_TRUE(keepsUnsent(plans, "Made while the store was away"))
            << "the save kept the edit for no store";
        ASSERT_TRUE(owner.answersWith("create_nodes", rectangle("Made after the save"), "\"isError\":false"));
        std::vector<std::string> reached{"Made while the store was away"};
        if (outcome == Outcome::killedThenStartedAgain) {
            owner.kill();
            ASSERT_TRUE(store->answerAgain());
            ASSERT_TRUE(openOn(owner, plans));
            // The store never confirmed the project for it: still not remembered, asked again.
            ASSERT_TRUE(answerDialog(owner, "Return")) << "the file took its project over without a question";
        } else {
            ASSERT_TRUE(store->answerAgain());
            reached.push_back("Made after the save");
        }
        for (const std::string& name : reached)
            EXPECT_TRUE(spinUntil([&] { return scene.storeHolds(name); }))
                << name << " never reached the store";
        ASSERT_TRUE(
            owner.answersWith("create_nodes", rectangle("Made once it answered"), "\"isError\":false"));
        EXPECT_TRUE(spinUntil([&] { return scene.storeHolds("Made once it answered"); }))
            << "the file never connected to its project";
        scene.stop();
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, UnrememberedOwnFile,
                         ::testing::Values(StoreKind::embedded, StoreKind::postgres),
                         [](const ::testing::TestParamInfo<StoreKind>& info) {
                             return info.param == StoreKind::embedded ? "Embedded" : "Postgres";
                         });

// A file a member crafted (other content, a project entry naming the owner's project, and a batch that
// renames the owner's document) opened by the owner: where this computer does not remember the project
// (its settings reset, a second computer), and over the owner's own file at its remembered place. Until
// the owner says it is the shared file, it takes nothing over and sends nothing: cancelled, its batch
// never reaches the store under the owner's account, and it stays unremembered.
enum class CraftedRoad { projectNotRemembered, overTheRememberedFile };

class CraftedFile : public OwnerOnEachStore {};

TEST_P(CraftedFile, NamingTheOwnersProjectItTakesNothingOverAndSendsNothingUnlessTheOwnerSaysSo) {
    const std::pair<CraftedRoad, const char*> crafted[] = {
        {CraftedRoad::projectNotRemembered, "where the project is not remembered"},
        {CraftedRoad::overTheRememberedFile, "over the owner's file at its remembered place"},
    };
    for (const auto& [road, name] : crafted) {
        SCOPED_TRACE(name);
        QTemporaryDir home;
        const std::unique_ptr<Scene> people = sceneIn(home);
        ASSERT_TRUE(people) << "no two free ports below the outgoing range";
        Copy& owner = people->person(Role::owner);
        const fs::path plans = owner.work() / "Plans.pelt";
        const bool remembered = road == CraftedRoad::overTheRememberedFile;
        (void)people->share(plans, remembered, /*carriesEntry=*/true);
        if (remembered) {
            // The owner's file, saved as the project's file here.
            ASSERT_TRUE(openOn(owner, plans));
            ASSERT_TRUE(makeAndSave(owner, "The owner's layer", plans));
            ASSERT_TRUE(spinUntil([&] { return people->storeHolds("The owner's layer"); }));
            ASSERT_TRUE(quit(owner)) << owner.output();
        }
        const CloudProjectRef project = people->remembered(Role::owner, plans);

        // The member's craft: an empty document naming the owner's project, with a batch of its own.
        SyncBatch rename;
        rename.stamp = {1, 4242};
        rename.changes.push_back(SyncChange::documentName("Renamed by the crafted file"));
        std::vector<std::uint8_t> bytes =
            CloudProjectFile::setting(project, DocumentFile::containerData(Document{}));
        bytes = DocumentFile::settingEntry(UnsentBatches::entryName, UnsentBatches::entry(project, {rename}),
                                           bytes);
        write(plans, bytes);

        ASSERT_TRUE(openOn(owner, plans));
        EXPECT_TRUE(answerDialog(owner, "Escape"))
            << "the crafted file took the project over without a question";
        ASSERT_TRUE(
            owner.answersWith("create_nodes", rectangle("Made in the crafted file"), "\"isError\":false"));
        ASSERT_TRUE(owner.press("ctrl+s"));
        ASSERT_TRUE(spinUntil([&] { return fileHolds(plans, "Made in the crafted file"); }));
        EXPECT_TRUE(keepsUnsent(plans, "Renamed by the crafted file")) << "the file lost what it carried";
        ASSERT_TRUE(quit(owner)) << owner.output();

        for (const char* never : {"Renamed by the crafted file", "Made in the crafted file"})
            EXPECT_FALSE(people->storeHolds(never))
                << never << " reached the store under the owner's account";
        SettingsStore settings(owner.settingsFile().string());
        EXPECT_EQ(CloudProjectStore(settings, owner.dataHome()).ref(plans).has_value(), remembered)
            << "the crafted file's taking of the project outlived the cancel";
        people->stop();
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, CraftedFile, ::testing::Values(StoreKind::embedded, StoreKind::postgres),
                         [](const ::testing::TestParamInfo<StoreKind>& info) {
                             return info.param == StoreKind::embedded ? "Embedded" : "Postgres";
                         });

} // namespace pelto::sharedfileroadscopiestest
