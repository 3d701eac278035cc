// A step whose body throws leaves nothing behind: the document, the history, the transaction and the
// live preview are as they were before the body, nothing reaches the peers, and the exception goes on
// to the caller.

#include "PeersFixture.h"

#include "core/document/tree/TreeError.h"

#include <functional>
#include <stdexcept>

namespace pelto {
namespace editorfailedsteptest {

using test::expectSameDocuments;
using test::Peers;

struct Failure : std::runtime_error {
    Failure() : std::runtime_error("the body failed") {}
};

// A page holding a frame at x = 0 and, beside it, a chain of frames as deep as a document allows.
Document deepDocument() {
    Document doc = test::pageWithFrames(1);
    NodeID parent = doc.pages().front();
    for (std::int64_t level = 0; level <= Document::maxDepth; ++level) {
        try {
            parent = doc.create(NodeKind::frame, "Level", parent);
        } catch (const TreeError&) {
            break;
        }
    }
    (void)doc.takeChanges();
    return doc;
}

NodeID deepest(const Document& doc) {
    NodeID id = test::childrenOfFirstPage(doc).back();
    while (!doc.find(id)->children->empty())
        id = doc.find(id)->children->front();
    return id;
}

struct Case {
    std::string label;
    // Runs one editor operation whose body writes the frame and then fails.
    std::function<void(Editor&, NodeID frame)> run;
    bool throwsTreeError = false;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"edit",
         [](Editor& e, NodeID f) {
             e.edit([&](Document& d) {
                 test::moveBy(d, f, 50);
                 throw Failure();
             });
         }},
        {"edit from the baseline",
         [](Editor& e, NodeID f) {
             e.editFromBaseline([&](Document& d) {
                 test::moveBy(d, f, 50);
                 d.create(NodeKind::rectangle, "Made", d.pages().front());
                 throw Failure();
             });
         }},
        {"perform",
         [](Editor& e, NodeID f) {
             e.perform("Move", [&](Document& d) {
                 test::moveBy(d, f, 50);
                 throw Failure();
             });
         }},
        {"update",
         [](Editor& e, NodeID f) {
             e.update("Opacity", std::vector<NodeID>{f}, [](Node& n) {
                 n.opacity = 0.5;
                 throw Failure();
             });
         }},
        {"perform with a move too deep",
         [](Editor& e, NodeID f) {
             e.perform("Move", [&](Document& d) {
                 test::moveBy(d, f, 50);
                 d.move(f, deepest(d), std::nullopt);
             });
         },
         true},
    };
    return table;
}

void runFailing(const Case& c, Editor& e, NodeID frame) {
    if (c.throwsTreeError) {
        EXPECT_THROW(c.run(e, frame), TreeError) << c.label;
    } else {
        EXPECT_THROW(c.run(e, frame), Failure) << c.label;
    }
}

// Before the failing step, a drag may already hold the transaction open: the failure then leaves the
// drag as it stood.
enum class Before { idle, dragging };

TEST(EditorFailedStep, LeavesTheDocumentHistoryAndTransactionAsBefore) {
    for (const Before before : {Before::idle, Before::dragging}) {
        for (const Case& c : cases()) {
            const std::string label = c.label + (before == Before::dragging ? ", during a drag" : "");
            test::EditorSetup e(deepDocument());
            const NodeID frame = test::childrenOfFirstPage(e->document()).front();
            e->perform("Rename", [&](Document& d) { d.mutate(frame, [](Node& n) { n.name = "Kept"; }); });
            if (before == Before::dragging)
                e->editFromBaseline([&](Document& d) { test::moveBy(d, frame, 10); });
            const Document start = e->document();
            const bool editing = e->isEditing();
            runFailing(c, *e, frame);
            expectSameDocuments(e->document(), start, label);
            EXPECT_EQ(e->isEditing(), editing) << label;
            EXPECT_EQ(e->undoStack().size(), 1u) << label;
            EXPECT_TRUE(e->redoStack().empty()) << label;
            if (editing)
                e->commit("Move", false);
            EXPECT_EQ(e->document().find(frame)->transform.tx, editing ? 10 : 0) << label;
            e->undo();
            EXPECT_EQ(e->document().find(frame)->transform.tx, 0) << label;
            EXPECT_EQ(e->document().find(frame)->name, editing ? "Kept" : "Frame 1") << label;
        }
    }
}

TEST(EditorFailedStep, SendsNothingToPeersAndTheNextDragStillStreams) {
    for (const Case& c : cases()) {
        Peers peers(deepDocument(), 2);
        Editor& a = peers[0];
        Editor& b = peers[1];
        const NodeID frame = test::childrenOfFirstPage(a.document()).front();
        std::int64_t sent = 0;
        QObject::connect(&a, &Editor::outgoing, [&sent](const SyncBatch&) { ++sent; });
        runFailing(c, a, frame);
        peers.settle();
        EXPECT_EQ(sent, 0) << c.label;
        EXPECT_EQ(a.document().find(frame)->transform.tx, 0) << c.label;
        expectSameDocuments(a, b, c.label);
        // The failure left no named step raised: the next drag is previewed to the peer.
        a.editFromBaseline([&](Document& d) { test::moveBy(d, frame, 30); });
        EXPECT_TRUE(a.isSendingPreview()) << c.label;
        EXPECT_EQ(b.document().find(frame)->transform.tx, 30) << c.label << ": the peer sees the drag";
        a.commit("Move", false);
        peers.settle();
        expectSameDocuments(a, b, c.label + ", after the drag");
    }
}

// A failure during a drag keeps the drag's own preview and the peers' queued batches in order.
TEST(EditorFailedStep, AFailedStepThatOpenedTheTransactionReshowsPeersPreviewsAndMergesTheirBatches) {
    Peers peers(test::pageWithFrames(2), 2);
    Editor& a = peers[0];
    Editor& b = peers[1];
    const auto frames = test::childrenOfFirstPage(a.document());
    b.editFromBaseline([&](Document& d) { test::moveBy(d, frames[1], 25); });
    ASSERT_EQ(a.document().find(frames[1])->transform.tx, 225) << "a shows b's drag";
    EXPECT_THROW(a.perform("Move",
                           [&](Document& d) {
                               test::moveBy(d, frames[0], 5);
                               throw Failure();
                           }),
                 Failure);
    EXPECT_FALSE(a.isEditing());
    EXPECT_EQ(a.document().find(frames[1])->transform.tx, 225) << "b's drag is shown again";
    b.commit("Move", false);
    peers.settle();
    expectSameDocuments(a, b, "after b's drag");
    EXPECT_EQ(a.document().find(frames[0])->transform.tx, 0);
}

} // namespace editorfailedsteptest
} // namespace pelto
