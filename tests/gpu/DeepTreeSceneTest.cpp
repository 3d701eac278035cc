// The GPU scene builder recurses once per level of the tree: at the deepest nesting a document may
// hold, it must stay inside the smallest worker stack.

#include "SmallStack.h"

#include "gpu/SceneBuilder.h"
#include "render/scene/SceneFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace pelto {
namespace {

using namespace scenetest;

struct DeepCase {
    const char* name;
    std::function<void(Node&)> frame;
};

TEST(DeepTreeScene, TheDeepestTreeBuildsOnAWorkerStack) {
    const DeepCase cases[] = {
        {"clipping frames", [](Node& n) { n.clipsContent = true; }},
        {"translucent frames with drop shadows",
         [](Node& n) {
             n.opacity = 0.999;
             n.effects = std::vector<Effect>{Effect::dropShadow({0, 0, 0, 0.01}, {1, 1}, 2, 0)};
         }},
    };
    for (const DeepCase& c : cases) {
        const std::int64_t depths[2] = {Document::maxDepth / 2, Document::maxDepth};
        std::size_t used[2] = {};
        for (int i = 0; i < 2; ++i) {
            Scene s;
            NodeID parent = s.page;
            NodeID outer;
            for (std::int64_t k = 1; k < depths[i]; ++k) {
                parent = s.add(parent, NodeKind::frame, {{k == 1 ? 0.0 : 0.05, 0}, {60, 60}}, c.frame);
                if (k == 1)
                    outer = parent;
            }
            s.add(parent, NodeKind::rectangle, {{5, 5}, {20, 20}},
                  [](Node& n) { n.fills = std::vector<Paint>{solidPaint(red)}; });
            used[i] = testing::runOnStack(testing::workerStackBytes, [&] {
                SceneBuilder b(s.doc, RenderOptions());
                b.node(s.doc.box(outer), AffineTransform::identity());
                b.finish();
                EXPECT_TRUE(b.open.empty()) << c.name;
                const bool filled = std::any_of(b.items.begin(), b.items.end(), [](const GPU::Item& item) {
                    return item.kind() == GPU::ItemKind::fill;
                });
                EXPECT_TRUE(filled || b.unsupported)
                    << c.name << ": the deepest rectangle is drawn or left to Cairo";
            });
        }
        std::printf(
            "SceneBuilder (%s): %zu bytes of stack at %lld levels, about %lld per level\n", c.name, used[1],
            static_cast<long long>(depths[1]),
            static_cast<long long>((used[1] - used[0]) / static_cast<std::size_t>(depths[1] - depths[0])));
    }
}

} // namespace
} // namespace pelto
