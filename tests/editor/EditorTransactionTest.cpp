#include "EditorFixture.h"

#include "core/model/TextData.h"

namespace pelto {
namespace editortransactiontest {

using test::EditorSetup;
using test::SignalLog;

TEST(EditorState, NewEditorAddsAPageAndStartsWithAnEmptyLog) {
    EditorSetup e(Document::empty());
    ASSERT_EQ(e->document().pages().size(), 1u);
    EXPECT_EQ(e->document().node(e->document().pages().front())->name, "Page 1");
    EXPECT_EQ(e->currentPage(), e->document().pages().front());
    EXPECT_TRUE(e->document().changes().isEmpty());
}

TEST(EditorState, LoadDropsTheTransactionAndAnnouncesInOrder) {
    EditorSetup e(test::pageWithFrames(1));
    const NodeID frame = test::childrenOfFirstPage(e->document()).front();
    e->edit([&](Document& d) { test::moveBy(d, frame, 5); });
    ASSERT_TRUE(e->isEditing());
    const std::int64_t revision = e->revision();
    SignalLog log(*e);
    e->load(test::pageWithFrames(2), "/tmp/x.pelto");
    EXPECT_FALSE(e->isEditing());
    EXPECT_FALSE(e->canUndo());
    EXPECT_EQ(e->revision(), revision + 1);
    const std::vector<std::string> tail(log.names.end() - 3, log.names.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"documentChanged", "repaintAll", "pageChanged"}));
    ASSERT_EQ(log.changes.size(), 1u);
    EXPECT_TRUE(log.changes.front().ids.empty());
    EXPECT_TRUE(log.changes.front().metaChanged);
}

TEST(EditorState, SelectKeepsFirstOccurrencesOfExistingLayersAndToggleDropsRelatives) {
    Document doc = test::pageWithFrames(1);
    const NodeID frame = test::childrenOfFirstPage(doc).front();
    const NodeID child = doc.create(NodeKind::rectangle, "R", frame);
    (void)doc.takeChanges();
    EditorSetup e(std::move(doc));
    SignalLog log(*e);
    e->select(std::vector<NodeID>{e->currentPage(), frame, NodeID(999), frame});
    e->select(std::vector<NodeID>{frame});
    EXPECT_EQ(e->selection(), std::vector<NodeID>{frame});
    EXPECT_EQ(log.count("overlayChanged"), 1);
    e->toggleSelection(child);
    EXPECT_EQ(e->selection(), std::vector<NodeID>{child});
    e->toggleSelection(child);
    EXPECT_TRUE(e->selection().empty());
}

TEST(EditTransaction, RefusedEditCountsAndChangesNothing) {
    EditorSetup e(test::pageWithFrames(1));
    const NodeID frame = test::childrenOfFirstPage(e->document()).front();
    e->setCanEdit(false);
    SignalLog log(*e);
    for (int i = 0; i < 2; ++i)
        e->editFromBaseline([&](Document& d) { test::moveBy(d, frame, 5); });
    EXPECT_EQ(e->refusals(), 2);
    EXPECT_EQ(log.count("editBlocked"), 2);
    EXPECT_FALSE(e->isEditing());
    EXPECT_EQ(e->document().find(frame)->transform.tx, 0);
}

TEST(EditTransaction, StepThatWritesNothingAnnouncesNothing) {
    EditorSetup e(test::pageWithFrames(1));
    SignalLog log(*e);
    e->edit([](Document&) {});
    EXPECT_EQ(log.count("documentChanged"), 0);
    EXPECT_EQ(log.count("revision"), 0);
}

TEST(EditTransaction, MetadataChangeSticksForTheWholeTransaction) {
    EditorSetup e(test::pageWithFrames(1));
    const NodeID frame = test::childrenOfFirstPage(e->document()).front();
    SignalLog log(*e);
    e->edit([](Document& d) { d.name = "Renamed"; });
    e->edit([&](Document& d) { test::moveBy(d, frame, 1); });
    ASSERT_EQ(log.changes.size(), 2u);
    EXPECT_TRUE(log.changes[0].ids.empty());
    EXPECT_TRUE(log.changes[0].metaChanged);
    EXPECT_TRUE(log.changes[1].metaChanged);
}

TEST(EditTransaction, DragFromBaselineRestoresWhatTheLastStepTouched) {
    EditorSetup e(test::pageWithFrames(2));
    const auto frames = test::childrenOfFirstPage(e->document());
    const NodeID a = frames[0];
    const NodeID b = frames[1];
    SignalLog log(*e);
    e->editFromBaseline([&](Document& d) { test::moveBy(d, a, 50); });
    e->editFromBaseline([&](Document& d) { test::moveBy(d, b, 30); });
    EXPECT_EQ(e->document().find(a)->transform.tx, 0);
    EXPECT_EQ(e->document().find(b)->transform.tx, 230);
    ASSERT_EQ(log.changes.size(), 2u);
    EXPECT_EQ(log.changes[1].ids, (std::set<NodeID>{a, b}));
    // The same step twice applies to the baseline, not on top of itself.
    e->editFromBaseline([&](Document& d) { test::moveBy(d, b, 30); });
    EXPECT_EQ(e->document().find(b)->transform.tx, 230);
}

TEST(EditTransaction, CreationDragKeepsOneIDAndCommitsACreate) {
    EditorSetup e(test::pageWithFrames(0));
    const NodeID page = e->currentPage();
    std::vector<NodeID> made;
    for (double w : {10.0, 20.0, 30.0})
        e->editFromBaseline([&](Document& d) {
            made.push_back(d.create(NodeKind::rectangle, std::nullopt, page, std::nullopt, [w](Node& n) {
                n.size = {w, w};
            }));
        });
    EXPECT_EQ(made[0], made[1]);
    EXPECT_EQ(made[1], made[2]);
    EXPECT_EQ(e->document().children(page), std::vector<NodeID>{made[0]});
    ASSERT_TRUE(e->commit("Rectangle", true));
    const UndoRecord& record = e->undoStack().back();
    ASSERT_TRUE(record.before.contains(made[0]));
    EXPECT_EQ(record.before.at(made[0]), nullptr);
    EXPECT_EQ(record.after.at(made[0])->node.size.width, 30);
}

TEST(EditTransaction, CancelRemovesCreatedLayersAndFallsBackFromARemovedPage) {
    EditorSetup e(test::pageWithFrames(1));
    const NodeID first = e->currentPage();
    NodeID made;
    e->edit([&](Document& d) { made = d.addPage("New"); });
    e->setCurrentPage(made);
    e->cancel();
    EXPECT_FALSE(e->document().contains(made));
    EXPECT_EQ(e->currentPage(), first);
    EXPECT_TRUE(e->document().contains(e->currentPage()));
}

// A text layer whose measured width grows on every measurement never settles: each pass's layout
// writes it again, so the pass is cut after six rounds.
TEST(SettlePass, DerivationsThatNeverRestStopAfterSixPasses) {
    Document doc = test::pageWithFrames(0);
    const NodeID page = doc.pages().front();
    const NodeID row = doc.create(NodeKind::frame, "Row", page, std::nullopt, [](Node& n) {
        n.layout.mode = LayoutMode::horizontal;
        n.sizingH = SizingMode::hug;
        n.size = {10, 10};
    });
    const NodeID text = doc.create(NodeKind::text, "T", row, std::nullopt, [](Node& n) {
        TextData t;
        t.characters = u"grow";
        n.text = Cow<TextData>(std::move(t));
    });
    (void)doc.takeChanges();
    EditorSetup e(std::move(doc));
    auto calls = std::make_shared<int>(0);
    e->setLayoutContext({[calls](const TextData&, std::optional<double>) {
        ++*calls;
        return TextMetrics{{10.0 + *calls, 10}, 8};
    }});
    int passesSeen = 0;
    e->edit([&](Document& d) { d.mutate(text, [](Node& n) { n.opacity = 0.5; }); });
    passesSeen = *calls;
    // The text is measured once per pass: six passes, and no seventh.
    EXPECT_EQ(passesSeen, 6);
    EXPECT_FALSE(e->document().changes().isEmpty()) << "the sixth pass's writes wait for the next take";
    const int before = *calls;
    e->edit([](Document&) {});
    EXPECT_GT(*calls, before) << "the next step settles what the sixth pass left in the log";
}

struct CoalesceCase {
    const char* label;
    std::vector<std::pair<std::string, double>> commits; // name, seconds after the previous commit
    bool coalesce;
    std::size_t records;
};

TEST(Commit, CoalescingTable) {
    const std::vector<CoalesceCase> cases{
        {"0.5 s apart merge", {{"Move", 0}, {"Move", 0.5}}, true, 1},
        {"the window restarts at every merge", {{"Move", 0}, {"Move", 0.5}, {"Move", 0.9}}, true, 1},
        {"1.0 s pushes", {{"Move", 0}, {"Move", 0.5}, {"Move", 1.0}}, true, 2},
        {"different names never merge", {{"Move", 0}, {"Resize", 0.1}}, true, 2},
        {"without coalesce", {{"Move", 0}, {"Move", 0.1}}, false, 2},
    };
    for (const CoalesceCase& c : cases) {
        EditorSetup e(test::pageWithFrames(1));
        const NodeID frame = test::childrenOfFirstPage(e->document()).front();
        for (const auto& [name, delay] : c.commits) {
            e.clock->advance(delay);
            e->edit([&](Document& d) { test::moveBy(d, frame, 10); });
            e->commit(name, c.coalesce);
        }
        EXPECT_EQ(e->undoStack().size(), c.records) << c.label;
        const UndoRecord& first = e->undoStack().front();
        EXPECT_EQ(first.before.at(frame)->node.transform.tx, 0) << c.label << ": the oldest version stays";
        EXPECT_EQ(e->undoStack().back().date, e.clock->now()) << c.label;
    }
}

TEST(Commit, MergeWithARedoStackPushesAndJoiningMergesAcrossNames) {
    EditorSetup e(test::pageWithFrames(1));
    const NodeID frame = test::childrenOfFirstPage(e->document()).front();
    const auto step = [&](const std::string& name, bool coalesce,
                          std::optional<std::int64_t> joining = std::nullopt) {
        e->edit([&](Document& d) { test::moveBy(d, frame, 10); });
        return e->commit(name, coalesce, joining);
    };
    step("Move", false);
    step("Move", false);
    e->undo();
    step("Move", true);
    EXPECT_EQ(e->undoStack().size(), 2u);
    EXPECT_TRUE(e->redoStack().empty());
    const std::optional<std::int64_t> serial = e->lastUndoStep();
    EXPECT_EQ(step("Typing", false, serial), serial);
    EXPECT_EQ(e->undoStack().size(), 2u);
    EXPECT_EQ(e->undoStack().back().name, "Move");
}

TEST(Commit, TheFiveHundredAndFirstRecordDropsTheOldest) {
    EditorSetup e(test::pageWithFrames(1));
    const NodeID frame = test::childrenOfFirstPage(e->document()).front();
    for (int i = 0; i < 501; ++i)
        e->perform("Move", [&](Document& d) { test::moveBy(d, frame, 1); });
    EXPECT_EQ(e->undoStack().size(), 500u);
    EXPECT_EQ(e->undoStack().front().serial, 2);
    EXPECT_EQ(e->undoStack().back().serial, 501);
}

TEST(Commit, NothingChangedRecordsNothing) {
    EditorSetup e(test::pageWithFrames(1));
    const NodeID frame = test::childrenOfFirstPage(e->document()).front();
    e->edit([&](Document& d) { test::moveBy(d, frame, 10); });
    e->edit([&](Document& d) { test::moveBy(d, frame, -10); });
    EXPECT_FALSE(e->commit("Move", false));
    EXPECT_TRUE(e->undoStack().empty());
    EXPECT_FALSE(e->hasUnsavedChanges());
}

TEST(Commit, UntrackedCommitKeepsStacksAndRaisesRevision) {
    EditorSetup e(test::pageWithFrames(1));
    const NodeID frame = test::childrenOfFirstPage(e->document()).front();
    e->perform("Move", [&](Document& d) { test::moveBy(d, frame, 10); });
    const std::int64_t revision = e->revision();
    EXPECT_FALSE(e->performAutomatic("Sync moodboard", std::nullopt, [&](Document& d) {
        d.mutate(frame, [](Node& n) { n.opacity = 0.25; });
    }));
    EXPECT_EQ(e->undoStack().size(), 1u);
    EXPECT_GT(e->revision(), revision);
    e->undo();
    EXPECT_EQ(e->document().find(frame)->transform.tx, 0);
    EXPECT_EQ(e->document().find(frame)->opacity, 0.25);
}

TEST(Commit, PublishThrottleRaisesOnceAfterTheInterval) {
    EditorSetup e(test::pageWithFrames(1));
    const NodeID frame = test::childrenOfFirstPage(e->document()).front();
    e->edit([&](Document& d) { test::moveBy(d, frame, 1); });
    const std::int64_t afterFirst = e->revision();
    for (int i = 0; i < 3; ++i) {
        e.clock->advance(0.01);
        e->edit([&](Document& d) { test::moveBy(d, frame, 1); });
    }
    EXPECT_EQ(e->revision(), afterFirst);
    e.clock->advance(0.05);
    EXPECT_EQ(e->revision(), afterFirst + 1);
}

TEST(Undo, RestoresDocumentSelectionAndPageExactly) {
    EditorSetup e(test::pageWithFrames(2));
    const auto frames = test::childrenOfFirstPage(e->document());
    const Document start = e->document();
    e->select(std::vector<NodeID>{frames[0]});
    NodeID page2;
    e->perform("Add page", [&](Document& d) { page2 = d.addPage("Two"); });
    e->setCurrentPage(page2);
    e->perform("Delete", [&](Document& d) { d.remove(frames[0]); });
    e->perform("Move", [&](Document& d) { test::moveBy(d, frames[1], 7); });
    const Document end = e->document();
    for (int i = 0; i < 3; ++i)
        e->undo();
    EXPECT_EQ(e->document().nodes().keys(), start.nodes().keys());
    for (NodeID id : start.allNodeIDs())
        EXPECT_EQ(e->document().box(id), start.box(id)) << "the very boxes come back";
    EXPECT_EQ(e->document().pages(), start.pages());
    EXPECT_EQ(e->currentPage(), start.pages().front());
    EXPECT_EQ(e->selection(), std::vector<NodeID>{frames[0]});
    for (int i = 0; i < 3; ++i)
        e->redo();
    for (NodeID id : end.allNodeIDs())
        EXPECT_EQ(e->document().box(id), end.box(id));
    EXPECT_EQ(e->document().pages(), end.pages());
    EXPECT_FALSE(e->canRedo());
}

TEST(Undo, WhileEditingCancelsAndRedoWaits) {
    EditorSetup e(test::pageWithFrames(1));
    const NodeID frame = test::childrenOfFirstPage(e->document()).front();
    e->perform("Move", [&](Document& d) { test::moveBy(d, frame, 10); });
    e->editFromBaseline([&](Document& d) { test::moveBy(d, frame, 10); });
    e->undo();
    EXPECT_FALSE(e->isEditing());
    EXPECT_EQ(e->document().find(frame)->transform.tx, 10);
    EXPECT_EQ(e->undoStack().size(), 1u);
    e->undo();
    EXPECT_EQ(e->document().find(frame)->transform.tx, 0);
    e->edit([&](Document& d) { test::moveBy(d, frame, 3); });
    SignalLog log(*e);
    e->redo();
    EXPECT_TRUE(e->isEditing());
    EXPECT_EQ(log.count("editBlocked"), 0);
}

TEST(Undo, KeepsImagesAndRefusesWhileViewOnly) {
    EditorSetup e(test::pageWithFrames(1));
    e->perform("Image", [](Document& d) { d.addImage(std::vector<std::uint8_t>{1, 2, 3}); });
    ASSERT_EQ(e->document().images().size(), 1u);
    e->setCanEdit(false);
    SignalLog log(*e);
    e->undo();
    EXPECT_EQ(log.count("editBlocked"), 1);
    EXPECT_TRUE(e->canUndo());
    e->setCanEdit(true);
    e->undo();
    EXPECT_EQ(e->document().images().size(), 1u);
}

TEST(Briefing, OpenMakesOneStepAndLiveEditsRaiseTheVersionOnce) {
    EditorSetup e(test::pageWithFrames(1));
    e->openBriefing();
    ASSERT_TRUE(e->briefingPage());
    EXPECT_EQ(e->document().pages().front(), *e->briefingPage());
    EXPECT_EQ(e->currentPage(), *e->briefingPage());
    EXPECT_EQ(e->undoName(), "Add briefing page");
    const std::int64_t version = (*e->document().find(*e->briefingPage())->briefing)->version;
    for (int i = 0; i < 3; ++i)
        e->editBriefing("Goal", true, [i](Briefing& b) { b.goal = "g" + std::to_string(i); });
    e->editBriefing("Goal", false, [](Briefing& b) { b.goal = "final"; });
    EXPECT_EQ((*e->document().find(*e->briefingPage())->briefing)->version, version + 1);
    EXPECT_EQ(e->undoStack().size(), 2u);
}

} // namespace editortransactiontest
} // namespace pelto
