// The layer tree model against a real editor: coalesced rebuilds, the selection sync that opens and
// reveals rows for outside selections only, find queries, and expansion.

#include "LeftFixture.h"

#include "commands/PageCommands.h"
#include "ui/left/LayerTreeModel.h"

#include <functional>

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

// Each edit leaves the rows exactly as flattening the page again would list them; most of these are
// patched in place (a few layers changed), the last ones change too many layers at once and rebuild.
TEST(LayerTreeModelTest, EditsListTheRowsAFreshFlattenWould) {
    struct Case {
        const char* what;
        std::function<void(ModelFixture&, Document&)> edit;
    };
    const std::vector<Case> cases{
        {"a layer added in the middle of the page",
         [](ModelFixture& f, Document& d) { d.create(NodeKind::rectangle, "New", f.page, 1); }},
        {"a layer deleted from the page", [](ModelFixture& f, Document& d) { d.remove(f.r1); }},
        {"a layer added at the front",
         [](ModelFixture& f, Document& d) { d.create(NodeKind::ellipse, "Top", f.page); }},
        {"a layer added at the back",
         [](ModelFixture& f, Document& d) { d.create(NodeKind::ellipse, "Bottom", f.page, 0); }},
        {"a child added to an open frame",
         [](ModelFixture& f, Document& d) { d.create(NodeKind::text, "Caption", f.inner, 0); }},
        {"the first child of a closed leaf",
         [](ModelFixture& f, Document& d) { d.create(NodeKind::rectangle, "Kid", f.deep); }},
        {"a frame with open children deleted", [](ModelFixture& f, Document& d) { d.remove(f.inner); }},
        {"a nested layer moved onto the page",
         [](ModelFixture& f, Document& d) { d.move(f.deep, f.page, 1); }},
        {"a layer moved into an open frame", [](ModelFixture& f, Document& d) { d.move(f.r2, f.inner, 0); }},
        {"a layer brought to the front",
         [](ModelFixture& f, Document& d) { d.move(f.frame, f.page, std::nullopt); }},
        {"an open frame hidden",
         [](ModelFixture& f, Document& d) { d.mutate(f.frame, [](Node& n) { n.visible = false; }); }},
        {"a nested layer renamed and locked",
         [](ModelFixture& f, Document& d) {
             d.mutate(f.deep, [](Node& n) {
                 n.name = "Renamed";
                 n.locked = true;
             });
         }},
        {"a frame emptied", [](ModelFixture& f, Document& d) { d.remove(f.deep); }},
        {"many layers at once",
         [](ModelFixture& f, Document& d) {
             for (int i = 0; i < 100; ++i) {
                 d.create(NodeKind::rectangle, "Many " + std::to_string(i), i % 2 ? f.page : f.inner, i % 3);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFixture f;
        f.model->setExpanded(f.frame, true, true);
        f.editor().edit([&](Document& d) { c.edit(f, d); });
        (void)f.editor().commit("Edit", false);
        turn();
        const std::vector<LayerRow> fresh =
            LayerTree::flatten(f.editor().document(), f.page, f.model->expanded());
        EXPECT_EQ(f.model->rows(), fresh);
        f.editor().undo();
        turn();
        EXPECT_EQ(f.model->rows(), LayerTree::flatten(f.editor().document(), f.page, f.model->expanded()));
    }
    // Steps that meet in one turn: a layer made in a frame, another deleted, the new one moved out.
    ModelFixture f;
    f.model->setExpanded(f.frame, true, true);
    NodeID made;
    f.editor().edit([&](Document& d) { made = d.create(NodeKind::rectangle, "Made", f.inner); });
    (void)f.editor().commit("Add", false);
    f.editor().edit([&](Document& d) { d.remove(f.r1); });
    (void)f.editor().commit("Delete", false);
    f.editor().edit([&](Document& d) { d.move(made, f.page, 0); });
    (void)f.editor().commit("Move", false);
    turn();
    EXPECT_EQ(f.names(), (std::vector<std::string>{"Beta", "Frame", "Inner", "Deep", "Made"}));
    EXPECT_EQ(f.model->rows(), LayerTree::flatten(f.editor().document(), f.page, f.model->expanded()));
}

} // namespace
} // namespace pelto::test
