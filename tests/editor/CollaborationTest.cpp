#include "EditorFixture.h"

#include "core/document/sync/DocumentSync.h"
#include "editor/CollaborationSession.h"
#include "editor/LocalSyncHub.h"

#include <random>

namespace pelto {
namespace {

// Editors of one shared document, each with its own client number, joined by one hub. Each editor's
// live preview is streamed to the others as the presence sync would.
struct Peers {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    LocalSyncHub hub;
    std::vector<std::unique_ptr<Editor>> editors;
    std::vector<std::unique_ptr<CollaborationSession>> sessions;

    Peers(const Document& shared, int count, std::uint64_t seed = 1) : hub(seed) {
        for (int i = 0; i < count; ++i) {
            Document copy = shared;
            const auto client = static_cast<std::uint32_t>(i + 1);
            copy.setClientID(client);
            editors.push_back(std::make_unique<Editor>(std::move(copy), clock));
            sessions.push_back(std::make_unique<CollaborationSession>(*editors.back(), hub.connect(client)));
        }
        for (std::size_t i = 0; i < editors.size(); ++i) {
            Editor* e = editors[i].get();
            const std::uint32_t client = e->document().clientID();
            QObject::connect(e, &Editor::previewChanged, [this, e, client] {
                if (const auto preview = e->gesturePreview())
                    for (auto& s : sessions)
                        s->receivePreview(client, *preview);
            });
            QObject::connect(e, &Editor::previewEnded, [this, client](std::optional<SyncStamp> stamp) {
                for (auto& s : sessions)
                    s->receivePreviewEnd(client, stamp);
            });
            sessions[i]->start();
        }
    }
    Editor& operator[](std::size_t i) { return *editors[i]; }

    void settle() {
        for (int round = 0; round < 20; ++round) {
            hub.deliver(true);
            clock->advance(1);
        }
    }
};

void expectSameDocuments(Editor& a, Editor& b, const std::string& label) {
    const Document& x = a.document();
    const Document& y = b.document();
    ASSERT_EQ(x.allNodeIDs(), y.allNodeIDs()) << label;
    for (NodeID id : x.allNodeIDs())
        EXPECT_TRUE(*x.find(id) == *y.find(id)) << label << ": layer " << id.raw;
    EXPECT_EQ(x.pages(), y.pages()) << label;
    EXPECT_EQ(x.name, y.name) << label;
}

TEST(Collaboration, BatchesAreAppliedInStampOrderOnceEach) {
    Peers peers(test::pageWithFrames(1), 1);
    std::vector<SyncStamp> applied;
    Editor& e = peers[0];
    QObject::connect(&e, &Editor::documentChanged, [&](const DocumentChange&) {});
    const auto batch = [](std::uint64_t counter, std::uint32_t client) {
        return ReceivedBatch{client, SyncBatch{{counter, client}, {SyncChange::documentName("n" + std::to_string(counter) + "@" + std::to_string(client))}}};
    };
    peers.sessions[0]->receive({batch(5, 2), batch(3, 9), batch(5, 3), batch(3, 9)});
    // (3, 9), (5, 2), (5, 3): the last writer of the name is (5, 3).
    EXPECT_EQ(e.document().name, "n5@3");
    const std::int64_t revision = e.revision();
    peers.sessions[0]->receive({batch(3, 9)});
    EXPECT_EQ(e.revision(), revision) << "a stamp seen before applies nothing";
    peers.sessions[0]->receive({batch(9, 1)});
    EXPECT_EQ(e.document().name, "n5@3") << "a batch with the own client number is skipped";
}

TEST(Collaboration, BatchStampedWithAnotherClientThanItsSenderIsDropped) {
    Peers peers(test::pageWithFrames(1), 2);
    SyncBatch forged{{50, 2}, {SyncChange::documentName("forged")}};
    peers.sessions[0]->receive({ReceivedBatch{3, forged}});
    EXPECT_NE(peers[0].document().name, "forged");
    EXPECT_EQ(peers.sessions[0]->rejected(), 1);
    peers.sessions[0]->receivePreviewEnd(3, SyncStamp{50, 2});
    EXPECT_EQ(peers.sessions[0]->rejected(), 2);
}

TEST(Collaboration, StoppedSessionSendsNothing) {
    Peers peers(test::pageWithFrames(1), 2);
    peers.sessions[0]->stop();
    EXPECT_FALSE(peers[0].collaborating());
    const NodeID frame = test::childrenOfFirstPage(peers[0].document()).front();
    peers[0].perform("Move", [&](Document& d) { test::moveBy(d, frame, 10); });
    peers.settle();
    EXPECT_EQ(peers[1].document().find(frame)->transform.tx, 0);
}

TEST(Collaboration, RandomEditsWithPreviewsConvergeUnderShuffledDuplicatedDelivery) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        const int count = seed % 2 == 0 ? 3 : 2;
        Peers peers(test::pageWithFrames(4), count, seed);
        peers.hub.automatic = false;
        peers.hub.duplicate = true;
        std::mt19937_64 random(seed);
        for (int stepIndex = 0; stepIndex < 40; ++stepIndex) {
            Editor& e = peers[random() % peers.editors.size()];
            std::vector<NodeID> layers = test::childrenOfFirstPage(e.document());
            const NodeID page = e.document().pages().front();
            switch (random() % 5) {
            case 0: // a drag with live previews
                if (!layers.empty()) {
                    const NodeID target = layers[random() % layers.size()];
                    for (int s = 1; s <= 3; ++s)
                        e.editFromBaseline([&](Document& d) { test::moveBy(d, target, 5.0 * s); });
                    e.commit("Move", false);
                }
                break;
            case 1:
                e.perform("Rectangle", [&](Document& d) { d.create(NodeKind::rectangle, std::nullopt, page); });
                break;
            case 2:
                if (layers.size() > 2)
                    e.perform("Delete", [&](Document& d) { d.remove(layers[random() % layers.size()]); });
                break;
            case 3:
                if (!layers.empty())
                    e.perform("Opacity", [&](Document& d) {
                        d.mutate(layers[random() % layers.size()], [&](Node& n) { n.opacity = static_cast<double>(random() % 10) / 10; });
                    });
                break;
            default:
                peers.hub.deliver(true);
            }
        }
        peers.settle();
        for (std::size_t i = 1; i < peers.editors.size(); ++i)
            expectSameDocuments(peers[0], peers[i], "seed " + std::to_string(seed));
        for (std::size_t i = 0; i < peers.editors.size(); ++i)
            EXPECT_TRUE(peers[i].previewingClients().empty()) << "every ended preview is gone";
    }
}

TEST(Collaboration, UndoRevertsOnlyOwnGroups) {
    Peers peers(test::pageWithFrames(1), 2);
    Editor& a = peers[0];
    Editor& b = peers[1];
    const NodeID frame = test::childrenOfFirstPage(a.document()).front();
    a.perform("Move", [&](Document& d) { test::moveBy(d, frame, 40); });
    a.perform("Opacity", [&](Document& d) { d.mutate(frame, [](Node& n) { n.opacity = 0.5; }); });
    b.perform("Opacity", [&](Document& d) { d.mutate(frame, [](Node& n) { n.opacity = 0.2; }); });
    a.undo(); // the opacity is b's now: nothing of a's to revert
    EXPECT_EQ(a.document().find(frame)->opacity, 0.2);
    a.undo(); // the move is still a's own
    EXPECT_EQ(a.document().find(frame)->transform.tx, 0);
    EXPECT_EQ(a.document().find(frame)->opacity, 0.2);
    peers.settle();
    expectSameDocuments(a, b, "after undo");
    a.redo();
    peers.settle();
    EXPECT_EQ(b.document().find(frame)->transform.tx, 40);
}

TEST(Collaboration, PeersDeleteDuringADragEndsTheDragCleanly) {
    Peers peers(test::pageWithFrames(2), 2);
    Editor& a = peers[0];
    Editor& b = peers[1];
    const NodeID frame = test::childrenOfFirstPage(a.document()).front();
    a.select(std::vector<NodeID>{frame});
    a.editFromBaseline([&](Document& d) { test::moveBy(d, frame, 10); });
    EXPECT_FALSE(b.previewingClients().empty()) << "b sees a's drag";
    b.perform("Delete", [&](Document& d) { d.remove(frame); });
    EXPECT_TRUE(a.document().contains(frame)) << "the delete waits for the drag";
    a.editFromBaseline([&](Document& d) { test::moveBy(d, frame, 20); });
    a.commit("Move", false);
    peers.settle();
    EXPECT_FALSE(a.document().contains(frame));
    EXPECT_TRUE(a.selection().empty());
    EXPECT_FALSE(a.isEditing());
    expectSameDocuments(a, b, "after the drag");
    EXPECT_TRUE(b.previewingClients().empty());
}

TEST(Collaboration, IncomingPreviewsAreCappedInLayersAndRate) {
    Peers peers(test::pageWithFrames(60), 2);
    Editor& a = peers[0];
    Editor& b = peers[1];
    const auto frames = test::childrenOfFirstPage(a.document());
    // A drag of 51 layers is not previewed by its sender; a forged preview of 51 is not shown.
    a.editFromBaseline([&](Document& d) {
        for (std::size_t i = 0; i < 51; ++i)
            test::moveBy(d, frames[i], 1);
    });
    EXPECT_FALSE(a.gesturePreview());
    a.cancel();
    std::vector<SyncChange> big;
    {
        Document moved = a.document();
        for (std::size_t i = 0; i < 51; ++i)
            test::moveBy(moved, frames[i], 1);
        std::vector<NodeID> ids(frames.begin(), frames.begin() + 51);
        big = DocumentSync::syncChanges(moved, a.document(), ids, DocumentLevel::excluded);
    }
    ASSERT_EQ(big.size(), 51u);
    peers.sessions[1]->receivePreview(1, big);
    EXPECT_EQ(b.document().find(frames[0])->transform.tx, 0);
    // Previews faster than the interval show their latest state once the interval has passed.
    const auto previewOf = [&](double dx) {
        Document moved = a.document();
        test::moveBy(moved, frames[0], dx);
        return DocumentSync::syncChanges(moved, a.document(), std::vector<NodeID>{frames[0]}, DocumentLevel::excluded);
    };
    peers.sessions[1]->receivePreview(1, previewOf(5));
    EXPECT_EQ(b.document().find(frames[0])->transform.tx, 5);
    const std::int64_t changes = [&] {
        std::int64_t n = 0;
        QObject::connect(&b, &Editor::documentChanged, [&n](const DocumentChange&) { ++n; });
        peers.sessions[1]->receivePreview(1, previewOf(6));
        peers.sessions[1]->receivePreview(1, previewOf(7));
        return n;
    }();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(b.document().find(frames[0])->transform.tx, 5);
    peers.clock->advance(Editor::previewInterval);
    EXPECT_EQ(b.document().find(frames[0])->transform.tx, 7);
}

TEST(Collaboration, PreviewEndWaitsForItsBatch) {
    Peers peers(test::pageWithFrames(1), 2);
    peers.hub.automatic = false;
    Editor& a = peers[0];
    Editor& b = peers[1];
    const NodeID frame = test::childrenOfFirstPage(a.document()).front();
    a.editFromBaseline([&](Document& d) { test::moveBy(d, frame, 10); });
    EXPECT_EQ(b.document().find(frame)->transform.tx, 10);
    a.commit("Move", false);
    EXPECT_EQ(b.previewingClients(), std::set<std::uint32_t>{1}) << "ending: the batch is not merged yet";
    EXPECT_EQ(b.savableDocument().find(frame)->transform.tx, 0) << "files never hold a preview";
    peers.hub.deliver(false);
    EXPECT_TRUE(b.previewingClients().empty());
    EXPECT_EQ(b.document().find(frame)->transform.tx, 10);
}

} // namespace
} // namespace pelto
