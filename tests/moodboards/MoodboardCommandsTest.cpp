// The moodboard commands on a real editor with the fake clock and a fetcher that has no boards: the
// undo steps they record and what they leave in the document.

#include "moodboards/MoodboardCommands.h"
#include "core/document/tree/Document.h"
#include "core/model/Node.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "moodboards/MoodboardSyncer.h"

#include <gtest/gtest.h>

#include <QObject>

#include <functional>
#include <memory>

namespace moodboardstest {
using namespace pelto;

namespace {

// Every board is missing; answers are never delivered, so a started sync stays running.
class SilentFetcher final : public MoodboardFetching {
public:
    void board(const MoodboardLink&, QObject*,
               std::function<void(MoodboardResult<MoodboardBoard>)>) override {}
    void image(const std::string&, const MoodboardLink&, QObject*,
               std::function<void(MoodboardResult<MoodboardBytes>)>) override {}
};

struct CommandFixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Editor editor{Document(), clock};
    MoodboardSyncer syncer{editor, std::make_shared<SilentFetcher>()};

    /// A moodboard filtered by "r" with items "red" (shown), "blue" (hidden by the filter) and "mine"
    /// (hidden by hand).
    NodeID board() {
        const std::optional<NodeID> frame = MoodboardCommands::insertMoodboard(
            editor, syncer, MoodboardLink(MoodboardService::arena, "b"), Point{0, 0});
        syncer.cancel(*frame);
        editor.perform("Items", [&](Document& doc) {
            doc.mutate(*frame, [](Node& n) { n.moodboard->write().filter.text = "r"; });
            for (const char* name : {"red", "blue", "mine"}) {
                doc.create(NodeKind::rectangle, name, *frame, std::nullopt, [&](Node& n) {
                    n.size = Size{10, 10};
                    n.moodboardItem = MoodboardItemRef{name, "", std::nullopt, std::string(name) == "blue"};
                    n.visible = std::string(name) == "red";
                });
            }
        });
        return *frame;
    }

    [[nodiscard]] std::map<std::string, bool> visibility(NodeID frame) const {
        std::map<std::string, bool> out;
        for (const NodeID child : *editor.document().node(frame)->children) {
            const Node node = *editor.document().node(child);
            out[node.name] = node.visible;
        }
        return out;
    }
};

} // namespace

TEST(MoodboardCommandsTest, InsertMakesASelectedFrameInTheMiddleOfTheViewAndSyncsIt) {
    CommandFixture f;
    const std::optional<NodeID> frame = MoodboardCommands::insertMoodboard(
        f.editor, f.syncer, MoodboardLink(MoodboardService::pinterest, "u/b"));
    ASSERT_TRUE(frame);
    const Node node = *f.editor.document().node(*frame);
    EXPECT_EQ(node.name, "Pinterest board");
    EXPECT_EQ(node.size, (Size{1600, 304}));
    // The default view is 1200 × 800 at zoom 1 from the origin: centred on (600, 400).
    EXPECT_EQ(node.transform.translation(), (Point{-200, 248}));
    EXPECT_EQ(node.corners, CornerRadii::all(8));
    EXPECT_EQ(node.layout.mode, LayoutMode::horizontal);
    EXPECT_TRUE(node.layout.wrap);
    EXPECT_EQ((*node.moodboard)->lookVersion, 1);
    EXPECT_EQ(f.editor.selection(), (std::vector<NodeID>{*frame}));
    EXPECT_EQ(f.editor.undoName(), "Add moodboard");
    EXPECT_TRUE(f.syncer.isSyncing(*frame));

    // A board link pasted into a view-only document: refused, and the refusal tells the person.
    f.editor.setCanEdit(false);
    int blocked = 0;
    QObject::connect(&f.editor, &Editor::editBlocked, [&blocked] { ++blocked; });
    const std::int64_t refusals = f.editor.refusals();
    EXPECT_EQ(
        MoodboardCommands::insertMoodboard(f.editor, f.syncer, MoodboardLink(MoodboardService::arena, "x")),
        std::nullopt);
    EXPECT_EQ(f.editor.refusals(), refusals + 1);
    EXPECT_EQ(blocked, 1);
}

TEST(MoodboardCommandsTest, EachCommandIsOneNamedStep) {
    struct Case {
        const char* name;
        std::function<void(CommandFixture&, NodeID)> command;
        std::optional<std::string> step; ///< none: nothing recorded
    };
    MoodboardFilter portrait;
    portrait.shape = MoodboardShape::portrait;
    MoodboardFilter byR;
    byR.text = "r";
    const Case cases[] = {
        {"filter",
         [&](CommandFixture& f, NodeID b) {
             MoodboardCommands::setMoodboardFilter(f.editor, f.syncer, b, portrait);
         },
         "Filter moodboard"},
        {"the filter it has",
         [&](CommandFixture& f, NodeID b) {
             MoodboardCommands::setMoodboardFilter(f.editor, f.syncer, b, byR);
         },
         std::nullopt},
        {"clear the filter",
         [](CommandFixture& f, NodeID b) {
             MoodboardCommands::setMoodboardFilter(f.editor, f.syncer, b, {});
         },
         "Clear moodboard filter"},
        {"order by colour",
         [](CommandFixture& f, NodeID b) {
             MoodboardCommands::setMoodboardOrder(f.editor, b, MoodboardOrder::color);
         },
         "Sort moodboard by color"},
        {"the order it has",
         [](CommandFixture& f, NodeID b) {
             MoodboardCommands::setMoodboardOrder(f.editor, b, MoodboardOrder::board);
         },
         std::nullopt},
        {"relink to an album",
         [](CommandFixture& f, NodeID b) {
             MoodboardCommands::relinkMoodboard(f.editor, f.syncer, b,
                                                MoodboardLink::photos("Trips", std::nullopt));
         },
         "Change moodboard album"},
        {"relink to a folder",
         [](CommandFixture& f, NodeID b) {
             MoodboardCommands::relinkMoodboard(f.editor, f.syncer, b,
                                                MoodboardLink::folder("/tmp", std::nullopt));
         },
         "Change moodboard folder"},
        {"stop syncing",
         [](CommandFixture& f, NodeID b) { MoodboardCommands::stopSyncing(f.editor, f.syncer, {b}); },
         "Stop syncing moodboard"},
        {"a layer that is no moodboard",
         [](CommandFixture& f, NodeID) {
             MoodboardCommands::stopSyncing(f.editor, f.syncer, {f.editor.currentPage()});
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        CommandFixture f;
        const NodeID frame = f.board();
        const std::size_t before = f.editor.undoStack().size();
        c.command(f, frame);
        EXPECT_EQ(f.editor.undoStack().size(), before + (c.step ? 1 : 0)) << c.name;
        if (c.step) {
            EXPECT_EQ(f.editor.undoName(), c.step) << c.name;
        }
    }
}

TEST(MoodboardCommandsTest, StopSyncingShowsFilteredItemsAndUndoBringsTheBoardBack) {
    CommandFixture f;
    const NodeID frame = f.board();
    MoodboardCommands::stopSyncing(f.editor, f.syncer, {frame});
    EXPECT_FALSE(f.editor.document().node(frame)->moodboard);
    EXPECT_EQ(f.visibility(frame),
              (std::map<std::string, bool>{{"blue", true}, {"mine", false}, {"red", true}}));
    for (const NodeID child : *f.editor.document().node(frame)->children)
        EXPECT_FALSE(f.editor.document().node(child)->moodboardItem);
    f.editor.undo();
    EXPECT_TRUE(f.editor.document().node(frame)->moodboard);
    EXPECT_EQ(f.visibility(frame),
              (std::map<std::string, bool>{{"blue", false}, {"mine", false}, {"red", true}}));
}

TEST(MoodboardCommandsTest, TheLiveSearchIsOneStepWhenFinishedAndNoneWhenCancelled) {
    CommandFixture f;
    const NodeID frame = f.board();
    const std::size_t before = f.editor.undoStack().size();
    for (const char* text : {"b", "bl", "blu"})
        MoodboardCommands::searchMoodboard(f.editor, f.syncer, frame, text);
    EXPECT_TRUE(f.syncer.searching());
    EXPECT_EQ(f.editor.undoStack().size(), before);
    EXPECT_EQ(f.visibility(frame),
              (std::map<std::string, bool>{{"blue", true}, {"mine", false}, {"red", false}}));
    MoodboardCommands::finishMoodboardSearch(f.editor, f.syncer);
    EXPECT_EQ(f.editor.undoStack().size(), before + 1);
    EXPECT_EQ(f.editor.undoName(), "Search moodboard");
    EXPECT_EQ((*f.editor.document().node(frame)->moodboard)->filter.text, "blu");
    f.editor.undo();
    EXPECT_EQ((*f.editor.document().node(frame)->moodboard)->filter.text, "r");
    EXPECT_EQ(f.visibility(frame),
              (std::map<std::string, bool>{{"blue", false}, {"mine", false}, {"red", true}}));

    // Cancelled: nothing recorded, the text back at once.
    MoodboardCommands::searchMoodboard(f.editor, f.syncer, frame, "x");
    MoodboardCommands::cancelMoodboardSearch(f.editor, f.syncer);
    EXPECT_FALSE(f.syncer.searching());
    EXPECT_EQ((*f.editor.document().node(frame)->moodboard)->filter.text, "r");
    EXPECT_EQ(f.editor.undoStack().size(), before);

    // A filter set during a search records the search first.
    MoodboardFilter portrait;
    portrait.shape = MoodboardShape::portrait;
    MoodboardCommands::searchMoodboard(f.editor, f.syncer, frame, "b");
    MoodboardCommands::setMoodboardFilter(f.editor, f.syncer, frame, portrait);
    ASSERT_EQ(f.editor.undoStack().size(), before + 2);
    EXPECT_EQ(f.editor.undoStack()[before].name, "Search moodboard");
    EXPECT_EQ(f.editor.undoName(), "Filter moodboard");
}

} // namespace moodboardstest
