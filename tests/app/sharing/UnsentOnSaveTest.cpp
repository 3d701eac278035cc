// A shared file saved while the store cannot be written keeps the changes the store has not taken, and
// the next run sends them: the program may end (killed, or quitting while the store still refuses)
// before the store takes them, and a copy that joins later must still get them. Through the real
// window shell: the file is opened from disk, saved by the tab, and opened again by a new shell.

#include "ShareFixture.h"

#include "app/windows/CoordinatedFile.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/ToastView.h"
#include "app/windows/WindowAlert.h"
#include "app/windows/WindowCloud.h"
#include "app/windows/WindowShell.h"
#include "app/windows/WindowTestSupport.h"
#include "cloud/CloudSharing.h"
#include "cloud/UnsentBatches.h"
#include "core/coding/Json.h"
#include "core/document/file/DocumentFile.h"
#include "editor/CollaborationSession.h"
#include "editor/HeardBatches.h"

namespace unsentonsavetest {

using namespace pelto;
using namespace pelto::sharetesting;

/// The store as another program's open write transaction leaves it: every write is refused as busy
/// while `locked`; reads go on.
class LockableStore final : public cloudtesting::FaultyStore {
public:
    using FaultyStore::FaultyStore;
    bool locked = false;
    cloud::ModifyResult modifyRecords(cloud::Scope s, const std::vector<cloud::Record>& saves,
                                      const std::vector<cloud::RecordID>& deletes, cloud::SavePolicy p,
                                      bool atomic) override {
        if (locked)
            throw cloud::CloudError(cloud::CloudErrorCode::zoneBusy, "the store is locked");
        return FaultyStore::modifyRecords(s, saves, deletes, p, atomic);
    }
};

/// One run of the owner's program: its share controller and its window shell, wired as the
/// application wires them.
struct ProgramRun {
    std::unique_ptr<CloudShareController> controller;
    std::unique_ptr<WindowCloud> cloud;
    std::unique_ptr<WindowShell> shell;
};

class UnsentOnSave : public ShareFixture {
protected:
    void SetUp() override {
        ShareFixture::SetUp();
        WindowAlert::answerForChecks = [](const WindowAlert&) { return WindowAlert::firstButton; };
        store = std::make_shared<LockableStore>(alice);
        owner = side(store, "alice");
        ref = sharedProject();
        plans = file("Plans.pelt");
        CoordinatedFile::write(DocumentFile::containerData(Document{}), plans, nullptr);
        owner->projects->remember(ref, plans);
        hearing = QObject::connect(&ToastCenter::instance(), &ToastCenter::posted,
                                   [this](const Editor*, const QString& text) { toasts.push_back(text); });
    }
    void TearDown() override {
        QObject::disconnect(hearing);
        WindowAlert::answerForChecks = nullptr;
        ShareFixture::TearDown();
    }

    /// The owner's program started, with its shared file opened; connected unless `connects` is
    /// false (a run in which sharing was not set up).
    std::unique_ptr<ProgramRun> start(bool connects = true) {
        auto run = std::make_unique<ProgramRun>();
        run->controller = makeController(*owner);
        run->cloud = std::make_unique<WindowCloud>(*owner->sharing, *owner->projects);
        CloudShareController& controller = *run->controller;
        if (connects)
            run->cloud->connect = [&controller](Editor& e, const CloudProjectRef& r,
                                                std::vector<SyncBatch> unsent) {
                controller.connect(e, r, false, std::move(unsent));
            };
        run->cloud->unconfirmed = [&controller](const Editor& e, const CloudProjectRef& r) {
            return controller.unconfirmed(e, r);
        };
        run->cloud->forPeers = [&controller](const Editor& e, const CloudProjectRef& r) {
            return controller.forPeers(e, r);
        };
        run->shell = std::make_unique<WindowShell>(clock, std::make_shared<windowtest::NullRenderer>(),
                                                   &executor, folder.path() / "backups");
        run->shell->cloud = run->cloud.get();
        tab = run->shell->open(plans);
        settle();
        return run;
    }

    /// How many of the zone's batches, all that a copy joining now reads, carry a layer named `name`.
    int batchesNaming(const std::string& name) {
        // Layer values travel as base64 text inside the batch's JSON.
        const std::function<bool(const Json&)> mentions = [&](const Json& value) {
            if (value.is_string()) {
                const std::string text = value.get<std::string>();
                return text.find(name) != std::string::npos ||
                       QByteArray::fromBase64(QByteArray::fromStdString(text)).toStdString().find(name) !=
                           std::string::npos;
            }
            for (const Json& inner : value)
                if (value.is_structured() && mentions(inner))
                    return true;
            return false;
        };
        int count = 0;
        const cloud::ZoneChanges changes = alice->fetchZoneChanges(
            cloud::Scope::privateDatabase, CloudSharing::zoneID(ref), std::nullopt, 1000);
        for (const cloud::Record& r : changes.changed)
            if (const auto* data = r.get<cloud::Bytes>("data"); r.recordType == "Batch" && data)
                count += mentions(parseJson(data->data)) ? 1 : 0;
        return count;
    }

    std::shared_ptr<LockableStore> store;
    std::unique_ptr<Side> owner;
    CloudProjectRef ref;
    std::filesystem::path plans;
    windowtest::DroppingExecutor executor;
    EditorWindowController* tab = nullptr;
    std::vector<QString> toasts;
    QMetaObject::Connection hearing;
};

TEST_F(UnsentOnSave, ALayerSavedWhileTheStoreRefusedWritesReachesANewcomerAfterTheProgramEnds) {
    enum class End { killed, quitWhileLocked };
    for (const End end : {End::killed, End::quitWhileLocked}) {
        SCOPED_TRACE(end == End::killed ? "killed" : "quit while the store is locked");
        const std::string name = end == End::killed ? "Before the kill" : "Before the quit";
        auto run = start();
        ASSERT_NE(tab, nullptr);
        ASSERT_TRUE(run->controller->isConnected(tab->editor()));

        store->locked = true;
        Editor& editor = tab->editor();
        editor.perform("Add",
                       [&](Document& d) { d.create(NodeKind::rectangle, name, editor.currentPage()); });
        settle();
        toasts.clear();
        ASSERT_TRUE(tab->saveDocument(false));
        ASSERT_FALSE(toasts.empty());
        EXPECT_EQ(
            toasts.back(),
            QStringLiteral("Saved \u201cPlans\u201d. The sharing service can\u2019t be reached; the others "
                           "get your changes once it answers."));
        EXPECT_EQ(UnsentBatches::read(CoordinatedFile::read(plans, nullptr), ref).size(), 1u)
            << "the file keeps the batch the store refused";

        if (end == End::quitWhileLocked)
            run->controller->disconnectAll(owner->quitBy());
        run.reset();
        store->locked = false;
        EXPECT_EQ(batchesNaming(name), 0) << "the store had it before the restart";

        // The next start sends what the file kept; a newcomer then gets it from the store.
        run = start();
        EXPECT_EQ(batchesNaming(name), 1);
        // Once the store has taken it, a save keeps nothing unsent and says nothing more.
        toasts.clear();
        ASSERT_TRUE(tab->saveDocument(false));
        EXPECT_TRUE(UnsentBatches::read(CoordinatedFile::read(plans, nullptr), ref).empty());
        ASSERT_FALSE(toasts.empty());
        EXPECT_EQ(toasts.back(), QStringLiteral("Saved \u201cPlans\u201d"));
        run.reset();
    }
}

// The entry belongs to one project's zone and to files of that project: a file shared again as a new
// project, or a plain copy, sends nothing of it.
TEST_F(UnsentOnSave, KeptBatchesGoOnlyToTheZoneTheyWereMadeFor) {
    auto run = start();
    store->locked = true;
    Editor& editor = tab->editor();
    editor.perform("Add", [&](Document& d) { d.create(NodeKind::rectangle, "Kept", editor.currentPage()); });
    settle();
    ASSERT_TRUE(tab->saveDocument(false));
    const std::vector<std::uint8_t> bytes = CoordinatedFile::read(plans, nullptr);
    ASSERT_EQ(UnsentBatches::read(bytes, ref).size(), 1u);
    EXPECT_TRUE(UnsentBatches::read(bytes, CloudProjectRef::newOwned("Plans")).empty());
    EXPECT_TRUE(UnsentBatches::read(DocumentFile::containerData(Document{}), ref).empty())
        << "a file without the entry has nothing unsent";
    run.reset();
}

// A run in which the file is not connected still saves the batches the file brought, so that a later
// run that connects sends them.
TEST_F(UnsentOnSave, ASaveWhileTheFileIsNotConnectedKeepsWhatItBrought) {
    auto run = start();
    store->locked = true;
    Editor& editor = tab->editor();
    editor.perform("Add", [&](Document& d) { d.create(NodeKind::rectangle, "Kept", editor.currentPage()); });
    settle();
    ASSERT_TRUE(tab->saveDocument(false));
    run.reset();
    store->locked = false;

    run = start(false);
    ASSERT_FALSE(run->controller->isConnected(tab->editor()));
    Editor& again = tab->editor();
    again.perform("Add", [&](Document& d) { d.create(NodeKind::rectangle, "Later", again.currentPage()); });
    ASSERT_TRUE(tab->saveDocument(false));
    EXPECT_EQ(UnsentBatches::read(CoordinatedFile::read(plans, nullptr), ref).size(), 1u);
    run.reset();

    run = start();
    EXPECT_EQ(batchesNaming("Kept"), 1);
    run.reset();
}

// A peer's batch that only the live link brought is kept with the file for the peers, through a run that
// does not connect and back into the next connection; it is none of the person's changes waiting for the
// store, so each save says only that it saved.
TEST_F(UnsentOnSave, APeersLiveBatchIsKeptForThePeersWithoutSayingChangesWait) {
    auto run = start();
    Editor peer(tab->editor().document());
    peer.moveToFreshClient();
    peer.setCollaborating(true);
    std::vector<SyncBatch> sent;
    QObject::connect(&peer, &Editor::outgoing, [&](const SyncBatch& batch) { sent.push_back(batch); });
    peer.perform("Add", [&](Document& d) {
        d.create(NodeKind::rectangle, "Heard \U0001F98A e\u0301", d.pages().front());
    });
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_NE(run->controller->session(tab->editor()), nullptr);
    run->controller->session(tab->editor())->receiveLive({sent[0].stamp.client, sent[0]});
    settle();

    const struct {
        const char* name;
        bool connects;
    } runs[] = {{"the run that heard it", true}, {"a run not connected", false}, {"connected again", true}};
    for (const auto& [name, connects] : runs) {
        SCOPED_TRACE(name);
        if (!run)
            run = start(connects);
        toasts.clear();
        ASSERT_TRUE(tab->saveDocument(false));
        ASSERT_FALSE(toasts.empty());
        EXPECT_EQ(toasts.back().toStdString(), "Saved \u201cPlans\u201d");
        const UnsentBatches::ForPeers kept =
            UnsentBatches::readForPeers(CoordinatedFile::read(plans, nullptr), ref);
        ASSERT_EQ(kept.heard.size(), 1u) << "the file lost the peer's batch";
        EXPECT_EQ(kept.heard.front().stamp, sent[0].stamp);
        run.reset();
    }
}

// A writer's batches that only the live link brought are kept up to a bound, the newest, however they
// came: a member who sends live batches and never stores them, or a crafted file, cannot make a copy
// hold and re-save ever more of them.
TEST_F(UnsentOnSave, AWritersLiveOnlyBatchesAreKeptUpToTheBoundTheNewest) {
    enum class Road { live, file };
    const struct {
        const char* label;
        Road road;
        bool connects;
    } cases[] = {
        {"heard over the live link", Road::live, true},
        {"read back from a file, not connected", Road::file, false},
        {"read back from a file, connected", Road::file, true},
    };
    constexpr std::size_t bound = HeardBatches::maxPerWriter;
    constexpr std::size_t past = bound + 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto run = start();
        Editor peer(tab->editor().document());
        peer.moveToFreshClient();
        peer.setCollaborating(true);
        std::vector<SyncBatch> sent;
        QObject::connect(&peer, &Editor::outgoing, [&](const SyncBatch& batch) { sent.push_back(batch); });
        peer.perform("Add", [&](Document& d) {
            d.create(NodeKind::rectangle, "Heard \U0001F98A e\u0301", d.pages().front());
        });
        ASSERT_EQ(sent.size(), 1u);
        if (c.road == Road::live) {
            for (std::size_t i = 1; i < past; ++i)
                peer.perform("Add", [&](Document& d) {
                    d.create(NodeKind::rectangle, "Heard " + std::to_string(i) + " \U0001F98A e\u0301",
                             d.pages().front());
                });
            ASSERT_EQ(sent.size(), past);
            for (const SyncBatch& batch : sent)
                run->controller->session(tab->editor())->receiveLive({batch.stamp.client, batch});
            settle();
        } else {
            // The file as a peer that kept every batch it heard, without a bound, would have saved it.
            ASSERT_TRUE(tab->saveDocument(false));
            run.reset();
            std::vector<SyncBatch> heard;
            for (std::size_t i = 0; i < past; ++i) {
                heard.push_back(sent[0]);
                heard.back().stamp.counter = sent[0].stamp.counter + i;
            }
            sent = heard;
            const std::vector<std::uint8_t> entry = UnsentBatches::entry(ref, {}, {heard, {}});
            const std::vector<std::uint8_t> crafted =
                DocumentFile::settingEntry(UnsentBatches::entryName, std::span<const std::uint8_t>(entry),
                                           CoordinatedFile::read(plans, nullptr));
            CoordinatedFile::write(crafted, plans, nullptr);
            run = start(c.connects);
        }
        ASSERT_EQ(run->controller->isConnected(tab->editor()), c.connects);
        ASSERT_TRUE(tab->saveDocument(false));
        const UnsentBatches::ForPeers kept =
            UnsentBatches::readForPeers(CoordinatedFile::read(plans, nullptr), ref);
        EXPECT_EQ(kept.heard.size(), bound);
        if (!kept.heard.empty()) {
            EXPECT_EQ(kept.heard.front().stamp, sent[past - std::min(bound, kept.heard.size())].stamp)
                << "the oldest go first";
            EXPECT_EQ(kept.heard.back().stamp, sent.back().stamp);
        }
        run.reset();
    }
}

// A save says that the others get its changes once the store answers only when they go out then: a copy
// of its own opened beside the shared file keeps what it carries and what is made in it, but its edits
// don't reach the others, with the store away or not.
TEST_F(UnsentOnSave, OnlyASaveWhoseChangesWaitForTheStoreSaysTheyGoOutLater) {
    struct Case {
        const char* label;
        /// A copy of the shared file is saved; else the shared file itself.
        bool copy;
        bool makeLayer;
        bool storeAway;
        bool saysLater;
    };
    const std::vector<Case> cases = {
        {"a copy, nothing done", true, false, true, false},
        {"a copy, a layer made", true, true, true, false},
        {"a copy, a layer made, the store back", true, true, false, false},
        {"the shared file, a layer made", false, true, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto run = start();
        ASSERT_NE(tab, nullptr);
        // The shared file keeps a change the store refused; the copy is made of it then.
        store->locked = true;
        Editor& shared = tab->editor();
        shared.perform("Add",
                       [&](Document& d) { d.create(NodeKind::rectangle, "Refused", shared.currentPage()); });
        settle();
        ASSERT_TRUE(tab->saveDocument(false));
        const std::filesystem::path copy = file("Copy " + std::to_string(++n) + " \U0001F98A e\u0301.pelt");
        std::filesystem::copy_file(plans, copy, std::filesystem::copy_options::overwrite_existing);
        store->locked = c.storeAway;

        EditorWindowController* saved = tab;
        if (c.copy) {
            saved = run->shell->open(copy);
            ASSERT_NE(saved, nullptr);
            settle();
            ASSERT_FALSE(run->controller->isConnected(saved->editor()));
        }
        Editor& editor = saved->editor();
        if (c.makeLayer)
            editor.perform("Add", [&](Document& d) {
                d.create(NodeKind::rectangle, "Made \U0001F419 a\u0308", editor.currentPage());
            });
        settle();
        toasts.clear();
        ASSERT_TRUE(saved->saveDocument(false));
        const QString name = QString::fromStdString((c.copy ? copy : plans).stem().string());
        ASSERT_FALSE(toasts.empty());
        EXPECT_EQ(toasts.back().toStdString(),
                  (c.saysLater ? QStringLiteral("Saved \u201c%1\u201d. The sharing service can\u2019t be "
                                                "reached; the others get your changes once it answers.")
                                     .arg(name)
                               : QStringLiteral("Saved \u201c%1\u201d").arg(name))
                      .toStdString());
        if (c.copy) {
            EXPECT_FALSE(UnsentBatches::read(CoordinatedFile::read(copy, nullptr), ref).empty())
                << "the copy lost what it carried";
        }
        run.reset();
        store->locked = false;
    }
}

// A change the store refuses for good (past its limit on a change's size) is told to the person once,
// naming it, and stays in the file when it is saved; the changes made after it are shared as usual.
TEST_F(UnsentOnSave, AChangeTheStoreRefusesForGoodIsToldAndKeptAndHoldsNoOtherBack) {
    store = std::make_shared<LockableStore>(open("alice", 600'000));
    owner = side(store, "alice");
    owner->projects->remember(ref, plans);
    auto run = start();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(run->controller->isConnected(tab->editor()));
    Editor& editor = tab->editor();
    const std::string tooLarge = "Too large " + std::string(700'000, 'x');
    for (const std::string& name :
         {std::string("Before"), tooLarge, std::string("After"), std::string("Later")}) {
        editor.perform("Add",
                       [&](Document& d) { d.create(NodeKind::rectangle, name, editor.currentPage()); });
        settle();
    }
    EXPECT_EQ(batchesNaming("Before"), 1);
    EXPECT_EQ(batchesNaming("After"), 1) << "the refused change held the next one back";
    EXPECT_EQ(batchesNaming("Later"), 1);
    EXPECT_EQ(batchesNaming("Too large"), 0);
    ASSERT_EQ(owner->alerts.size(), 1u) << "the refused change was not told, or told more than once";
    EXPECT_EQ(owner->alerts[0].first, "A change wasn\u2019t shared");
    EXPECT_NE(owner->alerts[0].second.find("\u201cPlans\u201d"), std::string::npos)
        << owner->alerts[0].second;

    ASSERT_TRUE(tab->saveDocument(false));
    const std::vector<SyncBatch> kept = UnsentBatches::read(CoordinatedFile::read(plans, nullptr), ref);
    // (The others are in the store: the one kept is the refused one.)
    EXPECT_EQ(kept.size(), 1u) << "the file does not keep the refused change, or keeps more";
    run.reset();
}

} // namespace unsentonsavetest
