// Bulk rename: the template table, plain and pattern rules (a name with "$" or "\" stays literal),
// list order, instance layers, typed names and the name search.

#include "CommandsFixture.h"

#include "commands/Renaming.h"
#include "core/document/components/InstanceSync.h"

namespace pelto::test {
namespace {

using namespace commands;

TEST(RenameRuleTest, RenamesByTheTemplateTable) {
    struct Case {
        const char* what;
        RenameRule rule;
        std::vector<std::string> names;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> three{"A", "B", "C"};
    const Case cases[] = {
        {"rising counter", {"", "Button $nn", false, 1}, three, {"Button 01", "Button 02", "Button 03"}},
        {"falling counter", {"", "Button $N", false, 1}, three, {"Button 3", "Button 2", "Button 1"}},
        {"current name", {"", "$&-old", false, 1}, {"Card", "Icon"}, {"Card-old", "Icon-old"}},
        {"plain match is exact",
         {"Rect", "Box", false, 1},
         {"Rectangle 2", "rectangle 3"},
         {"Boxangle 2", "rectangle 3"}},
        {"pattern with a group", {"(\\d+)", "#$1", true, 1}, {"Frame 12"}, {"Frame #12"}},
        {"a pattern that does not compile", {"(", "x", true, 1}, {"Frame 12"}, {"Frame 12"}},
        {"nothing to do", {"", "", false, 1}, {"Frame"}, {"Frame"}},
        {"dollar last and before other letters", {"", "$x $1 $$n $", false, 1}, {"A"}, {"$x $1 $1 $"}},
        {"counter from zero", {"", "$nn", false, 0}, {"A", "B"}, {"00", "01"}},
        {"negative counter", {"", "$nnn", false, -5}, {"A"}, {"-05"}},
        {"counter wider than its letters", {"", "$n", false, 12}, {"A"}, {"12"}},
        {"a name with a group reference stays literal",
         {"^.*$", "$& (copy)", true, 1},
         {"Cost $1", "C:\\1"},
         {"Cost $1 (copy)", "C:\\1 (copy)"}},
        {"a group reference past the groups leaves the name", {"a", "$2", true, 1}, {"abc"}, {"abc"}},
        {"every match replaced", {"o", "0", false, 1}, {"foo boo"}, {"f00 b00"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(renamer::preview(c.names, c.rule), c.expected) << c.what;
}

TEST(RenameRuleTest, TypedNamesAreTrimmedAndSpacesAloneStay) {
    EXPECT_EQ(renamer::typedName("Card\n"), "Card");
    EXPECT_EQ(renamer::typedName("  Card  "), "Card");
    EXPECT_EQ(renamer::typedName("   "), "   ");
    EXPECT_EQ(renamer::typedName(" \t "), "  ");
    EXPECT_EQ(renamer::typedName("\t"), std::nullopt);
    EXPECT_EQ(renamer::typedName(""), std::nullopt);
}

TEST(BulkRenameTest, RenamesFromTheTopOfTheListAndSkipsLayersInsideInstances) {
    CommandsFixture f;
    const NodeID a = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}}, "A");
    const NodeID b = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}}, "B");
    const NodeID component = f.add(NodeKind::component, f.page, {{0, 0}, {10, 10}}, "Comp");
    f.add(NodeKind::text, component, {{0, 0}, {5, 5}}, "Label");
    const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {50, 50}}, "Holder");
    const NodeID outer = *createInstance(f.doc, component, frame);
    Editor& e = f.start();
    const NodeID mirrored = f.children(outer).front();
    e.select(std::vector<NodeID>{a, mirrored, b, outer});
    EXPECT_EQ(selectionInListOrder(e), (std::vector<NodeID>{mirrored, outer, b, a}));
    bulkRename(e, {"", "Item $n", false, 1});
    EXPECT_EQ(f.lastStep(), "Rename layers");
    EXPECT_EQ(f.n(outer).name, "Item 1");
    EXPECT_EQ(f.n(b).name, "Item 2");
    EXPECT_EQ(f.n(a).name, "Item 3");
    EXPECT_EQ(f.n(mirrored).name, "Label");
    EXPECT_EQ(e.selection(), (std::vector<NodeID>{a, mirrored, b, outer}));

    // An empty result never blanks a name; a rule that changes nothing records nothing.
    bulkRename(e, {"Item \\d", "", true, 1});
    EXPECT_EQ(f.n(a).name, "Item 3");
    const std::size_t steps = f.steps();
    bulkRename(e, {"zzz", "y", false, 1});
    EXPECT_EQ(f.steps(), steps);
}

TEST(FindLayersByNameTest, IgnoresCaseAndAccentsAndStopsAtTheLimit) {
    CommandsFixture f;
    const NodeID first = f.add(NodeKind::frame, f.page, {{0, 0}, {10, 10}}, "Café card");
    const NodeID inner = f.add(NodeKind::rectangle, first, {{0, 0}, {10, 10}}, "CAFE icon");
    const NodeID last = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}}, "cafe");
    f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}}, "Tea");
    const NodeID other = f.doc.addPage("Other");
    f.add(NodeKind::rectangle, other, {{0, 0}, {10, 10}}, "Cafe elsewhere");
    Editor& e = f.start();
    EXPECT_EQ(findLayersByName(e, "  cafe\t", 10), (std::vector<NodeID>{last, first, inner}));
    EXPECT_EQ(findLayersByName(e, "cafe", 2), (std::vector<NodeID>{last, first}));
    EXPECT_TRUE(findLayersByName(e, "   ", 10).empty());
}

TEST(RenameRequestsTest, CarryTheRequestingEditor) {
    CommandsFixture f;
    Editor& e = f.start();
    Editor* asked = nullptr;
    const QMetaObject::Connection c = QObject::connect(&RenameRequests::shared(), &RenameRequests::requested,
                                                       [&](Editor* editor) { asked = editor; });
    RenameRequests::shared().request(e);
    QObject::disconnect(c);
    EXPECT_EQ(asked, &e);
}

} // namespace
} // namespace pelto::test
