#include "core/document/sync/DocumentSync.h"

#include "SyncPeers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pelto {
namespace syncreverttest {

using testing::add;
using testing::documentDifference;
using testing::firstPage;
using testing::Peer;
using testing::Step;
using testing::treeProblem;

const std::vector<Paint> red{Paint::solid({1, 0, 0, 1}, 1)};
const std::vector<Paint> blue{Paint::solid({0, 0, 1, 1}, 1)};

// A page with frame F holding rectangle A, shared by this installation (client 7) and a peer (9).
struct Shared {
    Document base;
    NodeID page, frame, a;
    std::optional<Peer> mine, peer;

    Shared() {
        page = firstPage(base);
        frame = add(base, NodeKind::frame, page, "F");
        a = add(base, NodeKind::rectangle, frame, "A");
        (void)base.takeChanges();
        mine.emplace(base, 7);
        peer.emplace(base, 9);
    }

    // Runs the step here and lets the peer see it.
    Step local(const std::function<void(Document&)>& edit) {
        Step s = mine->step(edit);
        if (s.batch)
            peer->receive(*s.batch);
        return s;
    }
    // Runs the step at the peer and lets this installation see it.
    void remote(const std::function<void(Document&)>& edit) {
        const Step s = peer->step(edit);
        if (s.batch)
            mine->receive(*s.batch);
    }
    std::set<NodeID> undo(const Step& s) {
        return DocumentSync::revertOwnStep(mine->doc, s.before, s.after, s.stamps());
    }
};

TEST(SyncRevert, OnlyGroupsStillCarryingTheStepsStampComeBack) {
    Shared s;
    const Step step = s.local([&](Document& d) {
        d.mutate(s.a, [](Node& n) {
            n.fills = red;
            n.size = {50, 60};
        });
    });
    s.remote([&](Document& d) { d.mutate(s.a, [](Node& n) { n.fills = blue; }); });
    EXPECT_EQ(s.undo(step), std::set<NodeID>{s.a});
    const Node& a = *s.mine->doc.find(s.a);
    EXPECT_EQ(*a.fills, blue);
    EXPECT_EQ(a.size, s.base.find(s.a)->size);
}

TEST(SyncRevert, AGroupTouchedByAPeerInAnotherFieldStays) {
    Shared s;
    const Step step = s.local([&](Document& d) { d.mutate(s.a, [](Node& n) { n.fillStyle = "S:1"; }); });
    s.remote([&](Document& d) { d.mutate(s.a, [](Node& n) { n.fills = blue; }); });
    EXPECT_TRUE(s.undo(step).empty());
    EXPECT_EQ(s.mine->doc.find(s.a)->fillStyle, "S:1");
}

TEST(SyncRevert, WithoutRecordedStampsNothingComesBack) {
    Document doc;
    const NodeID a = add(doc, NodeKind::rectangle, firstPage(doc), "A");
    (void)doc.takeChanges();
    doc.mutate(a, [](Node& n) { n.name = "B"; });
    const ChangeLog log = doc.takeChanges();
    const std::map<NodeID, NodeBox::Ptr> after{{a, doc.box(a)}};
    EXPECT_TRUE(DocumentSync::revertOwnStep(doc, log.before, after, {SyncStamp{1, doc.clientID()}}).empty());
    EXPECT_EQ(doc.find(a)->name, "B");
    EXPECT_TRUE(DocumentSync::revertOwnStep(doc, {}, {}, {}).empty());
}

TEST(SyncRevert, ACreationAPeerDeletedStaysGone) {
    Shared s;
    NodeID made;
    const Step step = s.local([&](Document& d) { made = add(d, NodeKind::ellipse, s.frame, "New"); });
    s.remote([&](Document& d) { d.remove(made); });
    const Document before = s.mine->doc;
    EXPECT_TRUE(s.undo(step).empty());
    EXPECT_EQ(documentDifference(before, s.mine->doc), "");
}

TEST(SyncRevert, ADeletedFrameComesBackWithItsChildrenInOrder) {
    Shared s;
    // The second child's id is smaller than the frame's, so ids alone would place it first.
    NodeID frame, first, second;
    s.local([&](Document& d) {
        second = d.newID();
        frame = add(d, NodeKind::frame, s.page, "G");
        first = add(d, NodeKind::rectangle, frame, "First");
        d.insert(Node::make(NodeKind::rectangle, second, "Second"), frame);
    });
    const Step removal = s.local([&](Document& d) { d.remove(frame); });
    std::set<NodeID> back;
    const Step undo = s.mine->step([&](Document& d) {
        back = DocumentSync::revertOwnStep(d, removal.before, removal.after, removal.stamps());
    });
    EXPECT_EQ(back, (std::set<NodeID>{frame, first, second}));
    EXPECT_EQ(s.mine->doc.children(frame), (std::vector<NodeID>{first, second}));
    EXPECT_EQ(treeProblem(s.mine->doc), "");

    // The undo travels as creates, the frame first, and the peer ends equal.
    ASSERT_TRUE(undo.batch);
    ASSERT_FALSE(undo.batch->changes.empty());
    EXPECT_EQ(undo.batch->changes.front().nodeChange()->ref.root, frame);
    s.peer->receive(*undo.batch);
    EXPECT_EQ(documentDifference(s.mine->doc, s.peer->doc), "");
}

TEST(SyncRevert, ALayerWhoseParentAPeerDeletedIsNotRecreated) {
    Shared s;
    const Step removal = s.local([&](Document& d) { d.remove(s.a); });
    s.remote([&](Document& d) { d.remove(s.frame); });
    EXPECT_TRUE(s.undo(removal).empty());
    EXPECT_FALSE(s.mine->doc.contains(s.a));
}

TEST(SyncRevert, AMoveWhoseOldParentHasGoneKeepsThePlaceButRevertsTheRest) {
    Shared s;
    NodeID other;
    s.local([&](Document& d) { other = add(d, NodeKind::frame, s.page, "Other"); });
    const Step move = s.local([&](Document& d) {
        d.move(s.a, other, std::nullopt);
        d.mutate(s.a, [](Node& n) { n.name = "Moved"; });
    });
    s.remote([&](Document& d) { d.remove(s.frame); });
    EXPECT_EQ(s.undo(move), std::set<NodeID>{s.a});
    const Node& a = *s.mine->doc.find(s.a);
    EXPECT_EQ(a.parent, other);
    EXPECT_EQ(a.name, "A");
    EXPECT_EQ(treeProblem(s.mine->doc), "");
}

TEST(SyncRevert, UndoThenRedoAndPeersFollow) {
    Shared s;
    const Step step = s.local([&](Document& d) {
        d.mutate(s.a, [](Node& n) { n.opacity = 0.5; });
        add(d, NodeKind::ellipse, s.frame, "New");
    });
    const Document done = s.mine->doc;
    const Step undo = s.mine->revert(step.before, step.after, step.stamps());
    ASSERT_TRUE(undo.batch);
    s.peer->receive(*undo.batch);
    EXPECT_EQ(documentDifference(s.mine->doc, s.base), "");
    EXPECT_EQ(documentDifference(s.peer->doc, s.base), "");

    const Step redo = s.mine->revert(step.after, step.before, undo.stamps());
    ASSERT_TRUE(redo.batch);
    s.peer->receive(*redo.batch);
    EXPECT_EQ(documentDifference(s.mine->doc, done), "");
    EXPECT_EQ(documentDifference(s.peer->doc, done), "");
}

} // namespace syncreverttest
} // namespace pelto
