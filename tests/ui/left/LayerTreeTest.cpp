// The pure rules of the layer list: rows of a page, find rows, shift-click ranges, the change filter
// and where dragged layers land.

#include "LeftFixture.h"

#include "core/model/MoodboardSource.h"
#include "editor/DocumentMeta.h"
#include "ui/left/LayerTree.h"

namespace pelto::test {
namespace {

using F = LayerRow::Flag;

/// A page with a frame holding a hidden group (with a text), an instance holding a rectangle, a
/// component with a slash name, an image rectangle and a masked ellipse; a second page "Other".
struct TreeFixture : LeftFixture {
    NodeID frame, group, text, instance, inner, component, image, masked, wrapped, section, other, otherRect;
    TreeFixture() {
        frame = add(NodeKind::frame, page, "Frame");
        group = add(NodeKind::group, frame, "Group", [](Node& n) { n.visible = false; });
        text = add(NodeKind::text, group, "Label");
        instance = add(NodeKind::instance, frame, "Buttons/Primary");
        inner = add(NodeKind::rectangle, instance, "Inner", [](Node& n) { n.locked = true; });
        component = add(NodeKind::component, page, "Buttons/Primary ");
        image = add(NodeKind::rectangle, page, "Photo", [](Node& n) {
            n.fills.write() = {Paint::solid(RGBA::white(), 1), Paint{}};
            n.fills.write().back().kind = PaintKind::image;
        });
        masked = add(NodeKind::ellipse, page, "Mask", [](Node& n) { n.isMask = true; });
        wrapped = add(NodeKind::frame, page, "Wrap", [](Node& n) {
            n.layout.mode = LayoutMode::horizontal;
            n.layout.wrap = true;
        });
        section = add(NodeKind::section, page, "Section");
        other = doc.addPage("Other");
        otherRect = add(NodeKind::rectangle, other, "Far");
    }
};

TEST(LayerTreeTest, RowsOfAFixturePage) {
    TreeFixture f;
    const std::vector<LayerRow> rows =
        LayerTree::flatten(f.doc, f.page, {f.frame, f.group, f.instance, f.component /* no children */});
    struct Expected {
        const char* name;
        int depth;
        LayerIcon icon;
        std::uint16_t flags;
    };
    const Expected expected[] = {
        {"Section", 0, LayerIcon::section, F::topLevel | F::acceptsDrop},
        {"Wrap", 0, LayerIcon::autoWrap, F::topLevel | F::acceptsDrop},
        {"Mask", 0, LayerIcon::ellipse, F::mask},
        {"Photo", 0, LayerIcon::image, 0},
        {"Primary", 0, LayerIcon::component, F::tinted | F::topLevel | F::acceptsDrop},
        {"Frame", 0, LayerIcon::frame, F::hasChildren | F::expanded | F::topLevel | F::acceptsDrop},
        {"Primary", 1, LayerIcon::instance, F::hasChildren | F::expanded | F::tinted},
        {"Inner", 2, LayerIcon::rectangle, F::locked | F::insideInstance},
        {"Group", 1, LayerIcon::group, F::hasChildren | F::expanded | F::hidden | F::dimmed | F::acceptsDrop},
        {"Label", 2, LayerIcon::text, F::dimmed},
    };
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(rows[i].name.toStdString(), expected[i].name);
        EXPECT_EQ(rows[i].depth, expected[i].depth);
        EXPECT_EQ(rows[i].icon, expected[i].icon);
        EXPECT_EQ(rows[i].flags, expected[i].flags);
    }
}

TEST(LayerTreeTest, CollapsedChildrenAndMissingPages) {
    TreeFixture f;
    EXPECT_EQ(LayerTree::flatten(f.doc, f.page, {}).size(), 6u);
    EXPECT_TRUE(LayerTree::flatten(f.doc, NodeID{0xDEAD}, {}).empty());
}

TEST(LayerTreeTest, IconsTable) {
    EXPECT_EQ(layerIconFromRaw(19), LayerIcon::image);
    EXPECT_EQ(layerIconFromRaw(20), std::nullopt);
    const std::pair<LayerIcon, std::string_view> cases[] = {
        {LayerIcon::frame, "hashtag"},
        {LayerIcon::autoWrap, "return"},
        {LayerIcon::polygon, "triangle"},
        {LayerIcon::line, "line.diagonal"},
        {LayerIcon::text, "text-2"},
        {LayerIcon::image, "images-2"},
        {LayerIcon::group, "square-placeholder-dashed"},
    };
    for (const auto& [icon, name] : cases) {
        EXPECT_EQ(symbol(icon), name);
    }
}

TEST(LayerTreeTest, ImageIconFollowsTheTopFill) {
    LeftFixture f;
    const auto withFills = [&](PaintKind below, PaintKind top) {
        return f.add(NodeKind::rectangle, f.page, std::nullopt, [&](Node& n) {
            n.fills.write() = {Paint{}, Paint{}};
            n.fills.write()[0].kind = below;
            n.fills.write()[1].kind = top;
        });
    };
    const NodeID solidThenImage = withFills(PaintKind::solid, PaintKind::image);
    const NodeID imageThenSolid = withFills(PaintKind::image, PaintKind::solid);
    const auto rows = LayerTree::flatten(f.doc, f.page, {});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].id, solidThenImage);
    EXPECT_EQ(rows[1].icon, LayerIcon::image);
    EXPECT_EQ(rows[0].id, imageThenSolid);
    EXPECT_EQ(rows[0].icon, LayerIcon::rectangle);
}

TEST(LayerTreeTest, FindRowsShowFullNamesAndPageSuffix) {
    TreeFixture f;
    const auto plain = LayerTree::findRow(f.doc, f.component, false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->name.toStdString(), "Buttons/Primary ");
    EXPECT_EQ(plain->flags, F::tinted);
    EXPECT_EQ(plain->depth, 0);
    const auto suffixed = LayerTree::findRow(f.doc, f.otherRect, true);
    ASSERT_TRUE(suffixed);
    EXPECT_EQ(suffixed->name, QStringLiteral("Far  \u00B7  Other"));
    const auto hidden = LayerTree::findRow(f.doc, f.group, false);
    EXPECT_EQ(hidden->flags, F::hidden | F::dimmed);
    EXPECT_FALSE(LayerTree::findRow(f.doc, NodeID{0xDEAD}, false));
}

TEST(LayerTreeTest, NamesArePlainTextFromABoundedPrefix) {
    std::string huge(1 << 20, 'a');
    huge.replace(1023, 2, "\xC3\xA9"); // an "é" straddling the cut
    const QString shown = LayerTree::displayName(huge);
    EXPECT_LE(shown.size(), static_cast<qsizetype>(LayerTree::namePrefixBytes));
    EXPECT_TRUE(shown.endsWith(u'a'));
    EXPECT_EQ(LayerTree::displayName("two\nlines\ttab"), QStringLiteral("two lines tab"));
    EXPECT_EQ(LayerTree::displayName("<b>bold</b>"), QStringLiteral("<b>bold</b>"));
}

TEST(LayerTreeTest, RangesSkipNestedRows) {
    std::vector<LayerRow> rows;
    for (int depth : {1, 1, 0, 1, 0}) {
        LayerRow row;
        row.id = NodeID{static_cast<std::uint64_t>(rows.size() + 1)};
        row.depth = depth;
        rows.push_back(row);
    }
    struct Case {
        int from, to;
        std::vector<std::uint64_t> ids;
    };
    const Case cases[] = {
        {0, 4, {1, 2, 3, 5}}, {4, 0, {1, 2, 3, 5}}, {-3, 99, {1, 2, 3, 5}}, {3, 3, {4}}, {1, 3, {2, 3}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint64_t> got;
        for (const NodeID id : LayerTree::rangeSelection(rows, c.from, c.to)) {
            got.push_back(id.raw);
        }
        EXPECT_EQ(got, c.ids) << c.from << "…" << c.to;
    }
    EXPECT_TRUE(LayerTree::rangeSelection({}, 0, 3).empty());
}

TEST(LayerTreeTest, ChangeFilter) {
    TreeFixture f;
    const Document before = f.doc;
    struct Case {
        const char* what;
        std::function<void(Node&)> change;
        bool affects;
    };
    const Case cases[] = {
        {"position", [](Node& n) { n.transform.tx += 10; }, false},
        {"size", [](Node& n) { n.size.width = 99; }, false},
        {"fill colour",
         [](Node& n) {
             n.fills.write().front().color = RGBA{1, 0, 0, 1};
         },
         false},
        {"top fill kind", [](Node& n) { n.fills.write().back().kind = PaintKind::linearGradient; }, true},
        {"name", [](Node& n) { n.name = "Renamed"; }, true},
        {"visible", [](Node& n) { n.visible = false; }, true},
        {"locked", [](Node& n) { n.locked = true; }, true},
        {"mask", [](Node& n) { n.isMask = true; }, true},
        {"layout", [](Node& n) { n.layout.mode = LayoutMode::vertical; }, true},
    };
    for (const Case& c : cases) {
        Document after = before;
        after.mutate(f.image, c.change);
        const DocumentChange change{before, after, {f.image}};
        EXPECT_EQ(LayerTree::affectsRows(change), c.affects) << c.what;
    }
    EXPECT_TRUE(LayerTree::affectsRows(DocumentChange{before, before, {}})) << "empty ids";
    EXPECT_FALSE(LayerTree::affectsRows(DocumentChange{before, before, {f.image}})) << "same stored node";
    Document removed = before;
    removed.remove(f.masked);
    EXPECT_TRUE(LayerTree::affectsRows(DocumentChange{before, removed, {f.masked}})) << "removed";
    EXPECT_FALSE(LayerTree::affectsRows(DocumentChange{before, before, {NodeID{0xDEAD}}}))
        << "missing in both";
}

/// Rows: A (frame, expanded) > [A2, A1 (frame, collapsed) > a], B (rectangle), I (instance, expanded) > [i].
struct DropFixture : LeftFixture {
    NodeID a, a1, a1child, a2, b, inst, ichild;
    std::vector<LayerRow> rows;
    DropFixture() {
        inst = add(NodeKind::instance, page, "I");
        ichild = add(NodeKind::rectangle, inst, "i");
        b = add(NodeKind::rectangle, page, "B");
        a = add(NodeKind::frame, page, "A");
        a1 = add(NodeKind::frame, a, "A1");
        a1child = add(NodeKind::rectangle, a1, "a");
        a2 = add(NodeKind::rectangle, a, "A2");
        rows = LayerTree::flatten(doc, page, {a, inst});
    }
    std::optional<LayerDrop> drop(std::vector<NodeID> moving, int row, double fraction, int depth) const {
        return LayerTree::drop(rows, doc, page, moving, row, fraction, depth);
    }
};

TEST(LayerDropTest, DropCases) {
    DropFixture f;
    // rows: 0 A, 1 A2, 2 A1, 3 B, 4 I, 5 i
    ASSERT_EQ(f.rows.size(), 6u);
    ASSERT_EQ(f.rows[2].id, f.a1);
    struct Case {
        const char* what;
        std::vector<NodeID> moving;
        int row;
        double fraction;
        int depth;
        std::optional<LayerDrop> expected;
    };
    const Case cases[] = {
        {"into a collapsed frame", {f.b}, 2, 0.5, 0, LayerDrop{f.a1, std::nullopt, 2, 2, true}},
        {"0.28 is a gap", {f.b}, 2, 0.28, 1, LayerDrop{f.a, f.a2, 2, 1, false}},
        {"0.72 is a gap below", {f.b}, 2, 0.72, 1, LayerDrop{f.a, f.a1, 3, 1, false}},
        {"gap 0", {f.b}, 0, 0.1, 5, LayerDrop{f.page, std::nullopt, 0, 0, false}},
        {"under an expanded container: into it", {f.b}, 0, 0.8, 0, LayerDrop{f.a, std::nullopt, 1, 1, false}},
        {"under an expanded instance: beside it", {f.b}, 4, 0.8, 5, LayerDrop{f.page, f.inst, 5, 0, false}},
        {"last gap inside an instance takes nothing", {f.b}, 5, 0.9, 1, std::nullopt},
        {"last gap at depth 0", {f.b}, 5, 0.9, 0, LayerDrop{f.page, f.inst, 6, 0, false}},
        {"a moved row falls through to a gap", {f.a1}, 2, 0.5, 1, LayerDrop{f.a, f.a2, 3, 1, false}},
        {"a gap inside the moved set", {f.a}, 2, 0.8, 2, std::nullopt},
        {"the gap under itself keeps the order", {f.b}, 3, 0.8, 0, LayerDrop{f.page, f.a, 4, 0, false}},
        {"next to a leaf", {f.a2}, 3, 0.5, 0, LayerDrop{f.page, f.b, 4, 0, false}},
        {"bad row", {f.b}, 9, 0.5, 0, std::nullopt},
        {"nothing moving", {}, 1, 0.5, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.drop(c.moving, c.row, c.fraction, c.depth), c.expected) << c.what;
    }
}

TEST(LayerDropTest, LastGapDepthsWalkOutToAncestors) {
    DropFixture f;
    // Expand A1 so that its child is the deepest last row of A's subtree: rows 0 A, 1 A2, 2 A1, 3 a.
    const std::vector<LayerRow> rows = LayerTree::flatten(f.doc, f.page, {f.a, f.a1});
    const std::vector<LayerRow> upToA(rows.begin(), rows.begin() + 4);
    const auto at = [&](int depth) { return LayerTree::drop(upToA, f.doc, f.page, {f.b}, 3, 0.9, depth); };
    EXPECT_EQ(at(2), (LayerDrop{f.a1, f.a1child, 4, 2, false}));
    EXPECT_EQ(at(1), (LayerDrop{f.a, f.a1, 4, 1, false}));
    EXPECT_EQ(at(0), (LayerDrop{f.page, f.a, 4, 0, false}));
    EXPECT_EQ(at(-4), at(0));
    EXPECT_EQ(at(7), at(2));
}

TEST(LayerDropTest, FindRowsOnlyTakeGaps) {
    DropFixture f;
    std::vector<LayerRow> rows;
    for (const NodeID id : {f.a2, f.a1child}) {
        rows.push_back(*LayerTree::findRow(f.doc, id, false));
    }
    EXPECT_EQ(LayerTree::drop(rows, f.doc, f.page, {f.b}, 0, 0.5, 0), (LayerDrop{f.a, f.a2, 1, 0, false}));
    EXPECT_EQ(LayerTree::drop(rows, f.doc, f.page, {f.b}, 1, 0.9, 0),
              (LayerDrop{f.a1, f.a1child, 2, 0, false}));
}

TEST(LayerDropTest, MovedSiblingsAreSkippedForBelow) {
    DropFixture f;
    // Dropping A2 and A1 into the gap under A1 at depth 1: the sibling is moved, so the next
    // unmoved child further to the front is taken; none is left.
    EXPECT_EQ(f.drop({f.a1, f.a2}, 2, 0.9, 1), (LayerDrop{f.a, std::nullopt, 3, 1, false}));
}

} // namespace
} // namespace pelto::test
