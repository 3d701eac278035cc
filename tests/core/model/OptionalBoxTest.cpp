#include "core/model/OptionalBox.h"
#include "core/model/Node.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace optionalboxtest {

using namespace pelto;

using Text = OptionalBox<std::string>;

// A long text, so a copy that shared the string's storage would show.
const std::string longText = "a style id longer than any short-string buffer";

TEST(OptionalBox, CopiesOwnTheirValue) {
    Text original = longText;
    Text copy = original;
    Text assigned;
    assigned = original;
    copy->append("-copy");
    *assigned = "other";
    EXPECT_EQ(*original, longText) << "a copy's write reached the original";
    EXPECT_EQ(*copy, longText + "-copy");
    EXPECT_EQ(*assigned, "other");

    Text moved = std::move(copy);
    EXPECT_EQ(*moved, longText + "-copy");

    assigned = Text();
    EXPECT_FALSE(assigned) << "assigning an empty box empties the target";
    original = original; // NOLINT: self-assignment keeps the value
    EXPECT_EQ(original, longText);
}

TEST(OptionalBox, AgreesWithStdOptional) {
    // Every pair of states (empty, "a", "b") compares as the same two std::optionals do, in either
    // order and against a plain value.
    const std::vector<std::optional<std::string>> states{std::nullopt, "a", "b"};
    for (const auto& a : states)
        for (const auto& b : states) {
            const Text boxA = a;
            const Text boxB = b;
            SCOPED_TRACE(a.value_or("<none>") + " vs " + b.value_or("<none>"));
            EXPECT_EQ(boxA == boxB, a == b);
            EXPECT_EQ(boxA != boxB, a != b);
            EXPECT_EQ(boxA == b, a == b);
            EXPECT_EQ(b == boxA, a == b);
            EXPECT_EQ(boxA == std::nullopt, !a.has_value());
            if (b) {
                EXPECT_EQ(boxA == *b, a == *b);
            }
            EXPECT_EQ(std::optional<std::string>(boxA), a) << "converting back";
            EXPECT_EQ(boxA.value_or("none"), a.value_or("none"));
        }
}

TEST(OptionalBox, WritesReplaceOrClearTheValue) {
    const std::vector<std::pair<std::string, std::function<void(Text&)>>> cases{
        {"nullopt", [](Text& t) { t = std::nullopt; }},
        {"reset", [](Text& t) { t.reset(); }},
        {"empty optional", [](Text& t) { t = std::optional<std::string>(); }},
    };
    for (const auto& [name, clear] : cases) {
        Text t = "x";
        clear(t);
        EXPECT_FALSE(t.has_value()) << name;
        EXPECT_THROW((void)t.value(), std::bad_optional_access) << name;
    }
    Text t;
    t = std::optional<std::string>("from optional");
    EXPECT_EQ(t, "from optional");
    t.emplace(3, 'z');
    EXPECT_EQ(t, "zzz");
    Text other = "other";
    std::swap(t, other);
    EXPECT_EQ(t, "other");
    EXPECT_EQ(other, "zzz");
}

TEST(OptionalBox, BoxedLayerFieldsAreCopiedWithTheLayer) {
    Node n(NodeID(7), NodeKind::frame, "Frame");
    n.fillStyle = "S:fill";
    n.flowName = "Flow 1";
    n.minWidth = 40.0;
    n.moodboardItem = MoodboardItemRef{"item", "https://example.org/item", std::nullopt, true};
    n.briefing = Briefing{};

    Node copy = n;
    copy.fillStyle = "S:other";
    copy.moodboardItem->hiddenByFilter = false;
    EXPECT_EQ(*n.fillStyle, "S:fill");
    EXPECT_TRUE(n.moodboardItem->hiddenByFilter) << "a copied layer's write reached the original";
    EXPECT_NE(n, copy);
    copy.fillStyle = n.fillStyle;
    copy.moodboardItem = n.moodboardItem;
    EXPECT_EQ(n, copy);
}

// The stroke's and the paints' boxed members: each is set on a layer, the layer is copied, and the copy's
// member is written in place. The original must still equal a layer built the same way apart.
TEST(OptionalBox, BoxedStrokeAndPaintMembersAreCopiedWithTheLayer) {
    const auto withFill = [](Node& n, const std::function<void(Paint&)>& set) {
        Paint p = Paint::solid({0.2, 0.4, 0.6, 1}, 1);
        set(p);
        n.fills = Cow<std::vector<Paint>>(std::vector<Paint>{p});
    };
    struct Case {
        const char* what;
        std::function<void(Node&)> set;
        std::function<void(Node&)> writeInPlace;
    };
    const Case cases[] = {
        {"stroke sides",
         [](Node& n) {
             n.stroke.sides = EdgeInsets4{1, 2, 3, 4};
         },
         [](Node& n) { n.stroke.sides->top = 9; }},
        {"width profile",
         [](Node& n) {
             n.stroke.widthProfile = std::vector<WidthStop>{{0.5, 2}};
         },
         [](Node& n) { n.stroke.widthProfile->front().width = 7; }},
        {"paint colour variable", [&](Node& n) { withFill(n, [](Paint& p) { p.colorVariable = longText; }); },
         [](Node& n) { *n.fills.write()[0].colorVariable += "!"; }},
        {"paint image hash", [&](Node& n) { withFill(n, [](Paint& p) { p.imageHash = longText; }); },
         [](Node& n) { n.fills.write()[0].imageHash->front() = 'b'; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node original(NodeID(7), NodeKind::rectangle, "Rectangle");
        c.set(original);
        Node copy = original;
        c.writeInPlace(copy);
        Node expected(NodeID(7), NodeKind::rectangle, "Rectangle");
        c.set(expected);
        EXPECT_EQ(original, expected) << "a copied layer's write reached the original";
        EXPECT_NE(copy, original);
        copy = original;
        EXPECT_EQ(copy, expected);
    }
}

} // namespace optionalboxtest
