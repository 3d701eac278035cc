#include "core/model/MoodboardOrder.h"

#include <gtest/gtest.h>

namespace pelto {
namespace moodboardordertest {

MoodboardItemRef item(std::string id) {
    return MoodboardItemRef{std::move(id), "", std::nullopt, false};
}

MoodboardItemRef colored(MoodboardHue hue, double lightness) {
    return MoodboardItemRef{"i", "", MoodboardColors{{{hue, 1, {}}}, lightness}, false};
}

using enum MoodboardPrecedence;

TEST(MoodboardOrder, ByBoard) {
    const std::unordered_map<std::string, std::size_t> positions{{"a", 0}, {"b", 1}, {"c", 1}};
    const MoodboardItemRef a = item("a"), b = item("b"), c = item("c"), stranger = item("z");
    struct Case {
        const char* label;
        const MoodboardItemRef* first;
        const MoodboardItemRef* second;
        MoodboardPrecedence expected;
    };
    const Case cases[] = {
        {"ranked pair", &a, &b, before},
        {"ranked pair reversed", &b, &a, notBefore},
        {"equal ranks", &b, &c, undecided},
        {"ranked before unlisted", &b, &stranger, before},
        {"unlisted after ranked", &stranger, &a, notBefore},
        {"ranked before a layer without item", &a, nullptr, before},
        {"no item after ranked", nullptr, &a, notBefore},
        {"both unranked", &stranger, nullptr, undecided},
        {"same layer", &a, &a, undecided},
    };
    for (const Case& cs : cases)
        EXPECT_EQ(compareByBoard(cs.first, cs.second, positions), cs.expected) << cs.label;
}

TEST(MoodboardOrder, ByColor) {
    const MoodboardItemRef unread = item("u");
    const MoodboardItemRef redLight = colored(MoodboardHue::red, 0.8);
    const MoodboardItemRef redDark = colored(MoodboardHue::red, 0.3);
    const MoodboardItemRef redDark2 = colored(MoodboardHue::red, 0.3);
    const MoodboardItemRef greyLight = colored(MoodboardHue::neutral, 0.9);
    const MoodboardItemRef tealDark = colored(MoodboardHue::teal, 0.1);
    struct Case {
        const char* label;
        const MoodboardItemRef* first;
        const MoodboardItemRef* second;
        MoodboardPrecedence expected;
    };
    const Case cases[] = {
        {"both unknown", &unread, nullptr, undecided},
        {"known before unknown", &greyLight, &unread, before},
        {"unknown after known", nullptr, &greyLight, notBefore},
        {"hue order wins over lightness", &tealDark, &greyLight, before},
        {"hue order reversed", &greyLight, &redDark, notBefore},
        {"same hue, lighter first", &redLight, &redDark, before},
        {"same hue, darker after", &redDark, &redLight, notBefore},
        {"same hue and lightness", &redDark, &redDark2, undecided},
    };
    for (const Case& cs : cases)
        EXPECT_EQ(compareByColor(cs.first, cs.second), cs.expected) << cs.label;
}

TEST(MoodboardOrder, ByColorUsesTheLeadingHue) {
    // Mostly grey, but a quarter teal: leads with teal, so it comes before a grey image.
    const MoodboardItemRef tealish{
        "t", "", MoodboardColors{{{MoodboardHue::neutral, 0.75, {}}, {MoodboardHue::teal, 0.25, {}}}, 0.5},
        false};
    const MoodboardItemRef grey = colored(MoodboardHue::neutral, 0.9);
    EXPECT_EQ(compareByColor(&tealish, &grey), before);
}

} // namespace moodboardordertest
} // namespace pelto
