// The GPU scene builder recurses once per level of the tree: at the deepest nesting a document may
// hold, it must stay inside the smallest worker stack.

#include "gpu/SceneBuilder.h"
#include "render/scene/DeepTrees.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pelto {
namespace deeptreescenetest {

using namespace scenetest;

TEST(DeepTreeScene, TheDeepestTreeBuildsOnAWorkerStack) {
    for (const DeepCase& c : deepCases) {
        measureDeepWalk("SceneBuilder", c, [&](const Scene& s, NodeID outer) {
            SceneCaches caches;
            SceneBuilder b(s.doc, RenderOptions(), caches);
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
}

} // namespace deeptreescenetest
} // namespace pelto
