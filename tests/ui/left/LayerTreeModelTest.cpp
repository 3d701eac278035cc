// The layer tree model against a real editor: coalesced rebuilds, the selection sync that opens and
// reveals rows for outside selections only, find queries, and expansion.

#include "LeftFixture.h"

#include "commands/PageCommands.h"
#include "ui/left/LayerTreeModel.h"

namespace pelto::test {
namespace {

struct ModelFixture : LeftFixture {
    NodeID frame, inner, deep, r1, r2;
    int changes = 0;
    std::vector<int> reveals;
    std::unique_ptr<LayerTreeModel> model;

    ModelFixture() {
        frame = add(NodeKind::frame, page, "Frame");
        inner = add(NodeKind::frame, frame, "Inner");
        deep = add(NodeKind::rectangle, inner, "Deep");
        r1 = add(NodeKind::rectangle, page, "Alpha");
        r2 = add(NodeKind::rectangle, page, "Beta");
        start();
        model = std::make_unique<LayerTreeModel>(editor());
        model->onChange = [this] { ++changes; };
        model->onReveal = [this](int row) { reveals.push_back(row); };
        turn();
        changes = 0;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const LayerRow& row : model->rows()) {
            out.push_back(row.name.toStdString());
        }
        return out;
    }
};

TEST(LayerTreeModelTest, TenChangesInATurnRebuildOnce) {
    ModelFixture f;
    for (int i = 0; i < 10; ++i) {
        f.editor().update("Rename", std::vector<NodeID>{f.r1},
                          [i](Node& n) { n.name = "Alpha " + std::to_string(i); });
    }
    EXPECT_EQ(f.changes, 0) << "nothing before the turn ends";
    turn();
    EXPECT_EQ(f.changes, 1);
    EXPECT_EQ(f.names()[1], "Alpha 9");
}

TEST(LayerTreeModelTest, MovesAndColoursRebuildNothing) {
    ModelFixture f;
    f.editor().update("Move", std::vector<NodeID>{f.r1}, [](Node& n) { n.transform.tx += 30; });
    turn();
    EXPECT_EQ(f.changes, 0);
}

TEST(LayerTreeModelTest, OutsideSelectionOpensAncestorsAndReveals) {
    ModelFixture f;
    f.editor().select(f.deep);
    turn();
    EXPECT_TRUE(f.model->expanded().contains(f.frame));
    EXPECT_TRUE(f.model->expanded().contains(f.inner));
    EXPECT_EQ(f.names(), (std::vector<std::string>{"Beta", "Alpha", "Frame", "Inner", "Deep"}));
    ASSERT_EQ(f.reveals.size(), 1u);
    EXPECT_EQ(f.reveals[0], 4);
    EXPECT_TRUE(f.model->selected().contains(f.deep));
}

TEST(LayerTreeModelTest, ListSelectionNeitherOpensNorScrolls) {
    ModelFixture f;
    f.model->selectFromList([&] { f.editor().select(f.deep); });
    turn();
    EXPECT_TRUE(f.model->expanded().empty());
    EXPECT_TRUE(f.reveals.empty());
    EXPECT_EQ(f.changes, 1);
    // An unchanged selection leaves no flag behind for the next outside one.
    f.model->selectFromList([&] { f.editor().select(f.deep); });
    f.editor().select(f.inner);
    turn();
    EXPECT_TRUE(f.model->expanded().contains(f.frame));
}

TEST(LayerTreeModelTest, OnlyTheFirst200SelectedOpenTheirParents) {
    LeftFixture f;
    std::vector<NodeID> frames, children;
    for (int i = 0; i < 300; ++i) {
        frames.push_back(f.add(NodeKind::frame, f.page));
        children.push_back(f.add(NodeKind::rectangle, frames.back()));
    }
    f.start();
    LayerTreeModel model(f.editor());
    turn();
    f.editor().select(children);
    turn();
    EXPECT_EQ(model.expanded().size(), 200u + 1u); // the page is an ancestor too
    EXPECT_TRUE(model.expanded().contains(frames[199]));
    EXPECT_FALSE(model.expanded().contains(frames[200]));
}

TEST(LayerTreeModelTest, QueriesAndOptions) {
    ModelFixture f;
    f.model->setQuery("   ");
    EXPECT_FALSE(f.model->showsFindResults());
    EXPECT_EQ(f.model->rows().size(), 3u);
    f.model->setQuery("a");
    EXPECT_TRUE(f.model->showsFindResults());
    EXPECT_EQ(f.names(), (std::vector<std::string>{"Beta", "Alpha", "Frame"}));
    EXPECT_EQ(f.changes, 2);
    f.model->setQuery("a");
    EXPECT_EQ(f.changes, 2) << "the same text does nothing";
    commands::FindOptions frames;
    frames.kind = commands::FindOptions::Kind::frameGroup;
    f.model->setFindOptions(frames);
    EXPECT_EQ(f.names(), (std::vector<std::string>{"Frame"}));
    f.model->setQuery("");
    EXPECT_EQ(f.names(), (std::vector<std::string>{"Beta", "Alpha", "Frame"}));
}

TEST(LayerTreeModelTest, ExpansionSurvivesPageSwitchesAndCollapsesAll) {
    ModelFixture f;
    f.model->setExpanded(f.frame, true, true);
    EXPECT_EQ(f.model->rows().size(), 5u);
    const NodeID other = commands::addPage(f.editor()).value();
    f.editor().setCurrentPage(other);
    turn();
    EXPECT_TRUE(f.model->rows().empty());
    f.editor().setCurrentPage(f.page);
    turn();
    EXPECT_EQ(f.model->rows().size(), 5u);
    f.model->collapseAll();
    EXPECT_EQ(f.model->rows().size(), 3u);
}

} // namespace
} // namespace pelto::test
