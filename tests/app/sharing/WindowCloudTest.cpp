// The windows' cloud steps through the real window shell: the project entry a saved owner's file
// carries, binding an opened file to its project, and writing or removing a file's entry.

#include "ShareFixture.h"

#include "app/windows/CoordinatedFile.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/InPlaceSaver.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowAlert.h"
#include "app/windows/WindowCloud.h"
#include "app/windows/WindowShell.h"
#include "app/windows/WindowTestSupport.h"
#include "cloud/UnsentBatches.h"
#include "core/document/file/DocumentFile.h"
#include "services/Autosave.h"

#include <QAction>
#include <QCoreApplication>

#include <future>

#include <sys/stat.h>

namespace windowcloudtest {

using namespace pelto;
using namespace pelto::sharetesting;

class WindowCloudFixture : public ShareFixture {
protected:
    void SetUp() override {
        ShareFixture::SetUp();
        owner = side(alice, "alice");
        makeCloud();
        WindowAlert::answerForChecks = [this](const WindowAlert& alert) {
            asked.push_back(alert.message);
            texts.push_back(alert.informative);
            return answer;
        };
    }
    void TearDown() override {
        WindowAlert::answerForChecks = nullptr;
        ShareFixture::TearDown();
    }

    /// A document file at `name`, carrying `entry` as its project entry (with `identity`) when given,
    /// and `unsent` batches for its zone.
    std::filesystem::path writeFile(const std::string& name, const std::optional<CloudProjectRef>& entry,
                                    const std::string& identity = {},
                                    const std::vector<SyncBatch>& unsent = {}) {
        std::vector<std::uint8_t> bytes = DocumentFile::containerData(Document{});
        if (entry)
            bytes = CloudProjectFile::setting(entry, bytes, identity);
        if (entry && !unsent.empty())
            bytes = DocumentFile::settingEntry(UnsentBatches::entryName, UnsentBatches::entry(*entry, unsent),
                                               bytes);
        CoordinatedFile::write(bytes, file(name), nullptr);
        return file(name);
    }
    std::optional<CloudProjectRef> entryOf(const std::filesystem::path& path) {
        return CloudProjectFile::ref(CoordinatedFile::read(path, nullptr));
    }
    /// A new cloud step for the windows, as the program's sharing makes one.
    void makeCloud() {
        shell.cloud = nullptr;
        cloud = std::make_unique<WindowCloud>(*owner->sharing, *owner->projects);
        cloud->connect = [this](Editor& e, const CloudProjectRef& ref, std::vector<SyncBatch> unsent) {
            connected.emplace_back(&e, ref);
            carried.push_back(unsent.size());
        };
        shell.cloud = cloud.get();
    }

    std::unique_ptr<Side> owner;
    std::unique_ptr<WindowCloud> cloud;
    windowtest::DroppingExecutor executor;
    WindowShell shell{clock, std::make_shared<windowtest::NullRenderer>(), &executor,
                      folder.path() / "backups"};
    std::vector<std::pair<Editor*, CloudProjectRef>> connected;
    /// How many batches the file carried into each connection.
    std::vector<std::size_t> carried;
    std::vector<std::string> asked;
    /// The texts of the alerts, in the order asked.
    std::vector<std::string> texts;
    int answer = WindowAlert::firstButton;
};

// A file this computer does not remember for its project (settings reset, a second computer, a file
// someone crafted to name the person's project) and a file at the project's remembered place that was
// not saved there as its file (a backup put back, another file copied over it) take the project and
// send the batches they carry only when the person answers that it is the shared file.
TEST_F(WindowCloudFixture, OpeningAFileDecidesWhetherItIsShared) {
    enum class Setup {
        ordinary,
        remembered,
        rememberedWithItsIdentity,
        rememberedWithAnotherIdentity,
        ownEntryReachable,
        ownEntryMissing,
        copyOfProjectElsewhere
    };
    struct Case {
        const char* label;
        Setup setup;
        int answer;
        bool connectsAtOnce;
        bool connectsLater;
        std::vector<std::string> told;
        /// Whether the file is the project's remembered file afterwards.
        bool remembered;
    };
    const int claim = WindowAlert::firstButton;
    const int cancel = WindowAlert::firstButton + 1;
    const std::vector<Case> cases = {
        {"an ordinary file", Setup::ordinary, claim, false, false, {}, false},
        {"a file of a remembered project", Setup::remembered, claim, true, true, {}, true},
        {"the project's file with the identity saved there",
         Setup::rememberedWithItsIdentity,
         claim,
         true,
         true,
         {},
         true},
        {"another file at the project's place, claimed",
         Setup::rememberedWithAnotherIdentity,
         claim,
         false,
         true,
         {WindowCloud::claimTitle},
         true},
        {"another file at the project's place, cancelled",
         Setup::rememberedWithAnotherIdentity,
         cancel,
         false,
         false,
         {WindowCloud::claimTitle},
         true},
        {"a file whose own entry names a reachable project, claimed",
         Setup::ownEntryReachable,
         claim,
         false,
         true,
         {WindowCloud::claimTitle},
         true},
        {"a file whose own entry names a reachable project, cancelled",
         Setup::ownEntryReachable,
         cancel,
         false,
         false,
         {WindowCloud::claimTitle},
         false},
        {"a file whose project is gone, claimed",
         Setup::ownEntryMissing,
         claim,
         false,
         false,
         {WindowCloud::claimTitle, WindowCloud::notConnectedTitle},
         false},
        {"a copy while the project's file is elsewhere",
         Setup::copyOfProjectElsewhere,
         claim,
         false,
         false,
         {WindowCloud::copyTitle},
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        connected.clear();
        carried.clear();
        asked.clear();
        answer = c.answer;
        const std::string name = "Open" + std::to_string(++n) + ".pelt";
        CloudProjectRef ref = CloudProjectRef::newOwned("Open");
        std::optional<CloudProjectRef> entry;
        std::string identity;
        switch (c.setup) {
        case Setup::ordinary:
            break;
        case Setup::remembered:
            owner->projects->remember(ref, file(name));
            break;
        case Setup::rememberedWithItsIdentity:
        case Setup::rememberedWithAnotherIdentity:
            (void)owner->sharing->createProject(ref, {1});
            owner->projects->remember(ref, file(name), "saved-here");
            entry = ref;
            identity = c.setup == Setup::rememberedWithItsIdentity ? "saved-here" : "";
            break;
        case Setup::ownEntryReachable:
            (void)owner->sharing->createProject(ref, {1});
            entry = ref;
            break;
        case Setup::ownEntryMissing:
            entry = ref;
            break;
        case Setup::copyOfProjectElsewhere:
            (void)owner->sharing->createProject(ref, {1});
            owner->projects->remember(ref, writeFile("Elsewhere" + std::to_string(n) + ".pelt", ref));
            entry = ref;
            break;
        }
        // The file carries a change for its project, as one crafted to rename the owner's layers would.
        SyncBatch change;
        change.stamp = {4, 77};
        change.changes.push_back(SyncChange::documentName("Renamed by the file"));
        writeFile(name, entry, identity, {change});
        EditorWindowController* tab = shell.open(file(name));
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(!connected.empty(), c.connectsAtOnce);
        EXPECT_EQ(cloud->isConnectedToProject(tab->editor()), c.connectsAtOnce);
        settle();
        EXPECT_EQ(!connected.empty(), c.connectsLater);
        if (!connected.empty()) {
            EXPECT_EQ(connected.back().first, &tab->editor());
            EXPECT_EQ(connected.back().second.zoneName, ref.zoneName);
            EXPECT_EQ(carried.back(), entry ? 1u : 0u) << "the file's batches did not go with it";
        }
        EXPECT_EQ(cloud->isConnectedToProject(tab->editor()), c.connectsLater);
        EXPECT_EQ(asked, c.told);
        EXPECT_EQ(owner->projects->ref(file(name)).has_value(), c.remembered);

        // A save of a file that is not the project's file keeps what it brought and takes no identity:
        // opened again, it is asked about again.
        ASSERT_TRUE(tab->saveDocument(false));
        const std::vector<std::uint8_t> saved = CoordinatedFile::read(file(name), nullptr);
        // (A file whose project is gone goes on as a file of its own.)
        if (entry && !c.connectsLater && c.setup != Setup::ownEntryMissing) {
            EXPECT_EQ(CloudProjectFile::identity(saved), identity);
            EXPECT_TRUE(DocumentFile::entry(UnsentBatches::entryName, saved).has_value());
        }
        if (c.remembered && !c.connectsLater) {
            EXPECT_EQ(owner->projects->identity(file(name)), "saved-here");
        }
    }
}

// Before a file that is asked about sends what it carries, the question says what that would change in
// every copy: each layer counted once, as added, renamed, changed or removed, and the file's own entries
// beside them. A file that carries nothing is asked as before.
TEST_F(WindowCloudFixture, TheQuestionSaysWhatTheBatchesAFileCarriesWouldChange) {
    const auto layer = [](NodeChange::Kind kind, std::uint32_t local, std::vector<std::string> groups) {
        return SyncChange::node(
            NodeChange(kind, NodeRef{NodeID(77, local), {}}, std::move(groups), Bytes{{'{', '}'}}));
    };
    using Kind = NodeChange::Kind;
    struct Case {
        const char* label;
        std::vector<std::vector<SyncChange>> batches;
        /// What the question says the file would do; empty: it says nothing of changes.
        std::string says;
    };
    const std::vector<Case> cases = {
        {"two renames and a layer added (renamed again, counted once)",
         {{layer(Kind::update, 1, {"name"}), layer(Kind::create, 3, {"name", "geometry"})},
          {layer(Kind::update, 2, {"name"}), layer(Kind::update, 3, {"name"})}},
         "this file would rename 2 layers and add 1 in every copy"},
        {"a change, a removal and the file's name \U0001F98A e\u0301",
         {{layer(Kind::update, 1, {"geometry"}), layer(Kind::delete_, 2, {})},
          {SyncChange::documentName("Plans \U0001F98A e\u0301")}},
         "this file would change 1 layer, remove 1 and make 1 other change to the file\u2019s own entries"},
        {"the file's own entries alone",
         {{SyncChange::documentName("Plans")}, {SyncChange::documentName("Plans, again")}},
         "this file would make 2 changes to the file\u2019s own entries"},
        {"nothing carried", {}, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        texts.clear();
        answer = WindowAlert::firstButton + 1;
        // The project's file with another save's identity at its place, as a file put over it would be.
        const std::string name = "Carried" + std::to_string(++n) + ".pelt";
        const CloudProjectRef ref = CloudProjectRef::newOwned("Carried");
        (void)owner->sharing->createProject(ref, {1});
        owner->projects->remember(ref, file(name), "saved-here");
        std::vector<SyncBatch> unsent;
        for (std::size_t i = 0; i < c.batches.size(); ++i)
            unsent.push_back(SyncBatch{{i + 1, 77}, c.batches[i]});
        writeFile(name, ref, "", unsent);
        EditorWindowController* tab = shell.open(file(name));
        ASSERT_NE(tab, nullptr);
        settle();
        ASSERT_EQ(texts.size(), 1u) << "the file was not asked about";
        if (c.says.empty())
            EXPECT_EQ(texts.front().find("changes the others"), std::string::npos) << texts.front();
        else
            EXPECT_NE(texts.front().find(c.says), std::string::npos) << texts.front();
        shell.host().remove(tab);
    }
}

// A file worked on as a copy of its own (answered with Cancel, or opened while the project's file is
// elsewhere) and saved keeps what was made and changed in it as changes of its own: opened again and
// used as the shared file, the question counts them beside what it carried, and they go out with it.
// A layer an earlier version kept in a file as a copy, without its changes, is said to stay there. A
// copy made after the project's file was last saved carries that save's identity: it is asked about
// all the same, moved to where the project's file was or put back at its place.
TEST_F(WindowCloudFixture, WhatAFileMadeAsACopyGoesOutWhenItIsUsedAsTheSharedFile) {
    struct Case {
        const char* label;
        /// Opened while the project's file is elsewhere (else answered with Cancel at the project's
        /// place); used once the project's file is gone.
        bool elsewhere;
        std::vector<std::string> made;
        /// The new name of the layer the file held; empty: not renamed.
        std::string rename;
        /// The file holds a layer an earlier version made in it as a copy, under a number it kept.
        bool earlierCopyLayer;
        /// The file carries the identity of the project's file's last save (copied after it).
        bool carriesFilesIdentity;
        /// What the second question says; empty: it says nothing of changes.
        std::string says;
        /// The batches that go out with the file: the one it carried and those of the work.
        std::size_t batches;
    };
    const std::vector<Case> cases = {
        {"nothing done",
         false,
         {},
         "",
         false,
         false,
         "this file would make 1 change to the file\u2019s own entries",
         1},
        {"one layer made",
         false,
         {"Box \U0001F98A e\u0301"},
         "",
         false,
         false,
         "this file would add 1 layer and make 1 other change",
         2},
        {"two layers made and the held one renamed",
         false,
         {"Box 1", "Box 2"},
         "Held, renamed \U0001F98A e\u0301",
         false,
         false,
         "this file would rename 1 layer, add 2 and make 1 other change",
         4},
        {"opened while the project's file is elsewhere, a layer made and the held one renamed",
         true,
         {"Box"},
         "Held, renamed",
         false,
         false,
         "this file would rename 1 layer, add 1 and make 1 other change",
         3},
        {"copied after the project's file was last saved, opened while that file is elsewhere, a layer "
         "made and the held one renamed",
         true,
         {"Box \U0001F419 a\u0308"},
         "Held, renamed \U0001F98A e\u0301",
         false,
         true,
         "this file would rename 1 layer, add 1 and make 1 other change",
         3},
        {"a layer an earlier version made as a copy",
         false,
         {},
         "",
         true,
         false,
         "The layer made in it while it was open as a copy of its own stays in this file alone: it "
         "isn\u2019t sent.",
         1},
        {"a layer an earlier version made as a copy, the file put back at the project's place with the "
         "identity of its last save",
         false,
         {},
         "",
         true,
         true,
         "The layer made in it while it was open as a copy of its own stays in this file alone: it "
         "isn\u2019t sent.",
         1},
    };
    const int claim = WindowAlert::firstButton;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = "AsACopy" + std::to_string(++n) + ".pelt";
        const std::filesystem::path elsewhere = file("Elsewhere" + std::to_string(n) + ".pelt");
        const CloudProjectRef ref = CloudProjectRef::newOwned("As a copy");
        (void)owner->sharing->createProject(ref, {1});
        if (c.elsewhere) {
            writeFile(elsewhere.filename().string(), ref, "saved-there");
            owner->projects->remember(ref, elsewhere, "saved-there");
        } else {
            owner->projects->remember(ref, file(name), "saved-here");
        }
        Document doc;
        const NodeID held = doc.create(NodeKind::rectangle, "Held", doc.addPage("Page 1"));
        if (c.earlierCopyLayer) {
            doc.setClientID(4242);
            (void)doc.create(NodeKind::rectangle, "Made as a copy before", doc.pages().front());
        }
        SyncBatch carriedChange{{4, 77}, {SyncChange::documentName("Renamed by the file")}};
        const std::string identity = !c.carriesFilesIdentity ? std::string()
                                     : c.elsewhere           ? "saved-there"
                                                             : "saved-here";
        std::vector<std::uint8_t> bytes =
            CloudProjectFile::setting(ref, DocumentFile::containerData(doc), identity);
        bytes = DocumentFile::settingEntry(UnsentBatches::entryName,
                                           UnsentBatches::entry(ref, {carriedChange}), bytes);
        if (c.earlierCopyLayer) {
            const std::vector<std::uint8_t> numbers{'[', '4', '2', '4', '2', ']'};
            bytes = DocumentFile::settingEntry("copy-numbers.json", numbers, bytes);
        }
        CoordinatedFile::write(bytes, file(name), nullptr);

        texts.clear();
        asked.clear();
        connected.clear();
        carried.clear();
        answer = claim + 1;
        EditorWindowController* tab = shell.open(file(name));
        ASSERT_NE(tab, nullptr);
        settle();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked.front(), c.elsewhere ? WindowCloud::copyTitle : WindowCloud::claimTitle);
        for (const std::string& layer : c.made)
            tab->editor().perform("Add", [&](Document& d) {
                d.create(NodeKind::rectangle, layer, tab->editor().currentPage());
            });
        if (!c.rename.empty())
            tab->editor().perform("Rename",
                                  [&](Document& d) { d.mutate(held, [&](Node& l) { l.name = c.rename; }); });
        ASSERT_TRUE(tab->saveDocument(false));
        shell.host().remove(tab);
        EXPECT_TRUE(connected.empty()) << "the copy was connected";

        if (c.elsewhere)
            std::filesystem::remove(elsewhere);
        answer = claim;
        EditorWindowController* again = shell.open(file(name));
        ASSERT_NE(again, nullptr);
        settle();
        ASSERT_EQ(texts.size(), 2u) << "the file was not asked about";
        EXPECT_NE(texts.back().find(c.says), std::string::npos) << texts.back();
        if (!c.earlierCopyLayer) {
            EXPECT_EQ(texts.back().find("in this file alone"), std::string::npos) << texts.back();
        }
        ASSERT_EQ(connected.size(), 1u) << "the file used as the shared file was not connected";
        EXPECT_EQ(carried.back(), c.batches) << "what was done in the copy did not go with it";
        shell.host().remove(again);
    }
}

// A copy saved over the shared file's place (Save As onto it, or moved there and saved) is not the
// shared file by that alone: it keeps what it carried and what was made in it, is asked about at its
// next opening, and used as the shared file sends all of it.
TEST_F(WindowCloudFixture, ACopySavedOverTheSharedFilesPlaceKeepsWhatWasDoneInIt) {
    struct Case {
        const char* label;
        /// Saved with Save As onto the place; else moved there by another program, then saved.
        bool saveAs;
        std::vector<std::string> made;
        /// The batches that go out with the file: the one it carried and those of the work.
        std::size_t batches;
    };
    const std::vector<Case> cases = {
        {"Save As onto it, nothing done", true, {}, 1},
        {"Save As onto it, a layer made", true, {"Box \U0001F98A e\u0301"}, 2},
        {"moved onto it and saved, two layers made", false, {"Box 1 \U0001F419", "Box 2 a\u0308"}, 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ++n;
        const CloudProjectRef ref = CloudProjectRef::newOwned("Saved over \U0001F98A");
        (void)owner->sharing->createProject(ref, {1});
        const std::filesystem::path shared =
            writeFile("Shared" + std::to_string(n) + ".pelt", ref, "saved-there");
        owner->projects->remember(ref, shared, "saved-there");
        // Copied after the shared file's last save: it carries that save's identity.
        const SyncBatch carriedChange{{4, 77}, {SyncChange::documentName("Renamed by the file")}};
        const std::filesystem::path copy =
            writeFile("Copy" + std::to_string(n) + ".pelt", ref, "saved-there", {carriedChange});

        texts.clear();
        asked.clear();
        connected.clear();
        carried.clear();
        answer = WindowAlert::firstButton + 1;
        EditorWindowController* tab = shell.open(copy);
        ASSERT_NE(tab, nullptr);
        settle();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked.front(), WindowCloud::copyTitle);
        for (const std::string& layer : c.made)
            tab->editor().perform("Add", [&](Document& d) {
                d.create(NodeKind::rectangle, layer, tab->editor().currentPage());
            });
        if (c.saveAs) {
            tab->chooseSavePath = [&](const EditorWindowController&) { return std::optional(shared); };
            ASSERT_TRUE(tab->saveDocument(true));
        } else {
            std::filesystem::rename(copy, shared);
            tab->fileMovedOnDisk(copy, shared);
            ASSERT_TRUE(tab->saveDocument(false));
        }
        shell.host().remove(tab);
        EXPECT_TRUE(connected.empty()) << "the copy was connected";

        answer = WindowAlert::firstButton;
        EditorWindowController* again = shell.open(shared);
        ASSERT_NE(again, nullptr);
        settle();
        ASSERT_EQ(asked.size(), 2u) << "the copy took the project over unasked";
        EXPECT_EQ(asked.back(), WindowCloud::claimTitle);
        ASSERT_EQ(connected.size(), 1u) << "the file used as the shared file was not connected";
        EXPECT_EQ(carried.back(), c.batches) << "what was done in the copy did not go with it";
        shell.host().remove(again);
    }
}

// A file this computer does not remember, used as the shared file, is connected once the store says its
// project is there: what the person does in it meanwhile goes out with it, also when the file is saved
// before the store answers.
TEST_F(WindowCloudFixture, WhatIsDoneWhileTheStoreIsAskedGoesOutWithTheFile) {
    struct Case {
        const char* label;
        bool saveFirst;
    };
    const std::vector<Case> cases = {
        {"the store answers before a save", false},
        {"saved before the store answers", true},
    };
    // The store's answers wait until the test lets them go (kept beyond the test if it ends early).
    const auto waiting = std::make_shared<std::vector<std::function<void()>>>();
    owner->sharing->setExecutor([waiting](std::function<void()> job) { waiting->push_back(std::move(job)); });
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = "Asked" + std::to_string(++n) + ".pelt";
        const CloudProjectRef ref = CloudProjectRef::newOwned("Asked");
        (void)owner->sharing->createProject(ref, {1});
        writeFile(name, ref);
        connected.clear();
        carried.clear();
        waiting->clear();
        answer = WindowAlert::firstButton;
        EditorWindowController* tab = shell.open(file(name));
        ASSERT_NE(tab, nullptr);
        settle();
        ASSERT_FALSE(waiting->empty()) << "the store was not asked about the project";
        ASSERT_TRUE(connected.empty());
        const std::string made = "Made while asked \U0001F98A e\u0301";
        tab->editor().perform(
            "Add", [&](Document& d) { d.create(NodeKind::rectangle, made, tab->editor().currentPage()); });
        if (c.saveFirst) {
            ASSERT_TRUE(tab->saveDocument(false));
            const std::vector<SyncBatch> kept =
                UnsentBatches::read(CoordinatedFile::read(file(name), nullptr), ref);
            EXPECT_EQ(kept.size(), 1u) << "the save lost what was made while the store was asked";
        }
        for (const std::function<void()>& job : std::exchange(*waiting, {}))
            job();
        settle();
        ASSERT_EQ(connected.size(), 1u) << "the file was not connected once the store answered";
        EXPECT_EQ(carried.back(), 1u) << "what was made while the store was asked did not go with the file";
        shell.host().remove(tab);
    }
    owner->sharing->setExecutor([](std::function<void()> job) { job(); });
}

TEST_F(WindowCloudFixture, SavingAnOwnedProjectsFileCarriesItsEntry) {
    const CloudProjectRef mine = CloudProjectRef::newOwned("Mine");
    const CloudProjectRef theirs{"project-theirs", "_someone", false, "Theirs"};
    struct Case {
        const char* label;
        std::optional<CloudProjectRef> remembered;
        bool carries;
    };
    const std::vector<Case> cases = {
        {"own project", mine, true},
        {"joined project", theirs, false},
        {"no project", std::nullopt, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::filesystem::path path = writeFile("Save" + std::to_string(++n) + ".pelt", std::nullopt);
        if (c.remembered)
            owner->projects->remember(*c.remembered, path);
        EditorWindowController* tab = shell.open(path);
        ASSERT_NE(tab, nullptr);
        ASSERT_TRUE(tab->saveDocument(false));
        const auto entry = entryOf(path);
        EXPECT_EQ(entry.has_value(), c.carries);
        if (entry) {
            EXPECT_EQ(entry->zoneName, mine.zoneName);
        }
    }
}

TEST_F(WindowCloudFixture, MarkingAFileWritesOnlyAnOwnedChangedEntry) {
    const std::filesystem::path path = writeFile("Mark.pelt", std::nullopt);
    const CloudProjectRef mine = CloudProjectRef::newOwned("Mark");
    const CloudProjectRef theirs{"project-theirs", "_someone", false, "Theirs"};

    cloud->markProject(theirs, path, nullptr);
    EXPECT_FALSE(entryOf(path));

    cloud->markProject(mine, path, nullptr);
    ASSERT_TRUE(entryOf(path));
    EXPECT_EQ(entryOf(path)->zoneName, mine.zoneName);

    // The same entry again writes nothing: the file keeps its date and inode.
    const auto before = std::filesystem::last_write_time(path);
    struct stat first {};
    ::stat(path.c_str(), &first);
    cloud->markProject(mine, path, nullptr);
    struct stat second {};
    ::stat(path.c_str(), &second);
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
    EXPECT_EQ(first.st_ino, second.st_ino);

    cloud->markProject(std::nullopt, path, nullptr);
    EXPECT_FALSE(entryOf(path));
    cloud->markProject(mine, file("Missing.pelt"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(file("Missing.pelt")));
}

TEST_F(WindowCloudFixture, ASharedFilesNewDateIsTakenWithoutAQuestion) {
    const std::filesystem::path path = writeFile("Shared.pelt", std::nullopt);
    owner->projects->remember(CloudProjectRef::newOwned("Shared"), path);
    EditorWindowController* tab = shell.open(path);
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(cloud->isConnectedToProject(tab->editor()));
    tab->editor().perform(
        "Add", [&](Document& d) { d.create(NodeKind::rectangle, "Box", tab->editor().currentPage()); });
    // Another copy of the program rewrote the file (its own save of the shared document).
    const auto later = std::filesystem::last_write_time(path) + std::chrono::seconds(5);
    CoordinatedFile::write(DocumentFile::containerData(Document{}), path, nullptr);
    std::filesystem::last_write_time(path, later);
    tab->fileChangedOnDisk();
    EXPECT_TRUE(asked.empty());
    ASSERT_TRUE(tab->saveDocument(false));
    EXPECT_TRUE(asked.empty());
}

// Each save as the project's file gives the file a new identity, and the file is known by it only once
// it is written: a save whose write fails leaves the person's own file as it was, never a stranger at
// its own place or a claimant where it moved; a save whose end the window never hears of (its tab
// closed meanwhile, the program gone before it was told) leaves the file known by the identity it was
// written with; and a copy made before a save that landed is still asked about.
TEST_F(WindowCloudFixture, ASavesIdentityIsTheFilesOnceItsWriteLanded) {
    enum class Road { automatic, save };
    enum class Write {
        fails,         ///< the file's folder is not there while it writes (a network folder that dropped)
        lands,         ///< written and told
        outlivesTab,   ///< written while its tab closes: its end reaches no window
        outlivesCloud, ///< written, and the program's sharing ends before it is told (killed)
        quits          ///< written, and the program quits before it is told, settling what finished
    };
    enum class Then {
        reopen,      ///< the file opened again at its place
        oldCopyBack, ///< the copy made before the save put back at its place, then opened
        movedAway,   ///< moved by another program while no tab shows it, then opened where it went
    };
    struct Case {
        const char* label;
        Road road;
        Write write;
        Then then;
        bool asked;
    };
    const std::vector<Case> cases = {
        {"an automatic save that failed", Road::automatic, Write::fails, Then::reopen, false},
        {"an automatic save that failed, then the file moved", Road::automatic, Write::fails, Then::movedAway,
         false},
        {"a Save that failed", Road::save, Write::fails, Then::reopen, false},
        {"a Save that failed, then the file moved", Road::save, Write::fails, Then::movedAway, false},
        {"a Save that landed", Road::save, Write::lands, Then::reopen, false},
        {"a Save that landed, then the older copy put back", Road::save, Write::lands, Then::oldCopyBack,
         true},
        {"an automatic save that landed, then the older copy put back", Road::automatic, Write::lands,
         Then::oldCopyBack, true},
        {"an automatic save that landed while its tab closed", Road::automatic, Write::outlivesTab,
         Then::reopen, false},
        {"an automatic save that landed while its tab closed, then the file moved", Road::automatic,
         Write::outlivesTab, Then::movedAway, false},
        {"an automatic save that landed while its tab closed, then the older copy put back", Road::automatic,
         Write::outlivesTab, Then::oldCopyBack, true},
        {"an automatic save whose end sharing never heard of", Road::automatic, Write::outlivesCloud,
         Then::reopen, false},
        {"an automatic save that landed as the program quit, then the older copy put back", Road::automatic,
         Write::quits, Then::oldCopyBack, true},
        {"an automatic save that landed as the program quit", Road::automatic, Write::quits, Then::reopen,
         false},
    };
    const int cancel = WindowAlert::firstButton + 1;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::filesystem::path place = file("Saved" + std::to_string(++n));
        std::filesystem::create_directories(place);
        const std::filesystem::path path = place / "Plans.pelt";
        const CloudProjectRef ref = CloudProjectRef::newOwned("Plans");
        owner->projects->remember(ref, path, "saved-before");
        CoordinatedFile::write(
            CloudProjectFile::setting(ref, DocumentFile::containerData(Document{}), "saved-before"), path,
            nullptr);
        asked.clear();
        connected.clear();
        EditorWindowController* tab = shell.open(path);
        ASSERT_NE(tab, nullptr);
        settle();
        ASSERT_TRUE(asked.empty());
        ASSERT_EQ(connected.size(), 1u);
        const std::vector<std::uint8_t> oldCopy = CoordinatedFile::read(path, nullptr);
        tab->editor().perform(
            "Add", [&](Document& d) { d.create(NodeKind::rectangle, "Box", tab->editor().currentPage()); });

        // The folder is replaced by a file while the write runs, and comes back after it.
        const std::filesystem::path away = place.string() + " (away)";
        auto dropFolder = [&] {
            std::filesystem::rename(place, away);
            CoordinatedFile::write(std::vector<std::uint8_t>{1}, place, nullptr);
        };
        std::promise<void> release;
        if (c.write == Write::fails && c.road == Road::automatic)
            shell.saver().beforeWrite = [&](const std::filesystem::path&) { dropFolder(); };
        if (c.write == Write::outlivesTab || c.write == Write::outlivesCloud || c.write == Write::quits)
            shell.saver().beforeWrite =
                [written = release.get_future().share()](const std::filesystem::path&) { written.wait(); };
        if (c.road == Road::save) {
            if (c.write == Write::fails)
                dropFolder();
            // The window's Save, as its key or menu item fires it.
            QAction* save = nullptr;
            for (QAction* action : shell.host().actions())
                if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_S))
                    save = action;
            ASSERT_NE(save, nullptr);
            save->trigger();
        } else {
            clock->advance(WindowShell::autosaveMaxDelay + 1);
            if (c.write == Write::outlivesTab) {
                ASSERT_TRUE(shell.saver().isWriting(*tab));
                shell.host().remove(tab);
                tab = nullptr;
            }
            release.set_value();
            shell.saver().waitForAutomaticSaves();
            if (c.write == Write::quits)
                // As the quit does once the automatic saves are done, before its sharing ends.
                (void)shell.saver().settleFinishedWrite(*tab);
            if (c.write == Write::outlivesCloud || c.write == Write::quits) {
                // As the program's sharing ends: no tab uses its cloud steps any more.
                tab->cloud = nullptr;
                makeCloud();
            }
            QCoreApplication::sendPostedEvents();
            shell.autosave().waitUntilIdle();
        }
        shell.saver().beforeWrite = nullptr;
        if (c.write == Write::fails) {
            std::filesystem::remove(place);
            std::filesystem::rename(away, place);
            ASSERT_EQ(CoordinatedFile::read(path, nullptr), oldCopy) << "the write did not fail";
        } else {
            ASSERT_NE(CoordinatedFile::read(path, nullptr), oldCopy) << "the write did not land";
        }
        // Closed without saving again.
        if (tab)
            shell.host().remove(tab);

        std::filesystem::path opened = path;
        if (c.then == Then::oldCopyBack)
            CoordinatedFile::write(oldCopy, path, nullptr);
        if (c.then == Then::movedAway) {
            opened = place / "Plans moved.pelt";
            std::filesystem::rename(path, opened);
        }
        asked.clear();
        connected.clear();
        answer = cancel;
        EditorWindowController* again = shell.open(opened);
        ASSERT_NE(again, nullptr);
        settle();
        answer = WindowAlert::firstButton;
        EXPECT_EQ(asked,
                  c.asked ? std::vector<std::string>{WindowCloud::claimTitle} : std::vector<std::string>{});
        EXPECT_EQ(connected.size(), c.asked ? 0u : 1u) << "the project's file did not connect";
        if (!c.asked) {
            EXPECT_EQ(owner->projects->ref(opened), std::optional<CloudProjectRef>(ref));
        }
        shell.host().remove(again);
    }
}

} // namespace windowcloudtest
