#include "core/model/BindingKey.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace pelto {
namespace bindingkeytest {

TEST(BindKey, ConstantKeysAreTheirNames) {
    const std::set<std::string_view> expected{
        "width",         "height",         "minWidth",          "maxWidth",         "minHeight",
        "maxHeight",     "opacity",        "visible",           "characters",       "cornerRadius",
        "topLeftRadius", "topRightRadius", "bottomRightRadius", "bottomLeftRadius", "gap",
        "counterGap",    "paddingTop",     "paddingRight",      "paddingBottom",    "paddingLeft",
        "strokeWeight",  "fontSize",       "fontFamily",        "fontStyle",        "fontWeight",
        "lineHeight",    "letterSpacing",  "paragraphSpacing",  "paragraphIndent"};
    EXPECT_EQ(std::set<std::string_view>(BindKey::constants.begin(), BindKey::constants.end()), expected)
        << "every constant once, none missing";
    EXPECT_EQ(BindKey::opacity, "opacity");
    EXPECT_EQ(BindKey::bottomLeftRadius, "bottomLeftRadius");
    for (std::string_view key : BindKey::constants)
        EXPECT_FALSE(BindKey::isTiming(key)) << key;
}

TEST(BindKey, BuiltKeys) {
    struct Case {
        std::string built;
        const char* expected;
    };
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    const Case cases[] = {
        {BindKey::fill(0), "fills/0"},
        {BindKey::stroke(12), "strokes/12"},
        {BindKey::effectColor(1), "effects/1/color"},
        {BindKey::effectRadius(2), "effects/2/radius"},
        {BindKey::effectSpread(10), "effects/10/spread"},
        {BindKey::effectX(3), "effects/3/x"},
        {BindKey::effectY(0), "effects/0/y"},
        {BindKey::reactionDelay(2), "reactions/2/delay"},
        {BindKey::transitionDuration(1, 0), "reactions/1/actions/0/duration"},
        {BindKey::effectX(-1), "effects/-1/x"},
        {BindKey::transitionDuration(-3, 40), "reactions/-3/actions/40/duration"},
        {BindKey::fill(big), "fills/9223372036854775807"},
        {BindKey::fill(std::numeric_limits<std::int64_t>::min()), "fills/-9223372036854775808"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.built, c.expected);
}

TEST(BindKey, IsTiming) {
    struct Case {
        const char* key;
        bool timing;
    };
    const Case cases[] = {
        {"reactions/0/delay", true},
        {"reactions/1/actions/0/duration", true},
        {"reactions/", true},
        {"reactions", false},
        {"reaction", false},
        {"fills/0", false},
        {"Reactions/0/delay", false},
        {"/reactions/0/delay", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BindKey::isTiming(c.key), c.timing) << c.key;
}

TEST(BindKey, Pieces) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(BindKey::pieces("effects/0/x"), (V{"effects", "0", "x"}));
    EXPECT_EQ(BindKey::pieces("//effects//0/x/"), (V{"effects", "0", "x"}));
    EXPECT_EQ(BindKey::pieces(""), V{});
    EXPECT_EQ(BindKey::pieces("///"), V{});
    EXPECT_EQ(BindKey::pieces("opacity"), V{"opacity"});
}

TEST(BindKey, EffectKeysReadBack) {
    using BindKey::EffectField;
    using BindKey::EffectSlot;
    struct Case {
        std::string key;
        std::size_t effects;
        std::optional<EffectSlot> slot;
    };
    const Case cases[] = {
        {"effects/0/radius", 1, EffectSlot{0, EffectField::radius}},
        {BindKey::effectSpread(2), 3, EffectSlot{2, EffectField::spread}},
        {BindKey::effectX(1), 2, EffectSlot{1, EffectField::x}},
        {BindKey::effectY(1), 2, EffectSlot{1, EffectField::y}},
        {"effects//1/y/", 2, EffectSlot{1, EffectField::y}},
        {"effects/01/y", 2, EffectSlot{1, EffectField::y}},
        {"effects/0/blur", 1, std::nullopt},
        {BindKey::effectColor(0), 1, std::nullopt},
        {BindKey::effectX(-1), 2, std::nullopt},
        {"effects/+1/x", 2, std::nullopt},
        {"effects/ 1/x", 2, std::nullopt},
        {"effects/1.0/x", 2, std::nullopt},
        {"effects/0x1/x", 2, std::nullopt},
        {"effects/2/x", 2, std::nullopt},
        {"effects/0/x", 0, std::nullopt},
        {"effects/99999999999999999999999/x", 2, std::nullopt},
        {"effects/0/x/more", 2, std::nullopt},
        {"effects/0", 2, std::nullopt},
        {"fills/0", 2, std::nullopt},
        {"Effects/0/x", 2, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BindKey::effectSlot(c.key, c.effects), c.slot) << c.key << " of " << c.effects;
}

TEST(BindKey, TimingKeysReadBack) {
    using BindKey::TimingSlot;
    std::vector<Reaction> reactions(3);
    reactions[1].actions.resize(2);
    struct Case {
        std::string key;
        std::optional<TimingSlot> slot;
    };
    const Case cases[] = {
        {BindKey::reactionDelay(0), TimingSlot{0, std::nullopt}},
        {BindKey::reactionDelay(2), TimingSlot{2, std::nullopt}},
        {BindKey::transitionDuration(1, 0), TimingSlot{1, 0}},
        {BindKey::transitionDuration(1, 1), TimingSlot{1, 1}},
        {"reactions//1/actions/1/duration", TimingSlot{1, 1}},
        {BindKey::reactionDelay(3), std::nullopt},
        {BindKey::reactionDelay(-1), std::nullopt},
        {BindKey::transitionDuration(1, 2), std::nullopt}, // one past the last action
        {BindKey::transitionDuration(0, 0), std::nullopt}, // reaction 0 has no actions
        {BindKey::transitionDuration(3, 0), std::nullopt},
        {BindKey::transitionDuration(1, -1), std::nullopt},
        {"reactions/0/duration", std::nullopt},
        {"reactions/1/actions/0/delay", std::nullopt},
        {"reactions/1/action/0/duration", std::nullopt},
        {"reactions/0/delay/extra", std::nullopt},
        {"reactions", std::nullopt},
        {"reactions/x/delay", std::nullopt},
        {"effects/0/x", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BindKey::timingSlot(c.key, reactions), c.slot) << c.key;
    EXPECT_EQ(BindKey::timingSlot(BindKey::reactionDelay(0), {}), std::nullopt) << "no reactions at all";
}

} // namespace bindingkeytest
} // namespace pelto
