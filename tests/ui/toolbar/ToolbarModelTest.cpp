// The tool table, its groups and tooltips, and the snapshot's selection scan: foreign layers inside
// instances, text and slices, masks, components, ids that no longer resolve and the 256-layer cap.

#include "ToolbarFixture.h"

#include "ui/toolbar/ToolbarModel.h"

#include <gtest/gtest.h>

namespace pelto::test {
namespace {

TEST(ToolbarModelTest, TableGroupsAndTooltips) {
    for (std::size_t i = 0; i < ToolInfo::names.size(); ++i) {
        const Tool tool = static_cast<Tool>(i);
        EXPECT_EQ(ToolInfo::info(tool).tool, tool);
        EXPECT_EQ(ToolInfo::info(tool).id(), ToolInfo::names[i]);
    }
    const std::vector<std::vector<Tool>> groups{
        {Tool::move, Tool::hand, Tool::scale},
        {Tool::frame, Tool::section, Tool::slice},
        {Tool::rectangle, Tool::line, Tool::arrow, Tool::ellipse, Tool::polygon, Tool::star},
        {Tool::pen, Tool::pencil},
        {Tool::text},
        {Tool::comment}};
    EXPECT_EQ(ToolInfo::groups(), groups);
    const std::pair<Tool, QString> tips[] = {
        {Tool::move, QStringLiteral("Move  V")},      {Tool::section, QStringLiteral("Section  ⇧S")},
        {Tool::hand, QStringLiteral("Hand tool  H")}, {Tool::polygon, QStringLiteral("Polygon")},
        {Tool::star, QStringLiteral("Star")},
    };
    for (const auto& [tool, tip] : tips)
        EXPECT_EQ(ToolInfo::tooltip(ToolInfo::info(tool)), tip) << ToolInfo::rawValue(tool);
}

TEST(ToolbarModelTest, SelectionScan) {
    ToolbarFixture f;
    const NodeID component1 = f.add(NodeKind::component);
    const NodeID component2 = f.add(NodeKind::component);
    const NodeID frame = f.add(NodeKind::frame);
    const NodeID instance =
        f.add(NodeKind::instance, std::nullopt, [&](Node& n) { n.sourceID = component1; });
    const NodeID inside = f.add(NodeKind::rectangle, instance, [&](Node& n) { n.sourceID = frame; });
    const NodeID nested = f.add(NodeKind::instance, instance, [&](Node& n) { n.sourceID = component2; });
    const NodeID text = f.add(NodeKind::text);
    const NodeID slice = f.add(NodeKind::slice);
    const NodeID mask1 = f.add(NodeKind::rectangle, std::nullopt, [](Node& n) { n.isMask = true; });
    const NodeID mask2 = f.add(NodeKind::ellipse, std::nullopt, [](Node& n) { n.isMask = true; });
    Editor& e = f.start();

    struct Case {
        const char* name;
        std::vector<NodeID> selection;
        bool canComponent, canBoolean, isMask, allComponents;
    };
    const Case cases[] = {
        {"empty", {}, false, false, false, false},
        {"one component", {component1}, true, true, false, false},
        {"two components", {component1, component2}, true, true, false, true},
        {"component and frame", {component1, frame}, true, true, false, false},
        {"layer inside an instance", {inside}, false, false, false, false},
        {"instance nested in an instance", {nested}, true, true, false, false},
        {"text", {text}, true, false, false, false},
        {"slice", {frame, slice}, true, false, false, false},
        {"all masks", {mask1, mask2}, true, true, true, false},
        {"one mask of two", {mask1, frame}, true, true, false, false},
    };
    for (const Case& c : cases) {
        e.select(c.selection);
        const ToolbarSnapshot s = ToolbarSnapshot::make(e);
        EXPECT_EQ(s.selectionCount, static_cast<int>(c.selection.size())) << c.name;
        EXPECT_EQ(s.canComponent, c.canComponent) << c.name;
        EXPECT_EQ(s.canBoolean, c.canBoolean) << c.name;
        EXPECT_EQ(s.isMask, c.isMask) << c.name;
        EXPECT_EQ(s.allComponents, c.allComponents) << c.name;
    }
}

TEST(ToolbarModelTest, OnlyTheFirst256SelectedDecide) {
    ToolbarFixture f;
    std::vector<NodeID> ids;
    for (int i = 0; i < 256; ++i)
        ids.push_back(f.add(NodeKind::rectangle));
    for (int i = 0; i < 44; ++i)
        ids.push_back(f.add(NodeKind::text));
    Editor& e = f.start();
    e.select(ids);
    const ToolbarSnapshot s = ToolbarSnapshot::make(e);
    EXPECT_EQ(s.selectionCount, 300);
    EXPECT_TRUE(s.canBoolean) << "the text layers past 256 are not looked at";
}

TEST(ToolbarModelTest, EditorFieldsAndUndoNames) {
    ToolbarFixture f;
    const NodeID frame = f.add(NodeKind::frame);
    Editor& e = f.start();
    ToolbarSnapshot s = ToolbarSnapshot::make(e);
    EXPECT_FALSE(s.canUndo);
    EXPECT_EQ(s.undoName, QString());
    EXPECT_EQ(s.redoName, QString());
    EXPECT_TRUE(s.canEdit);
    EXPECT_FALSE(s.vectorEditing);

    e.edit([&](Document& d) { d.mutate(frame, [](Node& n) { n.setX(40); }); });
    e.commit("Move", false);
    e.setCanEdit(false);
    e.setTool(Tool::pen);
    s = ToolbarSnapshot::make(e);
    EXPECT_TRUE(s.canUndo);
    EXPECT_EQ(s.undoName, QStringLiteral("Move"));
    EXPECT_EQ(s.tool, Tool::move) << "a view-only editor refuses the pen";
    EXPECT_FALSE(s.canEdit);
    EXPECT_NE(s, ToolbarSnapshot::make(*std::make_unique<Editor>(Document(), f.clock)));
}

} // namespace
} // namespace pelto::test
