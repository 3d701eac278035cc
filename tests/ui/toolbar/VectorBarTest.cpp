// The vector edit bar over the toolbar while a vector's points are edited: it comes and goes with
// point editing, exactly one tool button is on, "Reset variable width" is one undo step and enabled
// only with a width profile, and Done leaves point editing with the move tool.

#include "ToolbarFixture.h"

#include "interaction/Interaction.h"
#include "ui/controls/MenuPanel.h"
#include "ui/toolbar/ToolbarButtons.h"
#include "ui/toolbar/ToolbarView.h"
#include "ui/toolbar/VectorBar.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

namespace pelto::test {
namespace {

struct VectorHarness {
    ToolbarFixture f;
    NodeID vector;
    std::unique_ptr<Interaction> interaction;
    std::unique_ptr<MenuPanel::Session> menus;
    std::unique_ptr<QWidget> window;
    ToolbarView* bar = nullptr;

    VectorHarness() {
        vector = f.add(NodeKind::vector, std::nullopt, [](Node& n) {
            VectorNetwork network;
            network.vertices = {VectorVertex(Point{0, 0}), VectorVertex(Point{40, 40})};
            network.segments = {VectorSegment(0, 1)};
            n.vector = network;
        });
        Editor& e = f.start();
        interaction = std::make_unique<Interaction>(e);
        menus = std::make_unique<MenuPanel::Session>(f.clock);
        window = std::make_unique<QWidget>();
        window->resize(900, 300);
        bar = new ToolbarView(e, *menus, {.interaction = interaction.get()}, window.get());
        window->show();
        settle(*f.clock);
    }
    ~VectorHarness() {
        menus->closeAll();
        window.reset();
    }
    Editor& editor() { return *f.ed; }
    std::vector<VectorTool> onButtons() const {
        std::vector<VectorTool> on;
        for (const VectorTool t : {VectorTool::move, VectorTool::lasso, VectorTool::paint, VectorTool::bend,
                                   VectorTool::cut, VectorTool::erase}) {
            QAbstractButton& b = bar->vectorBar()->button(t);
            // The on state shows as the accent fill; the buttons also carry it as a property.
            if (b.property("on").toBool())
                on.push_back(t);
        }
        return on;
    }
};

TEST(VectorBarTest, ComesAndGoesWithPointEditing) {
    VectorHarness h;
    EXPECT_EQ(h.bar->vectorBar(), nullptr);
    const int flat = h.bar->sizeHint().height();
    h.interaction->beginVectorEdit(h.vector);
    settle(*h.f.clock);
    ASSERT_NE(h.bar->vectorBar(), nullptr);
    EXPECT_GT(h.bar->sizeHint().height(), flat) << "the bar stands above the toolbar";
    EXPECT_LT(h.bar->vectorBar()->geometry().bottom(), h.bar->groupButton(0).mapTo(h.bar, QPoint(0, 0)).y());

    h.editor().setVectorTool(VectorTool::lasso);
    settle(*h.f.clock);
    EXPECT_EQ(h.bar->vectorBar()->tool(), VectorTool::lasso);
    QTest::mouseClick(&h.bar->vectorBar()->done(), Qt::LeftButton);
    settle(*h.f.clock);
    EXPECT_EQ(h.editor().vectorTool(), VectorTool::move);
    EXPECT_FALSE(h.editor().vectorEditNode().has_value());
    EXPECT_EQ(h.bar->vectorBar(), nullptr);
    EXPECT_EQ(h.bar->sizeHint().height(), flat);
}

TEST(VectorBarTest, ButtonsTooltipsAndMore) {
    VectorHarness h;
    h.interaction->beginVectorEdit(h.vector);
    settle(*h.f.clock);
    VectorBar& bar = *h.bar->vectorBar();
    EXPECT_EQ(bar.button(VectorTool::paint).toolTip(), QStringLiteral("Paint  ⇧B"));
    EXPECT_EQ(bar.button(VectorTool::bend).toolTip(), QStringLiteral("Bend  ⌘"));
    EXPECT_EQ(bar.done().toolTip(), QStringLiteral("Done  ⏎"));
    EXPECT_EQ(bar.more().toolTip(), QStringLiteral("More vector tools"));

    EXPECT_EQ(h.onButtons(), std::vector<VectorTool>{VectorTool::move});
    QTest::mouseClick(&bar.button(VectorTool::cut), Qt::LeftButton);
    settle(*h.f.clock);
    EXPECT_EQ(h.editor().vectorTool(), VectorTool::cut);
    EXPECT_EQ(h.onButtons(), std::vector<VectorTool>{VectorTool::cut});
    EXPECT_EQ(bar.more().text(), QStringLiteral("More"));

    auto items = bar.moreItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->title, QStringLiteral("Variable width"));
    EXPECT_FALSE(items[0]->checked);
    EXPECT_FALSE(items[2]->enabled) << "no width profile to reset";
    items[0]->action();
    settle(*h.f.clock);
    EXPECT_EQ(h.editor().vectorTool(), VectorTool::variableWidth);
    EXPECT_EQ(bar.more().text(), QString()) << "the variable-width icon stands in for the text";
    EXPECT_TRUE(h.onButtons().empty());
    EXPECT_TRUE(bar.moreItems()[0]->checked);
}

TEST(VectorBarTest, ResetVariableWidthIsOneStep) {
    VectorHarness h;
    h.editor().update("Vary width", std::vector<NodeID>{h.vector}, [](Node& n) {
        n.stroke.widthProfile = std::vector<WidthStop>{{0, 1}, {1, 4}};
    });
    h.interaction->beginVectorEdit(h.vector);
    settle(*h.f.clock);
    VectorBar& bar = *h.bar->vectorBar();
    auto items = bar.moreItems();
    ASSERT_TRUE(items[2]->enabled);
    const std::size_t before = h.editor().undoStack().size();
    items[2]->action();
    EXPECT_EQ(h.editor().undoStack().size(), before + 1);
    EXPECT_EQ(h.editor().undoName().value_or(""), "Reset variable width");
    EXPECT_FALSE(h.editor().document().node(h.vector)->stroke.hasVariableWidth());
    EXPECT_FALSE(bar.moreItems()[2]->enabled);
}

} // namespace
} // namespace pelto::test
