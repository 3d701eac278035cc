#include "render/scene/RenderOptions.h"

#include "core/model/MoodboardLook.h"
#include "core/model/Node.h"

#include <gtest/gtest.h>

namespace pelto {
namespace renderoptionstest {

TEST(RenderOptions, DefaultsDrawGridsAndHideNothing) {
    const RenderOptions options;
    EXPECT_FALSE(options.outlineMode);
    EXPECT_TRUE(options.showLayoutGrids);
    EXPECT_TRUE(options.hidden.empty());
    EXPECT_EQ(options.minFeatureSize, 0.25);
    EXPECT_FALSE(options.interactive);
    EXPECT_FALSE(options.drawsBackground);
    EXPECT_FALSE(options.canvasBackground.has_value());
    EXPECT_FALSE(options.moodboardBackground.has_value());
    EXPECT_EQ(options.time, 0);
}

TEST(RenderOptions, OnlyMoodboardsFollowingTheAppearanceTakeTheReplacementFill) {
    const RGBA dark{0.1, 0.1, 0.12, 1};
    const Paint lookFill = Paint::solid(MoodboardLook::background, 1);
    const Paint ownFill = Paint::solid(RGBA{0.3, 0.6, 0.9, 1}, 1);
    struct Case {
        const char* name;
        bool moodboard;
        std::vector<Paint> fills;
        std::optional<RGBA> replacement;
        bool replaced;
    };
    const Case cases[] = {
        {"moodboard with the look's fill, replacement set", true, {lookFill}, dark, true},
        {"moodboard with the look's fill, no replacement", true, {lookFill}, std::nullopt, false},
        {"moodboard with its own fill", true, {ownFill}, dark, false},
        {"moodboard with a second fill", true, {lookFill, ownFill}, dark, false},
        {"moodboard with the look's colour at half opacity",
         true,
         {Paint::solid(MoodboardLook::background, 0.5)},
         dark,
         false},
        {"ordinary frame with the look's fill", false, {lookFill}, dark, false},
    };
    for (const Case& c : cases) {
        Node frame(NodeID(7), NodeKind::frame);
        frame.fills = c.fills;
        if (c.moodboard)
            frame.moodboard = MoodboardSource();
        RenderOptions options;
        options.moodboardBackground = c.replacement;
        const std::vector<Paint> drawn = *options.fills(frame);
        if (c.replaced) {
            Paint expected;
            expected.color = dark;
            EXPECT_EQ(drawn, std::vector<Paint>{expected}) << c.name;
        } else {
            EXPECT_EQ(drawn, c.fills) << c.name;
        }
    }
}

} // namespace renderoptionstest
} // namespace pelto
