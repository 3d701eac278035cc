#include "core/document/sync/NodeSync.h"

#include "core/model/OverrideKey.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace pelto {
namespace nodesynctest {

std::vector<std::string> namesOfGroups() {
    std::vector<std::string> names;
    for (const SyncGroup& g : NodeSync::groups())
        names.emplace_back(g.name);
    return names;
}

std::set<std::string> nodeFieldNames() {
    std::set<std::string> names;
    std::apply([&](const auto&... f) { (names.emplace(f.name), ...); }, Node::codingFields());
    return names;
}

TEST(NodeSync, GroupsPartitionTheLayerFields) {
    const std::vector<std::string> names = namesOfGroups();
    ASSERT_EQ(names.size(), 37u);
    EXPECT_EQ((std::vector<std::string>(names.begin(), names.begin() + 3)),
              (std::vector<std::string>{"tree", "kind", "name"}));
    EXPECT_EQ(names.back(), "briefing");

    std::map<std::string, std::string> owner;
    for (const SyncGroup& g : NodeSync::groups()) {
        EXPECT_FALSE(g.fields.empty()) << g.name;
        for (const SyncField& f : g.fields) {
            const auto [it, fresh] = owner.emplace(f.name, g.name);
            EXPECT_TRUE(fresh) << f.name << " is in " << it->second << " and " << g.name;
        }
        EXPECT_EQ(NodeSync::group(g.name), &g);
    }
    std::set<std::string> covered;
    for (const auto& [field, group] : owner)
        covered.insert(field);
    EXPECT_EQ(covered.size(), 63u);
    for (std::string_view derived : NodeSync::derivedFields()) {
        EXPECT_FALSE(covered.contains(std::string(derived))) << derived;
        covered.emplace(derived);
    }
    EXPECT_EQ(covered, nodeFieldNames());

    std::set<std::string_view> fields = NodeSync::fieldNames(names);
    EXPECT_EQ(fields.size(), 63u);
    EXPECT_FALSE(fields.contains("id"));
    EXPECT_FALSE(fields.contains("children"));
}

TEST(NodeSync, OverridableGroupsAreTheOverrideKeys) {
    const std::set<std::string_view> keys(OverrideKey::all.begin(), OverrideKey::all.end());
    EXPECT_EQ(NodeSync::overridableGroups(), keys);
    for (std::string_view fixed : {"overrides", "tree", "kind", "transform", "constraints", "componentProps"})
        EXPECT_FALSE(NodeSync::overridableGroups().contains(fixed)) << fixed;
    EXPECT_TRUE(NodeSync::overridableGroups().contains("component"));
}

TEST(NodeSync, FieldNamesOfGroups) {
    struct Case {
        std::vector<std::string> groups;
        std::set<std::string_view> fields;
    };
    const Case cases[] = {
        {{"fills", "no such group"}, {"fills", "fillStyle"}},
        {{}, {}},
        {{"tree"}, {"parent", "position"}},
        {{"sizing", "opacity"},
         {"sizingH", "sizingV", "minWidth", "maxWidth", "minHeight", "maxHeight", "opacity"}},
        {{"componentProps"}, {"propDefs", "propRefs", "variantProps", "componentDescription"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NodeSync::fieldNames(c.groups), c.fields) << ::testing::PrintToString(c.groups);
}

TEST(NodeSync, ChangingAFieldMarksExactlyItsGroup) {
    const Node base = Node::make(NodeKind::rectangle, NodeID(1, 9), "Box");
    struct Case {
        const char* label;
        void (*edit)(Node&);
        std::set<std::string> changed;
    };
    const Case cases[] = {
        {"nothing", [](Node&) {}, {}},
        {"aspect lock", [](Node& n) { n.aspectLocked = true; }, {"constraints"}},
        {"fill style only", [](Node& n) { n.fillStyle = "S:1"; }, {"fills"}},
        {"opacity by one ulp", [](Node& n) { n.opacity = 0.30000000000000004; }, {"opacity"}},
        {"negative zero", [](Node& n) { n.cornerSmoothing = -0.0; }, {}},
        {"min width appears", [](Node& n) { n.minWidth = 10; }, {"sizing"}},
        {"text appears", [](Node& n) { n.text = TextData{}; }, {"text"}},
        {"parent and key", [](Node& n) { n.position = "b0"; }, {"tree"}},
        {"children never count", [](Node& n) { n.children = std::vector<NodeID>{NodeID(1, 4)}; }, {}},
        {"id never counts", [](Node& n) { n.id = NodeID(2, 2); }, {}},
        {"source id", [](Node& n) { n.sourceID = NodeID(1, 3); }, {"component"}},
        {"override set", [](Node& n) { n.overrides = std::set<std::string>{"fills"}; }, {"overrides"}},
        {"description", [](Node& n) { n.componentDescription = "x"; }, {"componentProps"}},
        {"flow name", [](Node& n) { n.flowName = "Flow"; }, {"prototype"}},
        {"two groups",
         [](Node& n) {
             n.name = "Other";
             n.transform.tx = 4;
         },
         {"name", "transform"}},
    };
    for (const Case& c : cases) {
        Node edited = base;
        c.edit(edited);
        EXPECT_EQ(NodeSync::changedGroups(base, edited), c.changed) << c.label;
        for (const SyncGroup& g : NodeSync::groups())
            EXPECT_EQ(g.differs(base, edited), c.changed.contains(std::string(g.name)))
                << c.label << " " << g.name;
    }
}

TEST(NodeSync, TextComparesAsCanonicallyEquivalent) {
    Node a(NodeID(1, 2), NodeKind::text, "Caf\xC3\xA9"); // é composed
    Node b = a;
    b.name = "Cafe\xCC\x81"; // e and a combining acute accent
    EXPECT_EQ(NodeSync::changedGroups(a, b), std::set<std::string>{});
    b.name = "Cafe";
    EXPECT_EQ(NodeSync::changedGroups(a, b), std::set<std::string>{"name"});
    a.fillStyle = "S:\xC3\xA9";
    b = a;
    b.fillStyle = "S:e\xCC\x81";
    EXPECT_FALSE(NodeSync::group("fills")->differs(a, b));
}

TEST(NodeSync, MapsCompareByContentListsByOrder) {
    Node a(NodeID(1, 2), NodeKind::frame);
    Node b = a;
    a.bindings = std::map<std::string, std::string>{{"width", "V:1"}, {"opacity", "V:2"}};
    std::map<std::string, std::string> reversed;
    reversed.emplace("opacity", "V:2");
    reversed.emplace("width", "V:1");
    b.bindings = reversed;
    EXPECT_FALSE(NodeSync::group("bindings")->differs(a, b));

    const Paint red = Paint::solid({1, 0, 0, 1}, 1);
    const Paint blue = Paint::solid({0, 0, 1, 1}, 1);
    a.fills = std::vector<Paint>{red, blue};
    b.fills = std::vector<Paint>{blue, red};
    EXPECT_TRUE(NodeSync::group("fills")->differs(a, b));
}

TEST(NodeSync, CopyTakesTheWholeGroupAndNothingElse) {
    Node target(NodeID(1, 2), NodeKind::rectangle, "Target");
    Node source(NodeID(1, 3), NodeKind::ellipse, "Source");
    source.fills = std::vector<Paint>{Paint::solid({1, 0, 0, 1}, 1)};
    source.fillStyle = "S:1";
    source.opacity = 0.5;
    NodeSync::group("fills")->copy(source, target);
    EXPECT_EQ(*target.fills, *source.fills);
    EXPECT_EQ(target.fillStyle, source.fillStyle);
    EXPECT_EQ(target.opacity, 1);
    EXPECT_EQ(target.kind, NodeKind::rectangle);
    EXPECT_EQ(target.id, NodeID(1, 2));
    EXPECT_EQ(NodeSync::changedGroups(source, target).count("fills"), 0u);
}

TEST(NodeSync, MakeFindsFieldsByTheirKey) {
    EXPECT_TRUE(SyncField::make("opacity"));
    EXPECT_TRUE(SyncField::make("children"));
    EXPECT_FALSE(SyncField::make("Opacity"));
    EXPECT_FALSE(SyncField::make(""));
}

} // namespace nodesynctest
} // namespace pelto
