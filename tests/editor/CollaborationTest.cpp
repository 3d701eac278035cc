#include "PeersFixture.h"

#include "../core/document/DocumentChecks.h"

#include "core/document/styles/Comments.h"
#include "core/document/styles/Styles.h"
#include "core/document/styles/Variables.h"
#include "core/document/sync/DocumentSync.h"

#include <functional>
#include <random>

namespace pelto {
namespace collaborationtest {

using test::expectSameDocuments;
using test::Peers;

TEST(Collaboration, BatchesAreAppliedInStampOrderOnceEach) {
    Peers peers(test::pageWithFrames(1), 1);
    std::vector<SyncStamp> applied;
    Editor& e = peers[0];
    QObject::connect(&e, &Editor::documentChanged, [&](const DocumentChange&) {});
    const auto batch = [](std::uint64_t counter, std::uint32_t client) {
        return ReceivedBatch{client, SyncBatch{{counter, client},
                                               {SyncChange::documentName("n" + std::to_string(counter) + "@" +
                                                                         std::to_string(client))}}};
    };
    peers.sessions[0]->receive({batch(5, 2), batch(3, 9), batch(5, 3), batch(3, 9)});
    // (3, 9), (5, 2), (5, 3): the last writer of the name is (5, 3).
    EXPECT_EQ(e.document().name, "n5@3");
    const std::int64_t revision = e.revision();
    peers.sessions[0]->receive({batch(3, 9)});
    EXPECT_EQ(e.revision(), revision) << "a stamp seen before applies nothing";
}

// The same profile on two computers (its settings copied with the client number in them, and the
// file with it): each program takes the other's batches although they carry its own number, as they
// are newer than the document it started with, and the one that finds them goes on under a number of
// its own; what its document had already under its own number is not applied again.
TEST(Collaboration, BatchesUnderTheOwnNumberNewerThanTheStartingDocumentAreMerged) {
    Document file = test::pageWithFrames(1);
    file.setClientID(7);
    LocalSyncHub hub;
    const NodeID frame = test::childrenOfFirstPage(file).front();
    const auto open = [&](const Document& opened, int* applied = nullptr) {
        auto editor = std::make_unique<Editor>(Document(opened), std::make_shared<FakeClock>());
        if (applied)
            QObject::connect(editor.get(), &Editor::documentChanged,
                             [applied](const DocumentChange&) { ++*applied; });
        auto session = std::make_unique<CollaborationSession>(*editor, hub.connect(7, true));
        session->start();
        hub.deliver(false);
        return std::pair(std::move(editor), std::move(session));
    };
    auto [here, hereSession] = open(file);
    here->perform("Rename", [&](Document& d) { d.mutate(frame, [](Node& n) { n.name = "Renamed here"; }); });
    here->perform("Move", [&](Document& d) { test::moveBy(d, frame, 30); });
    hub.deliver(false);

    auto [there, thereSession] = open(file);
    EXPECT_EQ(there->document().find(frame)->transform.tx, 30) << "the other computer's move was taken for its own";
    EXPECT_EQ(there->document().find(frame)->name, "Renamed here");
    EXPECT_NE(there->document().clientID(), 7u)
        << "the other computer goes on under the number this one writes under";
    there->perform("Opacity", [&](Document& d) { d.mutate(frame, [](Node& n) { n.opacity = 0.5; }); });
    hub.deliver(false);
    EXPECT_EQ(here->document().find(frame)->opacity, 0.5);
    expectSameDocuments(*here, *there, "the two computers");

    // The log holds this computer's two batches under 7 and the other's one under its own number.
    int applied = 0;
    auto [again, againSession] = open(here->document(), &applied);
    EXPECT_LE(applied, 1) << "a batch the document had already under its own number was applied again";
    expectSameDocuments(*again, *here, "opened again from the newest document");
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

// Peers make random steps (drags with live previews, creates inside frames, deletes, opacity, undo and
// redo) under shuffled and duplicated delivery; every peer keeps a sound tree after every step and all
// end equal.
TEST(Collaboration, RandomEditsWithPreviewsConvergeUnderShuffledDuplicatedDelivery) {
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        const int count = seed % 2 == 0 ? 3 : 2;
        Peers peers(test::pageWithFrames(4), count, seed);
        peers.hub.automatic = false;
        peers.hub.duplicate = true;
        std::mt19937_64 random(seed);
        for (int stepIndex = 0; stepIndex < 60; ++stepIndex) {
            Editor& e = peers[random() % peers.editors.size()];
            std::vector<NodeID> layers = test::childrenOfFirstPage(e.document());
            const NodeID page = e.document().pages().front();
            switch (random() % 8) {
            case 0: // a drag with live previews
                if (!layers.empty()) {
                    const NodeID target = layers[random() % layers.size()];
                    for (int s = 1; s <= 3; ++s)
                        e.editFromBaseline([&](Document& d) { test::moveBy(d, target, 5.0 * s); });
                    e.commit("Move", false);
                }
                break;
            case 1: {
                // Inside a frame half the time, so that undo and redo meet layers whose parent a peer
                // deleted.
                const NodeID parent =
                    !layers.empty() && random() % 2 == 0 ? layers[random() % layers.size()] : page;
                e.perform("Rectangle",
                          [&](Document& d) { d.create(NodeKind::rectangle, std::nullopt, parent); });
                break;
            }
            case 2:
                if (layers.size() > 2)
                    e.perform("Delete", [&](Document& d) { d.remove(layers[random() % layers.size()]); });
                break;
            case 3:
                if (!layers.empty())
                    e.perform("Opacity", [&](Document& d) {
                        d.mutate(layers[random() % layers.size()],
                                 [&](Node& n) { n.opacity = static_cast<double>(random() % 10) / 10; });
                    });
                break;
            case 4:
                e.undo();
                break;
            case 5:
                e.redo();
                break;
            default:
                peers.hub.deliver(true);
            }
            for (std::size_t i = 0; i < peers.editors.size(); ++i)
                ASSERT_EQ(testing::treeProblem(peers[i].document()), "")
                    << "seed " << seed << ", step " << stepIndex << ", peer " << i;
        }
        peers.settle();
        for (std::size_t i = 1; i < peers.editors.size(); ++i)
            expectSameDocuments(peers[0], peers[i], "seed " + std::to_string(seed));
        for (std::size_t i = 0; i < peers.editors.size(); ++i)
            EXPECT_TRUE(peers[i].previewingClients().empty()) << "every ended preview is gone";
    }
}

// While collaborating an undo or redo never writes a value a peer set after the step, however the
// step's earlier reverts went.
TEST(Collaboration, UndoAndRedoKeepAPeersLaterValue) {
    struct Case {
        std::string label;
        bool stepBeforeSharing;
        std::vector<std::string> script; // "undo" or "redo", run by a after b's write
    };
    const std::vector<Case> cases = {
        {"undo that finds nothing of its own, then redo", false, {"undo", "redo"}},
        {"undo, redo, undo", false, {"undo", "redo", "undo"}},
        {"step made before sharing, undone", true, {"undo"}},
        {"step made before sharing, undone and redone", true, {"undo", "redo"}},
    };
    for (const Case& c : cases) {
        Peers peers(test::pageWithFrames(1), 2);
        Editor& a = peers[0];
        Editor& b = peers[1];
        const NodeID frame = test::childrenOfFirstPage(a.document()).front();
        if (c.stepBeforeSharing) {
            // a works alone, then both share the result as a new shared document would.
            peers.sessions[0]->stop();
            a.perform("Move", [&](Document& d) { test::moveBy(d, frame, 40); });
            peers.sessions[0]->start();
        } else {
            a.perform("Move", [&](Document& d) { test::moveBy(d, frame, 40); });
            peers.settle();
        }
        b.perform("Move", [&](Document& d) { d.mutate(frame, [](Node& n) { n.setX(100); }); });
        peers.settle();
        for (const std::string& command : c.script) {
            command == "undo" ? a.undo() : a.redo();
            peers.settle();
            EXPECT_EQ(a.document().find(frame)->transform.tx, 100) << c.label << ", after " << command;
            EXPECT_EQ(b.document().find(frame)->transform.tx, 100) << c.label << ", after " << command;
        }
    }
}

// A peer deletes the frame that holds a layer this user made; undoing and redoing the make never
// brings the layer back without a parent that lists it.
TEST(Collaboration, RedoOfALayerWhoseParentAPeerDeletedLeavesItGone) {
    Peers peers(test::pageWithFrames(1), 2);
    Editor& a = peers[0];
    Editor& b = peers[1];
    const NodeID frame = test::childrenOfFirstPage(a.document()).front();
    NodeID made;
    a.perform("Rectangle", [&](Document& d) { made = d.create(NodeKind::rectangle, "R", frame); });
    peers.settle();
    b.perform("Delete", [&](Document& d) { d.remove(frame); });
    peers.settle();
    for (const std::string command : {"undo", "redo", "undo", "redo"}) {
        command == std::string("undo") ? a.undo() : a.redo();
        peers.settle();
        EXPECT_EQ(testing::treeProblem(a.document()), "") << command;
        EXPECT_EQ(testing::treeProblem(b.document()), "") << command;
        EXPECT_FALSE(a.document().contains(made)) << command;
        expectSameDocuments(a, b, command);
    }
}

TEST(Collaboration, StoppingTheSessionTakesPeersPreviewsOff) {
    Peers peers(test::pageWithFrames(1), 2);
    Editor& a = peers[0];
    Editor& b = peers[1];
    const NodeID frame = test::childrenOfFirstPage(a.document()).front();
    a.perform("Move", [&](Document& d) { d.mutate(frame, [](Node& n) { n.setX(100); }); });
    peers.settle();
    b.editFromBaseline([&](Document& d) { d.mutate(frame, [](Node& n) { n.setX(10); }); });
    ASSERT_EQ(a.document().find(frame)->transform.tx, 10) << "a shows b's drag";
    peers.sessions[0]->stop();
    EXPECT_EQ(a.document().find(frame)->transform.tx, 100);
    EXPECT_TRUE(a.previewingClients().empty());
    EXPECT_EQ(testing::treeProblem(a.document()), "");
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

// Another writer under this editor's client number had a batch of that name stored first: the editor
// moves to a fresh number and its unconfirmed batches with it. What they made takes new ids in the
// document, the selection and the history alike, and undo still knows the steps as its own.
TEST(Collaboration, UnconfirmedBatchesMoveWithTheDocumentAndItsHistory) {
    Peers peers(test::pageWithFrames(1), 1);
    Editor& a = peers[0];
    std::vector<SyncBatch> sent;
    QObject::connect(&a, &Editor::outgoing, [&](const SyncBatch& batch) { sent.push_back(batch); });
    const std::uint32_t before = a.document().clientID();
    NodeID made;
    a.perform("Add", [&](Document& d) { made = d.create(NodeKind::rectangle, "Made", d.pages().front()); });
    a.select(made);
    a.perform("Opacity", [&](Document& d) { d.mutate(made, [](Node& n) { n.opacity = 0.5; }); });
    ASSERT_EQ(sent.size(), 2u);

    const std::optional<std::vector<SyncBatch>> moved = a.moveUnconfirmed(sent);
    ASSERT_TRUE(moved);
    ASSERT_EQ(moved->size(), 2u);
    const std::uint32_t now = a.document().clientID();
    EXPECT_NE(now, before);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ((*moved)[i].stamp, (SyncStamp{sent[i].stamp.counter, now}));
    EXPECT_FALSE(a.document().contains(made)) << "the layer keeps the id another writer makes too";
    ASSERT_EQ(a.selection().size(), 1u);
    const NodeID renamed = a.selection().front();
    ASSERT_TRUE(a.document().contains(renamed));
    EXPECT_EQ(renamed.client(), now);
    EXPECT_EQ(a.document().find(renamed)->name, "Made");

    a.undo();
    EXPECT_EQ(a.document().find(renamed)->opacity, 1) << "undo no longer knows the step as its own";
    a.undo();
    EXPECT_FALSE(a.document().contains(renamed)) << "undo of the step that made the layer left it";
    a.redo();
    EXPECT_TRUE(a.document().contains(renamed));
}

// Undo and redo while collaborating put back the styles, variables, collections and comment threads
// the step changed, added or removed, except an entry a peer has set since.
TEST(Collaboration, UndoRevertsOnlyOwnDocumentEntries) {
    Document shared = test::pageWithFrames(1);
    const std::string kept = addStyle(shared, Style("S:1", StyleKind::paint, "Kept"));
    const std::string renamed = addStyle(shared, Style("S:2", StyleKind::paint, "Old name"));
    const std::string removed = addStyle(shared, Style("S:3", StyleKind::paint, "Removed"));
    const std::string contested = addStyle(shared, Style("S:4", StyleKind::paint, "Shared"));
    const std::string collection = addCollection(shared, "Theme");
    const std::string mode = shared.collections.front().defaultMode;
    const std::string gap =
        *addVariable(shared, "gap", collection, VariableType::number, VariableValue::makeNumber(4));
    const std::string dropped =
        *addVariable(shared, "pad", collection, VariableType::number, VariableValue::makeNumber(2));
    (void)shared.takeChanges();
    Peers peers(shared, 2);
    Editor& a = peers[0];
    Editor& b = peers[1];

    std::string added;
    std::string thread;
    a.perform("Entries", [&](Document& d) {
        updateStyle(d, renamed, [](Style& s) { s.name = "New name"; });
        removeStyle(d, removed);
        updateStyle(d, contested, [](Style& s) { s.name = "Mine"; });
        added = addStyle(d, Style("S:5", StyleKind::paint, "Added"));
        setVariableValue(d, gap, mode, VariableValue::makeNumber(8));
        removeVariable(d, dropped);
        updateCollection(d, collection, [](VariableCollection& c) { c.name = "Brand"; });
        thread = addComment(d, {10, 10}, d.pages().front(), CommentMessage{});
    });
    b.perform("Contest",
              [&](Document& d) { updateStyle(d, contested, [](Style& s) { s.name = "Theirs"; }); });

    using Read = std::function<std::string(const Document&)>;
    const auto styleName = [](const std::string& id) -> Read {
        return [id](const Document& d) {
            return d.styles.contains(id) ? d.styles.at(id).name : std::string("(none)");
        };
    };
    const auto variableValue = [](const std::string& id) -> Read {
        return [id](const Document& d) {
            const std::optional<double> value = Variables::resolveNumber(d, id, {});
            return d.variables.contains(id) && value ? std::to_string(*value) : std::string("(none)");
        };
    };
    const Read collectionName = [&](const Document& d) {
        const VariableCollection* c = pelto::collection(d, collection);
        return c ? c->name : std::string("(none)");
    };
    const Read threadShown = [&](const Document& d) {
        return d.comments.contains(thread) ? "shown" : "(none)";
    };
    struct Case {
        std::string label;
        Read read;
        std::string afterUndo;
        std::string afterRedo;
    };
    const std::vector<Case> cases = {
        {"untouched style", styleName(kept), "Kept", "Kept"},
        {"renamed style", styleName(renamed), "Old name", "New name"},
        {"removed style", styleName(removed), "Removed", "(none)"},
        {"added style", styleName(added), "(none)", "Added"},
        {"style a peer set since", styleName(contested), "Theirs", "Theirs"},
        {"changed variable", variableValue(gap), std::to_string(4.0), std::to_string(8.0)},
        {"removed variable", variableValue(dropped), std::to_string(2.0), "(none)"},
        {"renamed collection", collectionName, "Theme", "Brand"},
        {"added comment thread", threadShown, "(none)", "shown"},
    };

    a.undo();
    peers.settle();
    for (const Case& c : cases) {
        EXPECT_EQ(c.read(a.document()), c.afterUndo) << "undo: " << c.label;
        EXPECT_EQ(c.read(b.document()), c.afterUndo) << "undo, at the peer: " << c.label;
    }
    a.redo();
    peers.settle();
    for (const Case& c : cases) {
        EXPECT_EQ(c.read(a.document()), c.afterRedo) << "redo: " << c.label;
        EXPECT_EQ(c.read(b.document()), c.afterRedo) << "redo, at the peer: " << c.label;
    }
}

// A step that changed only layers leaves every document table shared when it is undone: an undo
// costs the same however many styles, variables and threads the document holds.
TEST(Collaboration, UndoOfALayerStepLeavesTheDocumentTablesShared) {
    Document shared = test::pageWithFrames(1);
    (void)addStyle(shared, Style("S:1", StyleKind::paint, "Brand"));
    const std::string collection = addCollection(shared, "Theme");
    (void)addVariable(shared, "gap", collection, VariableType::number, VariableValue::makeNumber(4));
    (void)addComment(shared, {10, 10}, shared.pages().front(), CommentMessage{});
    (void)shared.takeChanges();
    Peers peers(shared, 2);
    Editor& a = peers[0];
    const NodeID frame = test::childrenOfFirstPage(a.document()).front();
    a.perform("Move", [&](Document& d) { test::moveBy(d, frame, 40); });
    const Document before = a.document();
    a.undo();
    EXPECT_EQ(a.document().find(frame)->transform.tx, 0);
    EXPECT_TRUE(a.document().styles.sharesStorageWith(before.styles));
    EXPECT_TRUE(a.document().variables.sharesStorageWith(before.variables));
    EXPECT_TRUE(a.document().collections.sharesStorageWith(before.collections));
    EXPECT_TRUE(a.document().comments.sharesStorageWith(before.comments));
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
        return DocumentSync::syncChanges(moved, a.document(), std::vector<NodeID>{frames[0]},
                                         DocumentLevel::excluded);
    };
    peers.sessions[1]->receivePreview(1, previewOf(5));
    EXPECT_EQ(b.document().find(frames[0])->transform.tx, 5);
    const std::int64_t changes = [&] {
        std::int64_t n = 0;
        // Scoped to the count: the connection goes with it.
        const QObject counting;
        QObject::connect(&b, &Editor::documentChanged, &counting, [&n](const DocumentChange&) { ++n; });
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

} // namespace collaborationtest
} // namespace pelto
