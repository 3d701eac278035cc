// The moodboard section in its place in the Design tab: shown with room for a moodboard frame or its
// items, taking no room for other layers, and redrawn through its slot when the selection changes.

#include "ui/inspector/DesignTab.h"
#include "ui/inspector/InspectorPanel.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "moodboards/MoodboardCommands.h"
#include "moodboards/MoodboardSyncer.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/moodboards/MoodboardSection.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace inspectortest {

using namespace pelto;

namespace {

class NoBoards final : public MoodboardFetching {
public:
    void board(const MoodboardLink&, QObject*,
               std::function<void(MoodboardResult<MoodboardBoard>)>) override {}
    void image(const std::string&, const MoodboardLink&, QObject*,
               std::function<void(MoodboardResult<MoodboardBytes>)>) override {}
};

} // namespace

TEST(InspectorMoodboard, TheSectionShowsForAMoodboardAndTakesNoRoomOtherwise) {
    auto clock = std::make_shared<FakeClock>();
    Editor editor{Document(), clock};
    MoodboardSyncer syncer(editor, std::make_shared<NoBoards>());
    const NodeID frame = *MoodboardCommands::insertMoodboard(
        editor, syncer, MoodboardLink(MoodboardService::pinterest, "someone/walls"), Point{0, 0});
    NodeID item;
    NodeID plain;
    editor.perform("Layers", [&](Document& doc) {
        item = doc.create(NodeKind::rectangle, "pin", frame, std::nullopt, [](Node& n) {
            n.moodboardItem = MoodboardItemRef{"1", "", std::nullopt, false};
        });
        plain = doc.create(NodeKind::rectangle, "plain", editor.currentPage(), std::nullopt);
    });
    QWidget window;
    window.setGeometry(0, 0, 800, 900);
    auto* panel = new InspectorPanel(editor, clock, {}, &window);
    panel->setGeometry(560, 0, 240, 900);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    SectionSlot& slot = panel->designTab().slot(DesignSection::moodboard);
    auto* section = dynamic_cast<MoodboardSection*>(slot.content());
    ASSERT_NE(section, nullptr);

    struct Case {
        const char* label;
        NodeID selected;
        bool shown;
    };
    const Case cases[] = {
        {"the frame", frame, true}, {"a plain layer", plain, false}, {"an item", item, true}};
    for (const Case& c : cases) {
        editor.select(std::vector<NodeID>{c.selected});
        clock->advance(0.3);
        // Nested layouts settle one level per pass of posted layout requests.
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::processEvents();
        EXPECT_EQ(section->isVisible(), c.shown) << c.label;
        EXPECT_EQ(slot.height() > 0, c.shown) << c.label;
    }
    EXPECT_EQ(section->titleLabel().text(), QStringLiteral("Pinterest board"));
    EXPECT_EQ(section->statusLabel().text(), QStringLiteral("Loading\u2026")) << "the new board is syncing";
    EXPECT_GT(slot.redraws(), 0);
}

TEST(InspectorMoodboard, AViewOnlyDocumentKeepsSyncAndBlocksTheEditingRows) {
    auto clock = std::make_shared<FakeClock>();
    Editor editor{Document(), clock};
    MoodboardSyncer syncer(editor, std::make_shared<NoBoards>());
    const NodeID frame = *MoodboardCommands::insertMoodboard(
        editor, syncer, MoodboardLink(MoodboardService::arena, "walls"), Point{0, 0});
    syncer.cancel(frame);
    QWidget window;
    window.setGeometry(0, 0, 800, 900);
    auto* panel = new InspectorPanel(editor, clock, {}, &window);
    panel->setGeometry(560, 0, 240, 900);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* section =
        dynamic_cast<MoodboardSection*>(panel->designTab().slot(DesignSection::moodboard).content());
    ASSERT_NE(section, nullptr);
    editor.setCanEdit(false);
    clock->advance(0.3);
    QCoreApplication::processEvents();
    ASSERT_TRUE(section->isVisible());

    const std::size_t steps = editor.undoStack().size();
    SegmentStrip& shape = section->shapeStrip();
    QTest::mouseClick(&shape, Qt::LeftButton, {}, shape.cellRect(1).center().toPoint());
    EXPECT_EQ(editor.undoStack().size(), steps);
    EXPECT_EQ(editor.refusals(), 0) << "the click never reached a command for the editor to refuse";

    QTest::mouseClick(&section->syncButton(), Qt::LeftButton);
    EXPECT_TRUE(syncer.isSyncing(frame)) << "a web board syncs whatever the edit right";
    EXPECT_EQ(editor.refusals(), 0);

    syncer.cancel(frame);
    editor.setCanEdit(true);
    clock->advance(0.3);
    QCoreApplication::processEvents();
    QTest::mouseClick(&shape, Qt::LeftButton, {}, shape.cellRect(1).center().toPoint());
    EXPECT_EQ(editor.undoName(), "Filter moodboard");
}

} // namespace inspectortest
