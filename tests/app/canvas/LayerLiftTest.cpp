// When moving layers are lifted out of the tiles, and how a peer's lifted drag glides.

#include "app/canvas/LayerLift.h"

#include "core/document/tree/Document.h"

#include <gtest/gtest.h>

namespace pelto::layerlifttest {

using LayerLift::Origin;
using LayerLift::Plan;

struct Page {
    Document doc;
    NodeID page = doc.pages().front();
    NodeID add(NodeKind kind, const Rect& frame, NodeID parent, const std::function<void(Node&)>& more = {}) {
        return doc.create(kind, "Layer", parent, std::nullopt, [&](Node& n) {
            n.transform = AffineTransform::translation(frame.minX(), frame.minY());
            n.size = frame.size;
            if (more)
                more(n);
        });
    }
    NodeID add(const Rect& frame, const std::function<void(Node&)>& more = {}) {
        return add(NodeKind::rectangle, frame, page, more);
    }
};

const Rect screen{{0, 0}, {1000, 800}};

TEST(LayerLift, OnlyLargeTopLevelNormalLayersAreLifted) {
    Page p;
    const NodeID small = p.add({{0, 0}, {100, 100}});
    const NodeID large = p.add({{0, 0}, {400, 400}});
    const NodeID huge = p.add({{0, 0}, {5000, 100}});
    const NodeID multiply = p.add({{0, 0}, {400, 400}}, [](Node& n) { n.blendMode = BlendMode::multiply; });
    const NodeID group = p.add(NodeKind::group, {{0, 0}, {400, 400}}, p.page);
    const NodeID nested = p.add(NodeKind::rectangle, {{0, 0}, {400, 400}}, group);
    const NodeID blurred = p.add({{0, 0}, {50, 50}}, [](Node& n) {
        Effect e;
        e.kind = EffectKind::backgroundBlur;
        n.effects = Cow<std::vector<Effect>>(std::vector<Effect>{e});
    });
    struct Case {
        const char* label;
        NodeID id;
        Origin origin;
        bool outline;
        Plan expected;
    };
    const Case cases[] = {
        {"100 x 100 at 2x is 40,000 pixels: the tiles redraw it", small, Origin::local, false, Plan::none},
        {"400 x 400 at 2x is 640,000 pixels: lifted", large, Origin::local, false, Plan::lift},
        {"a peer's small drag is lifted", small, Origin::remote, false, Plan::lift},
        {"wider than 8192 pixels", huge, Origin::local, false, Plan::none},
        {"multiply never", multiply, Origin::local, false, Plan::none},
        {"inside a group never", nested, Origin::local, false, Plan::none},
        {"outline mode never", large, Origin::local, true, Plan::none},
        {"a backdrop is lifted live, whatever its size", blurred, Origin::local, false, Plan::liveLift},
    };
    for (const Case& c : cases) {
        const NodeID ids[] = {c.id};
        const auto d = LayerLift::plan(p.doc, p.page, ids, c.origin, 2, screen, c.outline);
        EXPECT_EQ(d.plan, c.expected) << c.label;
    }
    const NodeID ids[] = {large};
    const auto d = LayerLift::plan(p.doc, p.page, ids, Origin::local, 2, screen, false);
    EXPECT_EQ(d.pixelWidth, 800);
    EXPECT_EQ(d.pixelHeight, 800);
    EXPECT_EQ(d.area, (Rect{{0, 0}, {400, 400}}));
    EXPECT_TRUE(LayerLift::showsBackdrop(blurred, p.doc));
    EXPECT_FALSE(LayerLift::showsBackdrop(large, p.doc));
}

TEST(LayerLift, APeersDragIsLiftedOnlyWithinHalfAScreen) {
    Page p;
    const NodeID near = p.add({{1400, 0}, {50, 50}});
    const NodeID far = p.add({{1600, 0}, {50, 50}});
    for (const auto& [id, expected] : {std::pair{near, Plan::lift}, std::pair{far, Plan::none}}) {
        const NodeID ids[] = {id};
        EXPECT_EQ(LayerLift::plan(p.doc, p.page, ids, Origin::remote, 1, screen, false).plan, expected);
    }
}

TEST(LayerLift, FlowContainers) {
    Page p;
    const auto autoLayout = [](Node& n) { n.layout.mode = LayoutMode::horizontal; };
    const NodeID row = p.add(NodeKind::frame, {{0, 0}, {300, 100}}, p.page, autoLayout);
    const NodeID a = p.add(NodeKind::rectangle, {{0, 0}, {100, 100}}, row);
    const NodeID b = p.add(NodeKind::rectangle, {{100, 0}, {100, 100}}, row,
                           [](Node& n) { n.layoutChild.positioning = LayoutPositioning::absolute; });
    const NodeID faded =
        p.add(NodeKind::group, {{0, 200}, {300, 100}}, p.page, [](Node& n) { n.opacity = 0.5; });
    const NodeID inner = p.add(NodeKind::frame, {{0, 200}, {300, 100}}, faded, autoLayout);
    const NodeID c = p.add(NodeKind::rectangle, {{0, 200}, {100, 100}}, inner);
    const NodeID plain = p.add({{0, 400}, {10, 10}});
    struct Case {
        const char* label;
        std::vector<NodeID> movers;
        std::optional<NodeID> expected;
    };
    const Case cases[] = {
        {"an automatic child of an auto-layout frame", {a}, row},
        {"an absolute child is not", {a, b}, std::nullopt},
        {"inside a half-transparent group", {c}, std::nullopt},
        {"a layer of the page", {plain}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& k : cases)
        EXPECT_EQ(LayerLift::flowContainer(k.movers, p.doc), k.expected) << k.label;
}

TEST(LayerLift, APeersUpdatesGlide) {
    const Viewport view{1, {0, 0}};
    LayerLift::RemoteGlide glide;
    double t = 100;
    EXPECT_EQ(glide.place({0, 0}, view, t), std::nullopt) << "the first place jumps";
    for (int i = 1; i <= 5; ++i) {
        t += 0.05;
        const auto d = glide.place({i * 10.0, 0}, view, t);
        ASSERT_TRUE(d.has_value());
        EXPECT_NEAR(*d, 0.075, 1e-12) << "updates every 50 ms glide 75 ms";
    }
    EXPECT_NEAR(*glide.step(), 0.05, 1e-12);
    EXPECT_EQ(glide.place({50, 0}, view, t + 0.01), std::nullopt) << "nothing moved";
    t += 5;
    glide.place({60, 0}, view, t);
    EXPECT_NEAR(*glide.step(), 0.065, 1e-12) << "a pause counts as 0.1 s";
    EXPECT_EQ(glide.place({70, 0}, Viewport{2, {0, 0}}, t + 0.05), std::nullopt) << "a local zoom jumps";

    LayerLift::RemoteGlide quick;
    t = 0;
    for (int i = 0; i <= 5; ++i) {
        quick.place({i * 10.0, 0}, view, t);
        t += 0.02;
    }
    EXPECT_NEAR(*quick.step(), 0.02, 1e-12);
    quick.place({99, 0}, view, t + 5);
    EXPECT_NEAR(*quick.step(), 0.02, 1e-12) << "0.1 s is more than three steps: kept";
}

} // namespace pelto::layerlifttest
