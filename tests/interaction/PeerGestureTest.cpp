// Two editors of one shared document, each with its interaction, joined by the local hub: one drags
// while the other edits, deletes or undoes. Both end equal and every gesture is one undo step.

#include "InteractionFixture.h"

#include "editor/CollaborationSession.h"
#include "editor/LocalSyncHub.h"

namespace peergesturetest {
using namespace pelto;
using namespace pelto::test;

struct Peers {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    LocalSyncHub hub;
    std::vector<std::unique_ptr<Editor>> editors;
    std::vector<std::unique_ptr<Interaction>> interactions;
    std::vector<std::unique_ptr<CollaborationSession>> sessions;
    std::vector<NodeID> frames;

    Peers() {
        Document shared;
        shared.setClientID(1);
        for (int i = 0; i < 3; ++i)
            frames.push_back(shared.create(NodeKind::rectangle, std::nullopt, shared.pages().front(),
                                           std::nullopt, [i](Node& n) {
                                               n.setX(200.0 * i);
                                               n.size = {100, 100};
                                           }));
        (void)shared.takeChanges();
        for (std::uint32_t client = 1; client <= 2; ++client) {
            Document copy = shared;
            copy.setClientID(client);
            editors.push_back(std::make_unique<Editor>(std::move(copy), clock));
            editors.back()->setSnapToObjects(false);
            interactions.push_back(std::make_unique<Interaction>(*editors.back()));
            sessions.push_back(std::make_unique<CollaborationSession>(*editors.back(), hub.connect(client)));
        }
        for (auto& s : sessions)
            s->start();
    }
    void settle() {
        for (int round = 0; round < 20; ++round) {
            hub.deliver(true);
            clock->advance(1);
        }
    }
    void expectEqual(const std::string& label) {
        const Document& x = editors[0]->document();
        const Document& y = editors[1]->document();
        ASSERT_EQ(x.allNodeIDs(), y.allNodeIDs()) << label;
        for (const NodeID id : x.allNodeIDs())
            EXPECT_TRUE(*x.find(id) == *y.find(id)) << label;
    }
};

TEST(PeerGestureTest, OneDragsWhileTheOtherEditsDeletesOrUndoes) {
    struct Case {
        std::string name;
        std::function<void(Peers&)> peerAction;
        bool draggedSurvives;
    };
    const std::vector<Case> cases{
        {"peer moves another layer",
         [](Peers& p) {
             p.editors[1]->perform("Move",
                                   [&](Document& d) { d.mutate(p.frames[2], [](Node& n) { n.setY(50); }); });
         },
         true},
        {"peer deletes the dragged layer",
         [](Peers& p) { p.editors[1]->perform("Delete", [&](Document& d) { d.remove(p.frames[0]); }); },
         false},
        {"peer undoes its own earlier step", [](Peers& p) { p.editors[1]->undo(); }, true},
    };
    for (const Case& c : cases) {
        Peers p;
        // The peer has one step of its own to undo.
        p.editors[1]->perform("Rename",
                              [&](Document& d) { d.mutate(p.frames[1], [](Node& n) { n.name = "B"; }); });
        p.settle();
        Interaction& mine = *p.interactions[0];
        mine.mouseDown({10, 10}, {}, 1);
        mine.mouseDragged({40, 10}, {});
        c.peerAction(p);
        p.settle();
        mine.mouseDragged({60, 30}, {});
        mine.mouseUp({60, 30}, {});
        p.settle();
        p.expectEqual(c.name);
        EXPECT_EQ(p.editors[0]->undoName(), "Move") << c.name;
        EXPECT_EQ(p.editors[0]->undoStack().size(), 1u) << c.name;
        EXPECT_EQ(p.editors[0]->document().contains(p.frames[0]), c.draggedSurvives) << c.name;
        if (c.draggedSurvives) {
            EXPECT_EQ(p.editors[1]->document().find(p.frames[0])->transform.translation(), (Point{50, 20}))
                << c.name;
        }
        // Undoing the gesture on its editor converges as well.
        p.editors[0]->undo();
        p.settle();
        p.expectEqual(c.name + ", undone");
    }
}

TEST(PeerGestureTest, APeerDeletingThePressedLayerEndsTheGestureCleanly) {
    Peers p;
    Interaction& mine = *p.interactions[0];
    mine.mouseDown({10, 10}, {}, 1);
    p.editors[1]->perform("Delete", [&](Document& d) { d.remove(p.frames[0]); });
    p.settle();
    EXPECT_TRUE(p.editors[0]->selection().empty()); // the deleted layer left the selection
    mine.mouseDragged({40, 10}, {});
    mine.mouseDragged({60, 30}, {});
    mine.mouseUp({60, 30}, {});
    EXPECT_FALSE(p.editors[0]->isEditing());
    EXPECT_TRUE(p.editors[0]->undoStack().empty());
    p.settle();
    p.expectEqual("after the delete");
}

} // namespace peergesturetest
