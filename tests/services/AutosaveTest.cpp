#include "ServicesFixture.h"

#include "core/document/file/DocumentFile.h"
#include "editor/Editor.h"
#include "services/Autosave.h"

#include <future>
#include <mutex>

namespace pelto {
namespace autosavetest {

using test::TempDir;

void addRectangle(Editor& editor, const std::string& name) {
    editor.perform("Add " + name, [&](Document& d) {
        d.create(NodeKind::rectangle, name, d.pages().front(), std::nullopt, [](Node&) {});
    });
}

std::vector<std::string> layerNames(const Document& document) {
    std::vector<std::string> names;
    for (NodeID id : document.children(document.pages().front()))
        names.push_back(document.node(id)->name);
    return names;
}

// An editor and an autosave service on one fake clock; the in-place hook records when it was asked
// and takes the document, so the table reads the times the debounce chose.
struct Rig {
    TempDir temp;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(0);
    Editor editor{Document(), clock};
    Autosave autosave{temp / "Autosave", 2, 20, clock};
    std::vector<double> inPlaceTimes;
    bool takeInPlace = true;

    Rig() {
        autosave.saveInPlace = [this](Editor&) {
            inPlaceTimes.push_back(clock->now());
            return takeInPlace;
        };
        autosave.track(editor);
    }
    // Moves the clock to `t`, running what falls due on the way.
    void at(double t) { clock->advance(t - clock->now()); }
};

TEST(Autosave, DebounceAndCeilingTable) {
    struct Case {
        const char* label;
        std::vector<double> changes;
        double until;
        std::vector<double> expected;
    };
    std::vector<double> everySecondFor50;
    for (int t = 0; t < 50; ++t)
        everySecondFor50.push_back(t);
    const std::vector<Case> cases = {
        {"one change is secured 2 s later", {0}, 30, {2}},
        {"a burst is secured 2 s after its last change", {0, 1, 2.5, 4}, 30, {6}},
        {"a change every second: every 20 s, then 2 s after the last", everySecondFor50, 80, {20, 40, 51}},
        {"two pauses make two backups", {0, 10}, 30, {2, 12}},
    };
    for (const Case& c : cases) {
        Rig rig;
        for (double t : c.changes) {
            rig.at(t);
            addRectangle(rig.editor, "R");
        }
        rig.at(c.until);
        EXPECT_EQ(rig.inPlaceTimes, c.expected) << c.label;
    }
}

TEST(Autosave, DragHeldThirtySecondsWritesOnceAtTheCeilingThenAfterTheDrag) {
    Rig rig;
    addRectangle(rig.editor, "Before drag");
    rig.at(0.5);
    rig.editor.edit([](Document& d) {
        d.create(NodeKind::rectangle, "Dragged", d.pages().front(), std::nullopt, [](Node&) {});
    });
    ASSERT_TRUE(rig.editor.isEditing());
    rig.at(19.5);
    rig.autosave.waitUntilIdle();
    EXPECT_FALSE(rig.autosave.backupFolder(rig.editor)) << "no write before the ceiling";
    EXPECT_TRUE(rig.inPlaceTimes.empty()) << "no in-place save while the transaction is open";
    rig.at(20.5);
    rig.autosave.waitUntilIdle();
    auto folder = rig.autosave.backupFolder(rig.editor);
    ASSERT_TRUE(folder) << "one backup 20 s after the first change";
    const Document backedUp = DocumentFile::decode(test::readFile(*folder / "document.json"), {});
    EXPECT_EQ(layerNames(backedUp), (std::vector<std::string>{"Before drag", "Dragged"}));
    const auto firstWrite = std::filesystem::last_write_time(*folder / "document.json");
    rig.at(30.5);
    rig.autosave.waitUntilIdle();
    EXPECT_EQ(std::filesystem::last_write_time(*folder / "document.json"), firstWrite)
        << "at most one write per 20 s during the drag";
    rig.editor.commit("Drag", false);
    rig.at(40);
    EXPECT_EQ(rig.inPlaceTimes, std::vector<double>{32.5}) << "the regular backup 2 s after the drag";
}

TEST(Autosave, ViewOnlyDocumentsAreNeverBackedUp) {
    Rig rig;
    rig.takeInPlace = false;
    rig.editor.setCanEdit(false);
    rig.editor.markUnsaved();
    rig.at(60);
    rig.autosave.flush();
    EXPECT_TRUE(rig.inPlaceTimes.empty());
    EXPECT_FALSE(rig.autosave.backupFolder(rig.editor));
    EXPECT_FALSE(std::filesystem::exists(rig.temp / "Autosave"));
}

TEST(Autosave, CleanEditorGetsNoFolderAndSavingRemovesTheBackup) {
    Rig rig;
    rig.takeInPlace = false;
    rig.at(30);
    rig.autosave.waitUntilIdle();
    EXPECT_FALSE(std::filesystem::exists(rig.temp / "Autosave")) << "opened clean, never changed";

    addRectangle(rig.editor, "A");
    rig.at(32);
    rig.autosave.waitUntilIdle();
    auto folder = rig.autosave.backupFolder(rig.editor);
    ASSERT_TRUE(folder);
    const auto info = BackupInfo::decode(test::readFile(*folder / "info.json"));
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->file) << "a document without a file";
    EXPECT_FALSE(info->fileDate);
    EXPECT_EQ(info->page, rig.editor.currentPage().raw);
    EXPECT_FALSE(FolderLock::take(*folder)) << "the running service holds the folder";

    rig.editor.markSaved((rig.temp / "Plan.pelt").string());
    rig.autosave.waitUntilIdle();
    EXPECT_FALSE(std::filesystem::exists(*folder));
    EXPECT_TRUE(rig.autosave.recover().empty());
}

TEST(Autosave, AFailedWriteIsRetriedAndFlushWritesTheNewestState) {
    TempDir temp;
    test::writeFile(temp / "blocker", "a file where the backup directory's parent should be");
    auto clock = std::make_shared<FakeClock>(0);
    Editor editor{Document(), clock};
    Autosave autosave{temp / "blocker" / "Autosave", 2, 20, clock};
    autosave.track(editor);
    addRectangle(editor, "Newest");
    clock->advance(2);
    autosave.waitUntilIdle();
    ASSERT_FALSE(autosave.backupFolder(editor)) << "the write failed";

    std::filesystem::remove(temp / "blocker");
    autosave.flush();
    auto folder = autosave.backupFolder(editor);
    ASSERT_TRUE(folder) << "flush after a failed write must write, not skip the change count";
    const Document backedUp = DocumentFile::decode(test::readFile(*folder / "document.json"), {});
    EXPECT_EQ(layerNames(backedUp), std::vector<std::string>{"Newest"});
}

TEST(Autosave, BackUpWritesAtOnceEvenDuringATransaction) {
    Rig rig;
    addRectangle(rig.editor, "A");
    rig.editor.edit([](Document& d) { d.name = "Mid-gesture"; });
    rig.autosave.backUp(rig.editor);
    rig.autosave.waitUntilIdle();
    EXPECT_TRUE(rig.autosave.backupFolder(rig.editor));
    EXPECT_TRUE(rig.inPlaceTimes.empty());
}

TEST(Autosave, DiscardDeletesAndRelinquishKeepsFoldersForRecovery) {
    TempDir temp;
    auto clock = std::make_shared<FakeClock>(0);
    Editor kept{Document(), clock};
    Editor closed{Document(), clock};
    auto autosave = std::make_unique<Autosave>(temp / "Autosave", 2, 20, clock);
    autosave->track(kept);
    autosave->track(closed);
    addRectangle(kept, "Kept");
    addRectangle(closed, "Closed");
    autosave->flush();
    const auto closedFolder = autosave->backupFolder(closed);
    ASSERT_TRUE(closedFolder);
    autosave->discard(closed);
    autosave->relinquish();
    EXPECT_FALSE(std::filesystem::exists(*closedFolder));

    Autosave next{temp / "Autosave", 2, 20, clock};
    auto recovered = next.recover();
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_EQ(layerNames(recovered[0].document), std::vector<std::string>{"Kept"});

    // The recovering service continues the folder and owns its lock.
    Editor restored{recovered[0].document, clock};
    const std::string id = recovered[0].id;
    next.track(restored, std::move(recovered[0]));
    next.waitUntilIdle();
    EXPECT_TRUE(next.recover().empty()) << "its own slots are skipped";
    EXPECT_FALSE(FolderLock::take(temp / "Autosave" / id));
    next.discardAll();
    EXPECT_FALSE(std::filesystem::exists(temp / "Autosave" / id));
}

TEST(Autosave, AWriterSlowerThanTheTriggersSkipsToTheNewestState) {
    Rig rig;
    rig.takeInPlace = false;
    // The first write holds the writer until five more backups were taken on the main thread.
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    std::mutex mutex;
    std::vector<std::int64_t> written;
    rig.autosave.backupWritten = [&](const std::string&, std::int64_t changeCount) {
        bool first = false;
        {
            std::lock_guard guard(mutex);
            first = written.empty();
            written.push_back(changeCount);
        }
        if (first) {
            entered.set_value();
            released.wait();
        }
    };
    addRectangle(rig.editor, "First");
    rig.autosave.backUp(rig.editor);
    entered.get_future().wait(); // the writer holds the first state and is busy
    for (const char* name : {"B", "C", "D", "E", "Newest"}) {
        addRectangle(rig.editor, name);
        rig.autosave.backUp(rig.editor);
    }
    release.set_value();
    rig.autosave.waitUntilIdle();
    std::lock_guard guard(mutex);
    ASSERT_EQ(written.size(), 2u) << "the four superseded backups are dropped";
    EXPECT_EQ(written.back(), rig.editor.changeCount());
    const Document backedUp =
        DocumentFile::decode(test::readFile(*rig.autosave.backupFolder(rig.editor) / "document.json"), {});
    EXPECT_EQ(layerNames(backedUp).back(), "Newest");
}

TEST(Autosave, AMovedFileReachesInfoAtTheNextBackupWithoutACall) {
    Rig rig;
    rig.takeInPlace = false;
    addRectangle(rig.editor, "A");
    rig.at(2);
    rig.autosave.waitUntilIdle();
    const auto folder = rig.autosave.backupFolder(rig.editor);
    ASSERT_TRUE(folder);
    EXPECT_FALSE(BackupInfo::decode(test::readFile(*folder / "info.json"))->file);

    int published = 0;
    QObject::connect(&rig.editor, &Editor::filePathPublished, [&](const auto&) { ++published; });
    const std::string moved = (rig.temp / "Moved.pelt").string();
    rig.editor.setFilePath(moved);
    rig.editor.setFilePath(moved); // the same path again announces nothing
    EXPECT_EQ(published, 1);
    rig.at(4);
    rig.autosave.waitUntilIdle();
    EXPECT_EQ(BackupInfo::decode(test::readFile(*folder / "info.json"))->file, moved);
    EXPECT_TRUE(rig.editor.hasUnsavedChanges());
}

} // namespace autosavetest
} // namespace pelto
