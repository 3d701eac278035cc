// Where combining places a component set when its variants come from parents that are turned or
// scaled differently: the set lies in the first variant's parent, so every variant's outline is taken
// into that space before the joint bounds are formed.

#include "ComponentFixtures.h"
#include "core/document/components/ComponentLinks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <string>
#include <vector>

namespace pelto {
namespace componentsetplacementtest {

using testing::ComponentDoc;

// The corners of the layer's box in the space of `space`.
std::vector<Point> cornersIn(const Document& doc, NodeID layer, NodeID space) {
    const AffineTransform toSpace =
        doc.absoluteTransform(layer).concatenating(doc.absoluteTransform(space).inverted());
    const Node& n = *doc.find(layer);
    std::vector<Point> out;
    for (Point p :
         {Point{0, 0}, Point{n.size.width, 0}, Point{n.size.width, n.size.height}, Point{0, n.size.height}})
        out.push_back(toSpace.apply(p));
    return out;
}

TEST(ComponentSetPlacement, TheSetEnclosesVariantsFromTurnedAndScaledParents) {
    struct Case {
        const char* name;
        AffineTransform holder; // the frame that holds one of the variants
        bool firstInHolder;     // whether the first variant (the set's place) is the held one
    };
    const double turn = std::numbers::pi / 6;
    const Case cases[] = {
        {"second variant in a turned frame",
         AffineTransform::rotation(turn).concatenating(AffineTransform::translation(400, 100)), false},
        {"first variant in a turned frame",
         AffineTransform::rotation(turn).concatenating(AffineTransform::translation(400, 100)), true},
        {"second variant in a scaled frame",
         AffineTransform::scale(2, 0.5).concatenating(AffineTransform::translation(-300, 50)), false},
        {"first variant in a turned and scaled frame",
         AffineTransform::scale(0.5, 3).concatenating(AffineTransform::rotation(-turn)), true},
    };
    for (const Case& c : cases) {
        ComponentDoc f;
        const NodeID holder = f.layer(NodeKind::frame, f.page, "Holder", [&](Node& n) {
            n.transform = c.holder;
            n.size = {500, 500};
        });
        // In document order the held variant comes first, the holder being first on the page.
        const NodeID held = f.component("Tab/Held", holder);
        f.doc.mutate(held, [](Node& n) {
            n.transform = AffineTransform::translation(20, 30);
            n.size = {80, 40};
        });
        const NodeID loose = f.component("Tab/Loose");
        f.doc.mutate(loose, [](Node& n) {
            n.transform = AffineTransform::translation(-50, 260);
            n.size = {60, 120};
        });
        if (!c.firstInHolder)
            f.doc.reorder(loose, 0); // the loose variant comes first
        const std::vector<NodeID> ids{held, loose};
        const std::vector<Rect> before{f.doc.absoluteBounds(held), f.doc.absoluteBounds(loose)};

        const std::optional<NodeID> set = combineAsVariants(f.doc, ids);
        ASSERT_TRUE(set.has_value()) << c.name;
        EXPECT_EQ(f.doc.parent(*set), c.firstInHolder ? holder : f.page) << c.name;
        const Node& s = *f.doc.find(*set);
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
        for (NodeID v : ids) {
            for (Point p : cornersIn(f.doc, v, *set)) {
                minX = std::min(minX, p.x);
                minY = std::min(minY, p.y);
                maxX = std::max(maxX, p.x);
                maxY = std::max(maxY, p.y);
            }
        }
        // Every corner lies inside, and the joint bounds touch the margin on each side.
        EXPECT_NEAR(minX, 16, 1e-9) << c.name;
        EXPECT_NEAR(minY, 16, 1e-9) << c.name;
        EXPECT_NEAR(maxX, s.size.width - 16, 1e-9) << c.name;
        EXPECT_NEAR(maxY, s.size.height - 16, 1e-9) << c.name;
        for (std::size_t k = 0; k < ids.size(); ++k) {
            const Rect after = f.doc.absoluteBounds(ids[k]);
            EXPECT_NEAR(after.minX(), before[k].minX(), 1e-9) << c.name << ": the variants keep their places";
            EXPECT_NEAR(after.minY(), before[k].minY(), 1e-9) << c.name;
        }
    }
}

} // namespace componentsetplacementtest
} // namespace pelto
