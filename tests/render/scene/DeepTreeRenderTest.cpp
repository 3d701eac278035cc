// The Cairo scene renderer and SVG export recurse once per level of the tree: at the deepest nesting
// a document may hold, each must stay inside the smallest worker stack.

#include "DeepTrees.h"

#include "render/export/Exporter.h"
#include "render/scene/SceneRenderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace pelto {
namespace deeptreerendertest {

using namespace scenetest;

TEST(DeepTreeRender, TheDeepestTreeDrawsOnAWorkerStack) {
    for (const DeepCase& c : deepCases) {
        measureDeepWalk("renderPage", c, [&](const Scene& s, NodeID) {
            Surface surface(64, 64);
            s.render(surface);
            EXPECT_GT(surface.at(15, 15).a, 0) << c.name << ": the deepest rectangle is drawn";
            EXPECT_GT(surface.at(15, 15).r, surface.at(15, 15).g) << c.name;
        });
    }
}

TEST(DeepTreeRender, TheDeepestTreeExportsToSVGOnAWorkerStack) {
    for (const DeepCase& c : deepCases) {
        measureDeepWalk("Exporter::svg", c, [&](const Scene& s, NodeID outer) {
            const std::optional<std::string> svg = Exporter::svg(s.doc, outer);
            ASSERT_TRUE(svg.has_value()) << c.name;
            EXPECT_NE(svg->find("<path"), std::string::npos)
                << c.name << ": the deepest rectangle is written";
        });
    }
}

} // namespace deeptreerendertest
} // namespace pelto
