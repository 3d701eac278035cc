#include "LayoutTestSupport.h"

#include "core/document/file/DocumentFile.h"
#include "layout/LayoutEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace pelto {
namespace layoutenginetest {

using test::LayoutTree;

TEST(ApproximateMeasure, Table) {
    struct Case {
        const char* name;
        std::u16string text;
        double fontSize;
        std::optional<double> width;
        LineHeight lineHeight;
        TextMetrics expected;
    };
    const std::vector<Case> cases = {
        {"one line, no width", u"abcde", 10, std::nullopt, {}, {{30, 12}, 9.6}},
        {"wraps two characters per line", u"abcde", 10, 12, {}, {{12, 36}, 9.6}},
        {"empty text is one empty line", u"", 10, std::nullopt, {}, {{0, 12}, 9.6}},
        {"line feeds keep empty pieces", u"ab\n\nabcd", 10, std::nullopt, {}, {{24, 36}, 9.6}},
        {"pixel line height", u"ab", 10, std::nullopt, {LineHeightUnit::pixels, 20}, {{12, 20}, 16}},
        {"percent line height", u"ab", 10, std::nullopt, {LineHeightUnit::percent, 150}, {{12, 15}, 12}},
        {"user-perceived characters, not code units",
         u"e\u0301\U0001F600",
         10,
         std::nullopt,
         {},
         {{12, 12}, 9.6}},
        {"a width of 0 does not wrap", u"abc", 10, 0.0, {}, {{18, 12}, 9.6}},
        {"font size 0 gives no width and never wraps",
         u"abcde",
         0,
         12,
         {LineHeightUnit::pixels, 10},
         {{0, 10}, 8}},
        {"negative font size is treated like 0",
         u"abcde",
         -4,
         12,
         {LineHeightUnit::pixels, 10},
         {{0, 10}, 8}},
    };
    for (const Case& c : cases) {
        TextData t;
        t.characters = c.text;
        t.style.fontSize = c.fontSize;
        t.style.lineHeight = c.lineHeight;
        const TextMetrics m = LayoutContext::approximateMeasure(t, c.width);
        EXPECT_NEAR(m.size.width, c.expected.size.width, 1e-9) << c.name;
        EXPECT_NEAR(m.size.height, c.expected.size.height, 1e-9) << c.name;
        EXPECT_NEAR(m.firstBaseline, c.expected.firstBaseline, 1e-9) << c.name;
    }
}

// Two branches of nested rows and columns; a change in one must not write the other.
struct TwoBranches {
    LayoutTree t;
    NodeID root, left, right, leftLeaf, rightLeaf;

    TwoBranches() {
        const auto hugging = [](Node& n) {
            n.sizingH = SizingMode::hug;
            n.sizingV = SizingMode::hug;
        };
        root = t.frame(t.page, LayoutMode::horizontal, {1, 1}, hugging);
        left = t.frame(root, LayoutMode::vertical, {1, 1}, hugging);
        right = t.frame(root, LayoutMode::vertical, {1, 1}, hugging);
        leftLeaf = t.rect(left, {10, 10});
        t.rect(left, {20, 10});
        rightLeaf = t.text(right, u"abc", 10);
        LayoutEngine::layoutAll(t.doc, LayoutContext::approximate());
        t.doc.takeChanges();
    }
};

TEST(LayoutEngine, UnchangedTreeGetsNoWrites) {
    TwoBranches b;
    const std::uint64_t stamp = b.t.doc.subtreeStamp(b.root);
    LayoutEngine::update(b.t.doc, {b.root, b.left, b.leftLeaf, b.rightLeaf}, LayoutContext::approximate());
    LayoutEngine::layoutAll(b.t.doc, LayoutContext::approximate());
    LayoutEngine::update(b.t.doc, {}, LayoutContext::approximate());
    EXPECT_TRUE(b.t.doc.changes().isEmpty());
    EXPECT_EQ(b.t.doc.subtreeStamp(b.root), stamp);
}

TEST(LayoutEngine, OneChangeWritesOnlyTheDirtyPath) {
    TwoBranches b;
    const std::uint64_t rightStamp = b.t.doc.subtreeStamp(b.right);
    const std::uint64_t rightLeafStamp = b.t.doc.subtreeStamp(b.rightLeaf);
    int measured = 0;
    LayoutContext counting{[&](const TextData& text, std::optional<double> width) {
        ++measured;
        return LayoutContext::approximateMeasure(text, width);
    }};
    b.t.doc.mutate(b.leftLeaf, [](Node& n) { n.size = {50, 10}; });
    b.t.doc.takeChanges();
    LayoutEngine::update(b.t.doc, {b.leftLeaf}, counting);
    EXPECT_EQ(b.t.doc.changes().ids(), (std::set<NodeID>{b.root, b.left, b.right}));
    EXPECT_EQ(b.t.at(b.left).size, (Size{50, 20}));
    EXPECT_EQ(b.t.at(b.root).size, (Size{50 + 18, 20}));
    EXPECT_EQ(b.t.bounds(b.right).minX(), 50); // moved, not re-laid out
    EXPECT_EQ(measured, 0);                    // the other branch answered from stored sizes
    EXPECT_NE(b.t.doc.subtreeStamp(b.right), rightStamp);
    EXPECT_EQ(b.t.doc.subtreeStamp(b.rightLeaf), rightLeafStamp);
}

TEST(LayoutEngine, WritesAreNeverOverrides) {
    TwoBranches b;
    b.t.doc.mutate(b.left, [](Node& n) { n.sourceID = NodeID(12345); });
    b.t.doc.mutate(b.leftLeaf, [](Node& n) { n.size = {50, 10}; });
    LayoutEngine::update(b.t.doc, {b.leftLeaf}, LayoutContext::approximate());
    EXPECT_TRUE(b.t.doc.recordsOverrides());
    EXPECT_TRUE(b.t.at(b.left).overrides->empty());
}

TEST(LayoutEngine, ResizeTable) {
    struct Case {
        const char* name;
        NodeKind kind;
        Size to;
        std::function<void(Node&)> configure;
        Size expected;
        std::function<bool(const Node&)> check;
    };
    const auto always = [](const Node&) { return true; };
    const std::vector<Case> cases = {
        {"above the maximum stores the maximum",
         NodeKind::rectangle,
         {300, 10},
         [](Node& n) { n.maxWidth = 100; },
         {100, 10},
         [](const Node& n) { return n.sizingH == SizingMode::fixed; }},
        {"a minimum above the maximum wins",
         NodeKind::rectangle,
         {300, 10},
         [](Node& n) {
             n.maxWidth = 100;
             n.minWidth = 150;
         },
         {150, 10},
         always},
        {"negative sizes become 0", NodeKind::rectangle, {-5, 10}, {}, {0, 10}, always},
        {"a line's height alone never changes", NodeKind::line, {40, 30}, {}, {40, 0}, always},
        {"a line changes only its width", NodeKind::line, {80, 30}, {}, {80, 0}, always},
        {"a width-only resize makes text auto-height and hugging",
         NodeKind::text,
         {80, 40},
         [](Node& n) { n.text = Cow<TextData>(TextData(u"abc", {})); },
         {80, 14}, // one line at font size 12 (auto line height 14)
         [](const Node& n) {
             return (*n.text)->autoResize == TextAutoResize::height && n.sizingV == SizingMode::hug &&
                    n.sizingH == SizingMode::fixed;
         }},
        {"a height resize makes text fixed",
         NodeKind::text,
         {40, 90},
         [](Node& n) {
             n.text = Cow<TextData>(TextData(u"abc", {}));
             n.sizingH = SizingMode::hug;
         },
         {40, 90},
         [](const Node& n) {
             return (*n.text)->autoResize == TextAutoResize::none && n.sizingH == SizingMode::fixed &&
                    n.sizingV == SizingMode::fixed;
         }},
    };
    for (const Case& c : cases) {
        LayoutTree t;
        const NodeID id = t.doc.create(c.kind, std::nullopt, t.page, std::nullopt, [&](Node& n) {
            n.size = c.kind == NodeKind::line ? Size{40, 0} : Size{40, 40};
            if (c.configure)
                c.configure(n);
        });
        if (c.kind == NodeKind::text)
            t.doc.mutate(id, [](Node& n) { n.size = {40, 40}; });
        LayoutEngine::resize(t.doc, id, c.to, LayoutContext::approximate());
        EXPECT_NEAR(t.at(id).size.width, c.expected.width, 1e-9) << c.name;
        EXPECT_NEAR(t.at(id).size.height, c.expected.height, 1e-9) << c.name;
        EXPECT_TRUE(c.check(t.at(id))) << c.name;
    }
}

TEST(LayoutEngine, ResizeThatChangesNothingWritesNothing) {
    LayoutTree t;
    const NodeID rect = t.rect(t.page, {40, 40});
    const NodeID line = t.doc.create(NodeKind::line, std::nullopt, t.page, std::nullopt, [](Node& n) {
        n.size = {40, 0};
    });
    t.doc.takeChanges();
    LayoutEngine::resize(t.doc, t.page, {10, 10}, LayoutContext::approximate());
    LayoutEngine::resize(t.doc, rect, {40.0000001, 39.9999999}, LayoutContext::approximate());
    LayoutEngine::resize(t.doc, line, {40, 25}, LayoutContext::approximate());
    LayoutEngine::resize(t.doc, NodeID(999999), {10, 10}, LayoutContext::approximate());
    EXPECT_TRUE(t.doc.changes().isEmpty());
}

TEST(LayoutEngine, ResizingAChildRelaysItsAutoLayoutParent) {
    LayoutTree t;
    const NodeID frame = t.frame(t.page, LayoutMode::horizontal, {1, 1}, [](Node& n) {
        n.sizingH = SizingMode::hug;
        n.sizingV = SizingMode::hug;
        n.layout.gap = 5;
    });
    const NodeID a = t.rect(frame, {10, 10});
    const NodeID b = t.rect(frame, {10, 10});
    t.layout(frame);
    LayoutEngine::resize(t.doc, a, {30, 20}, LayoutContext::approximate());
    EXPECT_EQ(t.at(frame).size, (Size{45, 20}));
    EXPECT_EQ(t.bounds(b).minX(), 35);
}

TEST(LayoutEngine, HuggingFrameWithRightConstraintKeepsItsRightEdge) {
    LayoutTree t;
    const NodeID outer = t.frame(t.page, LayoutMode::none, {400, 400});
    const NodeID frame = t.frame(outer, LayoutMode::horizontal, {20, 10}, [](Node& n) {
        n.sizingH = SizingMode::hug;
        n.constraints.horizontal = Constraint::max;
        n.transform = AffineTransform::translation(100, 0);
    });
    const NodeID leaf = t.rect(frame, {20, 10});
    t.layout(frame);
    t.doc.mutate(leaf, [](Node& n) { n.size.width = 60; });
    t.layout(leaf);
    EXPECT_EQ(t.at(frame).size.width, 60);
    EXPECT_EQ(t.bounds(frame).maxX(), 120);

    // Directly on a page nothing anchors: a page is not frame-like.
    const NodeID onPage = t.frame(t.page, LayoutMode::horizontal, {20, 10}, [](Node& n) {
        n.sizingH = SizingMode::hug;
        n.constraints.horizontal = Constraint::max;
    });
    const NodeID leaf2 = t.rect(onPage, {60, 10});
    t.layout(leaf2);
    EXPECT_EQ(t.bounds(onPage), (Rect{{0, 0}, {60, 10}}));
}

TEST(LayoutEngine, StandaloneTextFollowsItsContentAroundItsAlignment) {
    LayoutTree t;
    const NodeID text = t.text(t.page, u"ab", 10, [](Node& n) {
        n.text->write().alignH = TextAlignH::center;
        n.size = {12, 12};
        n.transform = AffineTransform::translation(100, 0);
    });
    t.doc.mutate(text, [](Node& n) { n.text->write().characters = u"abcdef"; });
    t.layout(text);
    EXPECT_EQ(t.at(text).size, (Size{36, 12}));
    EXPECT_EQ(t.at(text).transform.tx, 88);
}

TEST(LayoutEngine, TextInAFlowIsSizedByItsFrame) {
    LayoutTree t;
    const NodeID frame =
        t.frame(t.page, LayoutMode::vertical, {100, 1}, [](Node& n) { n.sizingV = SizingMode::hug; });
    const NodeID text = t.text(frame, u"abcdefghij", 10, [](Node& n) {
        n.sizingH = SizingMode::fill;
        n.text->write().autoResize = TextAutoResize::height;
    });
    t.layout(text);
    // 100 wide fits 16 characters of 6: one line.
    EXPECT_EQ(t.at(text).size, (Size{100, 12}));
    EXPECT_EQ(t.at(frame).size, (Size{100, 12}));
}

TEST(LayoutEngine, EmptyGroupMetWhileDrainingIsRemoved) {
    LayoutTree t;
    const NodeID frame =
        t.frame(t.page, LayoutMode::horizontal, {1, 1}, [](Node& n) { n.sizingH = SizingMode::hug; });
    const NodeID group = t.doc.create(NodeKind::group, std::nullopt, frame);
    t.rect(frame, {10, 10});
    LayoutEngine::update(t.doc, {group}, LayoutContext::approximate());
    EXPECT_FALSE(t.doc.contains(group));
    EXPECT_EQ(t.at(frame).size.width, 10);
}

// Sizes near the largest double are legal in a file, and their sums overflow. Layout stores no value
// that is not finite, so the document can still be saved.
TEST(LayoutEngine, HugeSizesNeverBecomeInfinite) {
    constexpr double huge = 1e308;
    test::LayoutTree t;
    const auto hugging = [](Node& n) {
        n.sizingH = SizingMode::hug;
        n.sizingV = SizingMode::hug;
    };
    const NodeID row = t.frame(t.page, LayoutMode::horizontal, {10, 10}, hugging);
    const NodeID column = t.frame(t.page, LayoutMode::vertical, {100, 100}, [](Node& n) {
        n.layout.primaryAlign = LayoutAlign::center;
        n.layout.counterAlign = LayoutAlign::center;
    });
    const NodeID nested = t.frame(row, LayoutMode::vertical, {10, 10}, hugging);
    std::vector<NodeID> layers = {row, column, nested};
    for (const NodeID parent : {row, row, column, column, nested, nested})
        layers.push_back(t.rect(parent, {huge, huge}));
    LayoutEngine::layoutAll(t.doc, LayoutContext::approximate());
    for (const NodeID id : layers) {
        const Node& n = t.at(id);
        const AffineTransform& m = n.transform;
        for (const double v : {n.size.width, n.size.height, m.a, m.b, m.c, m.d, m.tx, m.ty})
            EXPECT_TRUE(std::isfinite(v)) << n.name << ": " << v;
    }
    EXPECT_NO_THROW((void)DocumentFile::encode(t.doc));
}

} // namespace layoutenginetest
} // namespace pelto
