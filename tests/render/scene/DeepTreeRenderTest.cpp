// The Cairo scene renderer and SVG export recurse once per level of the tree: at the deepest nesting
// a document may hold, each must stay inside the smallest worker stack.

#include "SceneFixtures.h"
#include "SmallStack.h"

#include "render/export/Exporter.h"
#include "render/scene/SceneRenderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace pelto {
namespace {

using namespace scenetest;

struct DeepCase {
    const char* name;
    /// Configures each of the nested frames.
    std::function<void(Node&)> frame;
};

// Frames `levels - 1` deep below the page, each 1 unit inside its parent, around a red 20 × 20
// rectangle at depth `levels`; returns the outermost frame.
NodeID nestedFrames(Scene& s, std::int64_t levels, const DeepCase& c) {
    NodeID parent = s.page;
    NodeID outer;
    for (std::int64_t k = 1; k < levels; ++k) {
        parent = s.add(parent, NodeKind::frame, {{k == 1 ? 0.0 : 0.05, 0}, {60, 60}}, c.frame);
        if (k == 1)
            outer = parent;
    }
    s.add(parent, NodeKind::rectangle, {{5, 5}, {20, 20}},
          [](Node& n) { n.fills = std::vector<Paint>{solidPaint(red)}; });
    return outer;
}

const DeepCase cases[] = {
    {"clipping frames", [](Node& n) { n.clipsContent = true; }},
    {"translucent frames with drop shadows",
     [](Node& n) {
         n.opacity = 0.999;
         n.effects = std::vector<Effect>{Effect::dropShadow({0, 0, 0, 0.01}, {1, 1}, 2, 0)};
     }},
};

// Runs `walk` on a worker stack over scenes at half the deepest nesting and at the deepest, and
// prints the stack it took per level.
void measure(const char* what, const DeepCase& c, const std::function<void(const Scene&, NodeID)>& walk) {
    const std::int64_t depths[2] = {Document::maxDepth / 2, Document::maxDepth};
    std::size_t used[2] = {};
    for (int i = 0; i < 2; ++i) {
        Scene s;
        const NodeID outer = nestedFrames(s, depths[i], c);
        used[i] = testing::runOnStack(testing::workerStackBytes, [&] { walk(s, outer); });
    }
    std::printf(
        "%s (%s): %zu bytes of stack at %lld levels, about %lld per level\n", what, c.name, used[1],
        static_cast<long long>(depths[1]),
        static_cast<long long>((used[1] - used[0]) / static_cast<std::size_t>(depths[1] - depths[0])));
}

TEST(DeepTreeRender, TheDeepestTreeDrawsOnAWorkerStack) {
    for (const DeepCase& c : cases) {
        measure("renderPage", c, [&](const Scene& s, NodeID) {
            Surface surface(64, 64);
            s.render(surface);
            EXPECT_GT(surface.at(15, 15).a, 0) << c.name << ": the deepest rectangle is drawn";
            EXPECT_GT(surface.at(15, 15).r, surface.at(15, 15).g) << c.name;
        });
    }
}

TEST(DeepTreeRender, TheDeepestTreeExportsToSVGOnAWorkerStack) {
    for (const DeepCase& c : cases) {
        measure("Exporter::svg", c, [&](const Scene& s, NodeID outer) {
            const std::optional<std::string> svg = Exporter::svg(s.doc, outer);
            ASSERT_TRUE(svg.has_value()) << c.name;
            EXPECT_NE(svg->find("<path"), std::string::npos)
                << c.name << ": the deepest rectangle is written";
        });
    }
}

} // namespace
} // namespace pelto
