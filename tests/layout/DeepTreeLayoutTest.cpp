// Layout recurses once per level of the tree: at the deepest nesting a document may hold, it must
// stay inside the smallest worker stack.

#include "SmallStack.h"
#include "layout/LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace pelto {
namespace deeptreelayouttest {

// Nested hugging auto-layout columns `levels` deep below the page, with padding 1 all round, around
// one 10 × 10 rectangle; returns the outermost column.
NodeID nestedColumns(test::LayoutTree& t, std::int64_t levels) {
    NodeID parent = t.page;
    NodeID outer;
    for (std::int64_t k = 1; k < levels; ++k) {
        parent = t.frame(parent, LayoutMode::vertical, {5, 5}, [](Node& n) {
            n.sizingH = SizingMode::hug;
            n.sizingV = SizingMode::hug;
            n.layout.padding = EdgeInsets4::all(1);
        });
        if (k == 1)
            outer = parent;
    }
    t.rect(parent, {10, 10});
    return outer;
}

TEST(DeepTreeLayout, TheDeepestTreeLaysOutOnAWorkerStack) {
    std::size_t used[2] = {};
    const std::int64_t depths[2] = {Document::maxDepth / 2, Document::maxDepth};
    for (int i = 0; i < 2; ++i) {
        test::LayoutTree t;
        const NodeID outer = nestedColumns(t, depths[i]);
        used[i] = testing::runOnStack(testing::workerStackBytes,
                                      [&] { LayoutEngine::layoutAll(t.doc, LayoutContext::approximate()); });
        // Each hugging column adds its padding around the one below.
        const double expected = 10 + 2 * static_cast<double>(depths[i] - 1);
        EXPECT_DOUBLE_EQ(t.at(outer).size.width, expected) << depths[i] << " levels";
        EXPECT_DOUBLE_EQ(t.at(outer).size.height, expected) << depths[i] << " levels";
    }
    std::printf(
        "layoutAll: %zu bytes of stack at %lld levels, about %lld per level\n", used[1],
        static_cast<long long>(depths[1]),
        static_cast<long long>((used[1] - used[0]) / static_cast<std::size_t>(depths[1] - depths[0])));
}

} // namespace deeptreelayouttest
} // namespace pelto
