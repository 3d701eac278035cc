#pragma once

// The deepest trees a document may hold, for the walks that recurse once per level (layout,
// rendering, export, the GPU scene builder): each must stay inside the smallest worker stack.

#include "SmallStack.h"
#include "render/scene/SceneFixtures.h"

#include <cstdint>
#include <cstdio>
#include <functional>

namespace pelto::scenetest {

struct DeepCase {
    const char* name;
    /// Configures each of the nested frames.
    std::function<void(Node&)> frame;
};

/// Clipping frames (a clip per level), and translucent frames with drop shadows (a group and a shadow
/// per level, each shadow cast by everything inside it).
inline const DeepCase deepCases[] = {
    {"clipping frames", [](Node& n) { n.clipsContent = true; }},
    {"translucent frames with drop shadows",
     [](Node& n) {
         n.opacity = 0.999;
         n.effects = std::vector<Effect>{Effect::dropShadow({0, 0, 0, 0.01}, {1, 1}, 2, 0)};
     }},
};

/// Frames `levels - 1` deep below the page, each a twentieth of a unit inside its parent, around a red
/// 20 × 20 rectangle at depth `levels`; returns the outermost frame.
inline NodeID nestedFrames(Scene& s, std::int64_t levels, const DeepCase& c) {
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

/// Runs `walk` on a worker stack over scenes of `c` at half the deepest nesting and at the deepest, and
/// prints the stack it took per level.
inline void measureDeepWalk(const char* what, const DeepCase& c,
                            const std::function<void(const Scene&, NodeID)>& walk) {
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

} // namespace pelto::scenetest
