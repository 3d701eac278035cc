// The layout guide section on a real editor: adding to frames only, summaries, the count rule, the
// overlay one at a time, no reorder handles.

#include "ui/inspector/GridsSection.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/SettingsRowField.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/InspectorPanel.h"
#include "ui/inspector/StackRows.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace gridssectiontest {

using namespace pelto;

TEST(GridEdits, SummariesAndCounts) {
    LayoutGrid g;
    EXPECT_EQ(GridEdits::summary(g), QStringLiteral("Grid 10px"));
    g.pattern = LayoutGridPattern::columns;
    EXPECT_EQ(GridEdits::summary(g), QStringLiteral("5 columns"));
    g.pattern = LayoutGridPattern::rows;
    g.count = 3;
    EXPECT_EQ(GridEdits::summary(g), QStringLiteral("3 rows"));
    const std::pair<double, std::int64_t> counts[] = {{0, 1}, {1, 1}, {1.6, 2}, {2.6, 3}, {500, 500}};
    for (const auto& [typed, stored] : counts) {
        EXPECT_EQ(GridEdits::count(typed), stored) << typed;
    }
}

TEST(GridsSection, AddToFramesAndOneOverlayAtATime) {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Editor editor{Document(), clock};
    QWidget window;
    // Tall enough for every section above this one: clicks land on what is on screen.
    window.setGeometry(0, 0, 800, 2400);
    auto* panel = new InspectorPanel(editor, clock, {}, &window);
    panel->setGeometry(560, 0, 240, 2400);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto settle = [&] {
        for (int i = 0; i < 4; ++i) {
            clock->advance(0.3);
            QApplication::processEvents();
        }
    };
    NodeID frame;
    NodeID rect;
    editor.perform("Add", [&](Document& d) {
        frame = d.create(NodeKind::frame, std::nullopt, editor.currentPage());
        rect = d.create(NodeKind::rectangle, std::nullopt, editor.currentPage());
    });
    editor.select(std::vector<NodeID>{frame, rect});
    settle();
    auto& grids = *static_cast<GridsSection*>(panel->designTab().slot(DesignSection::grids).content());
    if (!grids.isVisible()) {
        editor.select(frame);
        settle();
    }
    ASSERT_TRUE(grids.section().isAddMode());
    QTest::mouseClick(&grids.section().header(), Qt::LeftButton);
    settle();
    EXPECT_EQ(editor.undoName(), std::optional<std::string>("Add layout guide"));
    EXPECT_EQ(editor.document().find(frame)->layoutGrids->size(), 1u);
    EXPECT_TRUE(editor.document().find(rect)->layoutGrids->empty()) << "only frame-like layers take guides";
    QTest::mouseClick(grids.section().addButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(grids.rows()->count(), 2u);
    EXPECT_EQ(grids.rows()->row(1).handle(), nullptr) << "guides are not reordered";
    QTest::mouseClick(&grids.settingsRow(0), Qt::LeftButton);
    settle();
    EXPECT_EQ(grids.open(), std::optional<std::size_t>(0));
    ASSERT_NE(grids.settings(), nullptr);
    EXPECT_LE(grids.settings()->mapToGlobal(QPoint(grids.settings()->width(), 0)).x(),
              panel->mapToGlobal(QPoint(0, 0)).x());
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    window.grab().save(QStringLiteral(PELTO_UI_PICTURES "/grids-section.png"));
    QTest::mouseClick(&grids.settingsRow(1), Qt::LeftButton);
    settle();
    EXPECT_EQ(grids.open(), std::optional<std::size_t>(1)) << "the second guide's overlay replaces the first";
    QTest::mouseClick(&grids.settingsRow(1), Qt::LeftButton);
    settle();
    EXPECT_EQ(grids.open(), std::nullopt);
}

} // namespace gridssectiontest
