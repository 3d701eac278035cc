// The editor's published properties, its calls into the canvas interaction and the moodboard syncer,
// and edits made from inside its announcements.

#include "EditorFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace pelto {
namespace editorhookstest {

using test::EditorSetup;
using test::SignalLog;

// Records what the editor asks of the interaction; answers as the test sets it.
struct FakeInteraction final : EditorInteraction {
    std::vector<std::string> calls;
    bool dragging = false;
    bool textEditing = false;
    void toolChanged(Tool from) override {
        calls.push_back("toolChanged " + std::string(ToolInfo::rawValue(from)));
    }
    void endTextEditing(bool commit) override {
        calls.push_back(commit ? "endTextEditing commit" : "endTextEditing");
    }
    void endVectorEditing() override { calls.push_back("endVectorEditing"); }
    bool isDragging() const override { return dragging; }
    bool isTextEditing() const override { return textEditing; }
    bool deleteSelectedVertices() override { return false; }
    std::optional<TextSelection> textSelection() const override { return std::nullopt; }
    void applyTextStyle(const std::string& name, bool, const std::function<void(TextStyle&)>&) override {
        calls.push_back("applyTextStyle " + name);
    }
};

struct FakeMoodboards final : EditorMoodboards {
    bool busy = false;
    std::function<void(const std::vector<NodeID>&)> onStep;
    bool searching() const override { return busy; }
    void stepApplied(const std::vector<NodeID>& ids) override {
        if (onStep)
            onStep(ids);
    }
};

TEST(EditorPublished, EachPropertyAnnouncesAChangeOnceAndAnEqualAssignmentNotAtAll) {
    const NodeID frame = test::childrenOfFirstPage(test::pageWithFrames(1)).front();
    struct Case {
        std::string label;
        std::function<void(Editor&)> set; // assigns a value that differs from the initial one
        std::function<QMetaObject::Connection(Editor&, int&)> watch; // counts the property's signal
        std::string subject; // the subject every assignment sends, if any
    };
    const auto count = [](auto signal) {
        return [signal](Editor& e, int& n) { return QObject::connect(&e, signal, [&n](auto&&...) { ++n; }); };
    };
    const std::vector<Case> cases = {
        {"openComment", [](Editor& e) { e.setOpenComment("thread"); }, count(&Editor::openCommentPublished),
         ""},
        {"commentDraft",
         [](Editor& e) {
             e.setCommentDraft(Point{1, 2});
         },
         count(&Editor::commentDraftPublished), ""},
        {"showResolvedComments", [](Editor& e) { e.setShowResolvedComments(true); },
         count(&Editor::showResolvedCommentsPublished), ""},
        {"showRulers", [](Editor& e) { e.setShowRulers(true); }, count(&Editor::showRulersPublished),
         "overlayChanged"},
        {"showPixelGrid", [](Editor& e) { e.setShowPixelGrid(false); },
         count(&Editor::showPixelGridPublished), "overlayChanged"},
        {"prototypeMode", [](Editor& e) { e.setPrototypeMode(true); }, count(&Editor::prototypeModePublished),
         "overlayChanged"},
        {"showLayoutGrids", [](Editor& e) { e.setShowLayoutGrids(false); },
         count(&Editor::showLayoutGridsPublished), "repaintAll"},
        {"outlineMode", [](Editor& e) { e.setOutlineMode(true); }, count(&Editor::outlineModePublished),
         "repaintAll"},
        {"snapToPixelGrid", [](Editor& e) { e.setSnapToPixelGrid(false); },
         count(&Editor::snapToPixelGridPublished), ""},
        {"snapToObjects", [](Editor& e) { e.setSnapToObjects(false); },
         count(&Editor::snapToObjectsPublished), ""},
        {"showUI", [](Editor& e) { e.setShowUI(false); }, count(&Editor::showUIPublished), ""},
        {"vectorEditNode", [&](Editor& e) { e.setVectorEditNode(frame); },
         count(&Editor::vectorEditNodePublished), ""},
        {"vectorTool", [](Editor& e) { e.setVectorTool(VectorTool::lasso); },
         count(&Editor::vectorToolPublished), "overlayChanged"},
        {"tool", [](Editor& e) { e.setTool(Tool::rectangle); }, count(&Editor::toolPublished), ""},
        {"hovered", [&](Editor& e) { e.setHovered(frame); }, count(&Editor::hoveredPublished), ""},
    };
    for (const Case& c : cases) {
        EditorSetup e(test::pageWithFrames(1));
        int published = 0;
        c.watch(*e, published);
        SignalLog log(*e);
        c.set(*e);
        c.set(*e);
        EXPECT_EQ(published, 1) << c.label;
        if (!c.subject.empty()) {
            EXPECT_EQ(log.count(c.subject), 2) << c.label << ": the subject goes out on every assignment";
        }
    }
    EXPECT_EQ(VectorToolInfo::fromRawValue("variableWidth"), VectorTool::variableWidth);
    EXPECT_FALSE(VectorToolInfo::fromRawValue("Lasso"));
}

TEST(EditorHooks, TheEditorTellsItsInteraction) {
    EditorSetup e(test::pageWithFrames(1));
    FakeInteraction interaction;
    e->setInteraction(&interaction);
    const NodeID frame = test::childrenOfFirstPage(e->document()).front();

    e->setTool(Tool::pen);
    e->setTool(Tool::pen);
    EXPECT_EQ(interaction.calls, std::vector<std::string>{"toolChanged move"}) << "only a change is told";

    interaction.calls.clear();
    e->perform("Move", [&](Document& d) { test::moveBy(d, frame, 10); });
    e->undo();
    EXPECT_EQ(interaction.calls, std::vector<std::string>{"endTextEditing commit"})
        << "an undo ends text editing first";

    interaction.calls.clear();
    e->setVectorEditNode(frame);
    e->setCanEdit(false);
    EXPECT_EQ(interaction.calls,
              (std::vector<std::string>{"endTextEditing commit", "endVectorEditing", "toolChanged pen"}));
    EXPECT_FALSE(e->vectorEditNode());
    EXPECT_EQ(e->tool(), Tool::move);
    e->setInteraction(nullptr);
}

TEST(EditorHooks, AStrayTransactionHeldByAGestureOrASearchStaysOpen) {
    EditorSetup e(test::pageWithFrames(1));
    FakeInteraction interaction;
    FakeMoodboards moodboards;
    QObject field;
    e->setInteraction(&interaction);
    e->setMoodboards(&moodboards);
    const NodeID frame = test::childrenOfFirstPage(e->document()).front();
    e->edit([&](Document& d) { test::moveBy(d, frame, 10); });
    struct Case {
        std::string label;
        bool dragging, textEditing, searching, typing;
        bool closes;
    };
    const std::vector<Case> cases = {
        {"a drag", true, false, false, false, false},
        {"a text edit", false, true, false, false, false},
        {"a moodboard search", false, false, true, false, false},
        {"a panel field writing as the person types", false, false, false, true, false},
        {"nothing", false, false, false, false, true},
    };
    for (const Case& c : cases) {
        interaction.dragging = c.dragging;
        interaction.textEditing = c.textEditing;
        moodboards.busy = c.searching;
        e->setLiveField(c.typing ? &field : nullptr);
        EXPECT_EQ(e->closeStrayTransaction(), c.closes) << c.label;
        EXPECT_EQ(e->isEditing(), !c.closes) << c.label;
    }
    EXPECT_EQ(e->undoName(), "Edit");

    // A field that goes without ending its hold holds nothing.
    e->edit([&](Document& d) { test::moveBy(d, frame, 10); });
    auto* gone = new QObject;
    e->setLiveField(gone);
    delete gone;
    EXPECT_TRUE(e->closeStrayTransaction());
    e->setInteraction(nullptr);
    e->setMoodboards(nullptr);
}

// A slot may commit while an undo or redo is announced: the history it meets is settled, so its
// commit empties the redo stack as any commit does and leaves no stale redo record.
TEST(EditorHooks, ACommitFromASlotOfAnUndoOrRedoLandsOnASettledHistory) {
    struct Case {
        std::string label;
        bool redo;
    };
    for (const Case& c : {Case{"undo", false}, Case{"redo", true}}) {
        EditorSetup e(test::pageWithFrames(1));
        const NodeID frame = test::childrenOfFirstPage(e->document()).front();
        e->perform("Move", [&](Document& d) { test::moveBy(d, frame, 10); });
        if (c.redo)
            e->undo();
        bool armed = true;
        QObject::connect(e.editor.get(), &Editor::documentChanged, [&](const DocumentChange&) {
            if (!std::exchange(armed, false))
                return;
            e->perform("Rename", [&](Document& d) { d.mutate(frame, [](Node& n) { n.name = "Renamed"; }); });
        });
        c.redo ? e->redo() : e->undo();
        EXPECT_FALSE(armed) << c.label;
        EXPECT_TRUE(e->redoStack().empty()) << c.label;
        EXPECT_FALSE(e->canRedo()) << c.label;
        EXPECT_EQ(e->undoName(), "Rename") << c.label;
        EXPECT_EQ(e->document().find(frame)->name, "Renamed") << c.label;
    }
}

// The moodboard step runs after the undo flags are refreshed, with the ids the step put back, and may
// fold a change into the history.
TEST(EditorHooks, TheMoodboardStepFollowsUndoAndRedoWithTheirLayers) {
    EditorSetup e(test::pageWithFrames(2));
    const auto frames = test::childrenOfFirstPage(e->document());
    FakeMoodboards moodboards;
    e->setMoodboards(&moodboards);
    std::vector<std::vector<NodeID>> seen;
    moodboards.onStep = [&](const std::vector<NodeID>& ids) {
        seen.push_back(ids);
        EXPECT_EQ(e->canRedo(), !e->redoStack().empty()) << "the flags are settled";
        (void)e->performAutomatic("Apply moodboard filter", std::nullopt, [&](Document& d) {
            d.mutate(frames[1], [](Node& n) { n.opacity = 0.5; });
        });
    };
    e->perform("Move", [&](Document& d) { test::moveBy(d, frames[0], 10); });
    e->undo();
    e->redo();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::vector<NodeID>{frames[0]});
    EXPECT_EQ(seen[1], std::vector<NodeID>{frames[0]});
    EXPECT_EQ(e->undoStack().size(), 1u) << "the folded change is no step of its own";
    EXPECT_EQ(e->document().find(frames[0])->transform.tx, 10);
    EXPECT_EQ(e->document().find(frames[1])->opacity, 0.5);
    e->setMoodboards(nullptr);
}

} // namespace editorhookstest
} // namespace pelto
