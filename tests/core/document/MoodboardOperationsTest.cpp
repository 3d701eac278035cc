#include "core/document/moodboard/MoodboardOperations.h"

#include "core/document/moodboard/MoodboardPlan.h"
#include "core/model/MoodboardLook.h"
#include "core/model/Paint.h"

#include "DocumentChecks.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelto {
namespace moodboardoperationstest {

using testing::add;
using testing::describe;
using testing::firstPage;
using testing::namesOf;
using testing::treeProblem;

MoodboardSource boardSource(MoodboardOrder order = MoodboardOrder::board,
                            std::vector<std::string> boardOrder = {}, MoodboardFilter filter = {}) {
    MoodboardSource source(MoodboardLink(MoodboardService::arena, "studies"), "Studies", {},
                           MoodboardLook::version, std::move(filter));
    source.order = order;
    source.boardOrder = std::move(boardOrder);
    return source;
}

NodeID addFrame(Document& doc, NodeID parent, std::string name, std::optional<MoodboardSource> source) {
    return doc.create(NodeKind::frame, std::move(name), parent, std::nullopt, [&](Node& n) {
        if (source)
            n.moodboard = Cow<MoodboardSource>(std::move(*source));
    });
}

NodeID addImage(Document& doc, NodeID frame, std::string name, std::string item,
                std::optional<MoodboardColors> colors = std::nullopt) {
    return doc.create(NodeKind::rectangle, std::move(name), frame, std::nullopt, [&](Node& n) {
        n.size = {200, 200};
        n.moodboardItem = MoodboardItemRef{item, "https://example.com/" + item, std::move(colors), false};
    });
}

/// An analysis of a single hue.
MoodboardColors single(MoodboardHue hue, double lightness) {
    return {{{hue, 1, sample(hue)}}, lightness};
}

void setFilter(Document& doc, NodeID frame, MoodboardFilter filter) {
    doc.mutate(frame, [&](Node& n) { n.moodboard->write().filter = filter; });
}

MoodboardFilter textFilter(std::string text) {
    MoodboardFilter filter;
    filter.text = std::move(text);
    return filter;
}

TEST(MoodboardOperations, ItemsMapEachItemToItsFirstLayer) {
    Document doc;
    const NodeID frame = addFrame(doc, firstPage(doc), "Board", boardSource());
    const NodeID first = addImage(doc, frame, "First", "a");
    const NodeID twin = addImage(doc, frame, "Twin", "a");
    add(doc, NodeKind::text, frame, "Caption");
    const NodeID other = addImage(doc, frame, "Other", "b");

    const std::map<std::string, NodeID> items = moodboardItems(doc, frame);
    EXPECT_EQ(items, (std::map<std::string, NodeID>{{"a", first}, {"b", other}}));
    EXPECT_TRUE(moodboardItems(doc, NodeID(9, 9)).empty()) << "a frame that is not stored";

    // The later twin is unknown to a plan: a board without "a" removes only the first layer.
    const std::vector<std::string> remote{"b"};
    const MoodboardPlan plan = MoodboardPlan::make(remote, MoodboardPlan::Listing::complete, items, {});
    EXPECT_EQ(plan.remove, std::vector<NodeID>{first}) << describe(twin) << " is not planned";
}

TEST(MoodboardOperations, FramesAreFoundOnEveryPageAndInsideOtherFrames) {
    Document doc;
    const NodeID page1 = firstPage(doc);
    const NodeID outer = addFrame(doc, page1, "Outer", boardSource());
    const NodeID plain = addFrame(doc, outer, "Plain", std::nullopt);
    const NodeID inner = addFrame(doc, plain, "Inner", boardSource());
    const NodeID page2 = doc.addPage("Second");
    const NodeID other = addFrame(doc, page2, "Other", boardSource());

    EXPECT_EQ(moodboardFrames(doc, page1), (std::vector<NodeID>{outer, inner}));
    EXPECT_EQ(moodboardFrames(doc, page2), std::vector<NodeID>{other});
    EXPECT_EQ(moodboardFrames(doc), (std::vector<NodeID>{outer, inner, other})) << "page by page";
    EXPECT_TRUE(moodboardFrames(doc, NodeID(9, 9)).empty());
}

TEST(MoodboardOperations, FilterShowsWhatItHidAndHidesOnlyVisibleLayers) {
    // The filter passes names containing "sun".
    struct Case {
        const char* label;
        const char* name;
        bool visible;
        bool hiddenByFilter;
        bool expectVisible;
        bool expectHidden;
    };
    const Case cases[] = {
        {"passes, shown: left alone", "sunset", true, false, true, false},
        {"passes, hidden by the filter: shown again", "sunset", false, true, true, false},
        {"passes, hidden by hand: stays hidden", "sunset", false, false, false, false},
        {"passes, visible yet marked: unmarked", "sunset", true, true, true, false},
        {"fails, shown: hidden and marked", "moon", true, false, false, true},
        {"fails, hidden by hand: not marked", "moon", false, false, false, false},
        {"fails, hidden by the filter: left alone", "moon", false, true, false, true},
    };
    for (const Case& c : cases) {
        Document doc;
        const NodeID frame = addFrame(doc, firstPage(doc), "Board", boardSource());
        const NodeID image = addImage(doc, frame, c.name, "a");
        const NodeID caption = add(doc, NodeKind::text, frame, "Caption");
        doc.mutate(image, [&](Node& n) {
            n.visible = c.visible;
            n.moodboardItem->hiddenByFilter = c.hiddenByFilter;
        });
        setFilter(doc, frame, textFilter("sun"));
        (void)doc.takeChanges();

        const bool expectChange = c.expectVisible != c.visible || c.expectHidden != c.hiddenByFilter;
        EXPECT_EQ(wouldChangeMoodboardFilter(doc, frame), expectChange) << c.label;
        EXPECT_TRUE(doc.changes().isEmpty()) << c.label << ": asking changes nothing";
        EXPECT_EQ(applyMoodboardFilter(doc, frame), expectChange) << c.label;
        EXPECT_EQ(doc.find(image)->visible, c.expectVisible) << c.label;
        EXPECT_EQ(doc.find(image)->moodboardItem->hiddenByFilter, c.expectHidden) << c.label;
        EXPECT_EQ(doc.changes().isEmpty(), !expectChange) << c.label << ": the write goes through the log";
        EXPECT_TRUE(doc.find(caption)->visible) << c.label << ": a child without item is never filtered";
        EXPECT_FALSE(wouldChangeMoodboardFilter(doc, frame)) << c.label << ": a second pass is idle";
        EXPECT_FALSE(applyMoodboardFilter(doc, frame)) << c.label;
    }
}

TEST(MoodboardOperations, ClearingTheFilterBringsBackOnlyWhatItHid) {
    Document doc;
    const NodeID frame = addFrame(doc, firstPage(doc), "Board", boardSource());
    const NodeID moon = addImage(doc, frame, "moon", "a");
    const NodeID byHand = addImage(doc, frame, "hand hidden", "b");
    const NodeID sun = addImage(doc, frame, "sun", "c");
    doc.mutate(byHand, [](Node& n) { n.visible = false; });

    setFilter(doc, frame, textFilter("sun"));
    EXPECT_TRUE(applyMoodboardFilter(doc, frame));
    EXPECT_FALSE(doc.find(moon)->visible);
    EXPECT_TRUE(doc.find(sun)->visible);

    setFilter(doc, frame, {});
    EXPECT_TRUE(wouldChangeMoodboardFilter(doc, frame));
    EXPECT_TRUE(applyMoodboardFilter(doc, frame));
    EXPECT_TRUE(doc.find(moon)->visible);
    EXPECT_FALSE(doc.find(moon)->moodboardItem->hiddenByFilter);
    EXPECT_FALSE(doc.find(byHand)->visible) << "hidden before the filter was set";
    EXPECT_FALSE(doc.find(byHand)->moodboardItem->hiddenByFilter);
}

TEST(MoodboardOperations, FilterOfWhatIsNoMoodboardChangesNothing) {
    Document doc;
    const NodeID plain = addFrame(doc, firstPage(doc), "Plain", std::nullopt);
    const NodeID image = addImage(doc, plain, "moon", "a");
    (void)doc.takeChanges();
    for (NodeID frame : {plain, NodeID(9, 9), image}) {
        EXPECT_FALSE(wouldChangeMoodboardFilter(doc, frame)) << describe(frame);
        EXPECT_FALSE(applyMoodboardFilter(doc, frame)) << describe(frame);
    }
    EXPECT_TRUE(doc.changes().isEmpty());
}

TEST(MoodboardOperations, OrderingMovesOnlyImageLayersAndKeepsTiesInPlace) {
    struct Child {
        const char* name;
        const char* item; // null: a layer without moodboard item
        std::optional<MoodboardColors> colors = std::nullopt;
    };
    struct Case {
        const char* label;
        std::optional<MoodboardOrder> order; // none: a frame without moodboard
        std::vector<std::string> boardOrder;
        std::vector<Child> children;
        std::vector<std::string> expected;
    };
    using enum MoodboardHue;
    const Case cases[] = {
        {"by colour, the other child keeps the first place",
         MoodboardOrder::color,
         {},
         {{"t", nullptr},
          {"p", "p", single(blue, 0.5)},
          {"q", "q", single(neutral, 0.5)},
          {"r", "r", single(red, 0.5)}},
         {"t", "r", "p", "q"}},
        {"by colour, lighter first within a hue and equal lightness keeps its order",
         MoodboardOrder::color,
         {},
         {{"a", "a", single(red, 0.5)}, {"b", "b", single(red, 0.5)}, {"c", "c", single(red, 0.8)}},
         {"c", "a", "b"}},
        {"by colour, images not yet read follow in their order",
         MoodboardOrder::color,
         {},
         {{"u1", "u1"}, {"k", "k", single(green, 0.2)}, {"u2", "u2"}},
         {"k", "u1", "u2"}},
        {"by board, unlisted items follow in their current order",
         MoodboardOrder::board,
         {"z", "x"},
         {{"x", "x"}, {"y", "y"}, {"z", "z"}, {"w", "w"}},
         {"z", "x", "y", "w"}},
        {"by board, the first occurrence of a repeated item counts",
         MoodboardOrder::board,
         {"b", "a", "b"},
         {{"a", "a"}, {"b", "b"}},
         {"b", "a"}},
        {"by board, image layers take the places of image layers",
         MoodboardOrder::board,
         {"b", "a"},
         {{"a", "a"}, {"t", nullptr}, {"b", "b"}},
         {"b", "t", "a"}},
        {"a frame without moodboard leaves its children",
         std::nullopt,
         {},
         {{"r", "r", single(red, 0.5)}, {"b", "b", single(blue, 0.5)}},
         {"r", "b"}},
    };
    for (const Case& c : cases) {
        Document doc;
        std::optional<MoodboardSource> source;
        if (c.order)
            source = boardSource(*c.order, c.boardOrder);
        const NodeID frame = addFrame(doc, firstPage(doc), "Board", source);
        for (const Child& child : c.children) {
            if (child.item)
                addImage(doc, frame, child.name, child.item, child.colors);
            else
                add(doc, NodeKind::text, frame, child.name);
        }
        EXPECT_EQ(namesOf(doc, moodboardChildrenInOrder(doc, frame)), c.expected) << c.label;

        reorderMoodboard(doc, frame);
        EXPECT_EQ(namesOf(doc, doc.children(frame)), c.expected) << c.label;
        EXPECT_EQ(treeProblem(doc), "") << c.label << ": keys follow the new order";
        (void)doc.takeChanges();
        reorderMoodboard(doc, frame);
        EXPECT_TRUE(doc.changes().isEmpty()) << c.label << ": a frame in order is not written";
    }
}

TEST(MoodboardOperations, ByBoardAndByColorIgnoreTheChosenOrder) {
    Document doc;
    const NodeID frame =
        addFrame(doc, firstPage(doc), "Board", boardSource(MoodboardOrder::color, {"b", "a"}));
    addImage(doc, frame, "a", "a", single(MoodboardHue::red, 0.5));
    addImage(doc, frame, "b", "b", single(MoodboardHue::blue, 0.5));
    EXPECT_EQ(namesOf(doc, moodboardChildrenByBoard(doc, frame)), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(namesOf(doc, moodboardChildrenByColor(doc, frame)), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(namesOf(doc, moodboardChildrenInOrder(doc, frame)), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(moodboardChildrenInOrder(doc, NodeID(9, 9)).empty());
}

TEST(MoodboardOperations, OrderingKeepsAChildThatIsNotStoredInItsPlace) {
    Document doc;
    const NodeID frame =
        addFrame(doc, firstPage(doc), "Board", boardSource(MoodboardOrder::board, {"b", "a"}));
    const NodeID a = addImage(doc, frame, "a", "a");
    const NodeID b = addImage(doc, frame, "b", "b");
    const NodeID missing(9, 9);
    doc.mutate(frame, [&](Node& n) { n.children = std::vector<NodeID>{a, missing, b}; });
    EXPECT_EQ(moodboardChildrenInOrder(doc, frame), (std::vector<NodeID>{b, missing, a}));
    reorderMoodboard(doc, frame);
    EXPECT_EQ(doc.children(frame), (std::vector<NodeID>{b, missing, a}));
}

TEST(MoodboardOperations, PaletteWeighsSwatchColoursByShare) {
    struct Case {
        const char* label;
        std::vector<std::optional<MoodboardColors>> images; // none: an image not yet read
        std::vector<MoodboardPaletteEntry> expected;
    };
    using enum MoodboardHue;
    const RGBA pureRed{1, 0, 0, 1};
    const RGBA grey{0.5, 0.5, 0.5, 1};
    const Case cases[] = {
        {"one image, two hues",
         {MoodboardColors{{{red, 0.6, pureRed}, {neutral, 0.4, grey}}, 0.5}},
         {{red, pureRed, 1}, {neutral, grey, 1}}},
        {"two reds weigh 3 : 1",
         {MoodboardColors{{{red, 0.6, pureRed}}, 0.5}, MoodboardColors{{{red, 0.2, RGBA{0, 0, 1, 1}}}, 0.5}},
         {{red, RGBA{0.75, 0, 0.25, 1}, 2}}},
        {"hues come in hue order, not swatch order",
         {MoodboardColors{{{blue, 0.7, RGBA{0, 0, 1, 1}}, {red, 0.3, pureRed}}, 0.5}},
         {{red, pureRed, 1}, {blue, RGBA{0, 0, 1, 1}, 1}}},
        {"unread images and hues without weight are left out",
         {std::nullopt, MoodboardColors{{{green, 0, RGBA{0, 1, 0, 1}}, {teal, 1, RGBA{0, 1, 1, 1}}}, 0.5}},
         {{teal, RGBA{0, 1, 1, 1}, 1}}},
        {"no images", {}, {}},
    };
    for (const Case& c : cases) {
        Document doc;
        const NodeID frame = addFrame(doc, firstPage(doc), "Board", std::nullopt);
        add(doc, NodeKind::text, frame, "Caption");
        for (std::size_t i = 0; i < c.images.size(); ++i)
            addImage(doc, frame, "image", std::to_string(i), c.images[i]);
        const std::vector<MoodboardPaletteEntry> palette = moodboardPalette(doc, frame);
        ASSERT_EQ(palette.size(), c.expected.size()) << c.label;
        for (std::size_t i = 0; i < palette.size(); ++i) {
            const MoodboardPaletteEntry& got = palette[i];
            const MoodboardPaletteEntry& want = c.expected[i];
            EXPECT_EQ(got.hue, want.hue) << c.label << " #" << i;
            EXPECT_NEAR(got.color.r, want.color.r, 1e-12) << c.label << " #" << i;
            EXPECT_NEAR(got.color.g, want.color.g, 1e-12) << c.label << " #" << i;
            EXPECT_NEAR(got.color.b, want.color.b, 1e-12) << c.label << " #" << i;
            EXPECT_EQ(got.color.a, 1) << c.label << " #" << i;
            EXPECT_EQ(got.images, want.images) << c.label << " #" << i;
        }
    }
    Document doc;
    EXPECT_TRUE(moodboardPalette(doc, NodeID(9, 9)).empty());
}

TEST(MoodboardOperations, OnlyTheUntouchedNewFrameFillFollowsTheAppearance) {
    const Paint light = Paint::solid(MoodboardLook::background, 1);
    Paint hidden = light;
    hidden.visible = false;
    struct Case {
        const char* label;
        bool moodboard;
        std::vector<Paint> fills;
        bool expected;
    };
    const Case cases[] = {
        {"the new frame's fill", true, {light}, true},
        {"a second fill", true, {light, light}, false},
        {"opacity below 1", true, {Paint::solid(MoodboardLook::background, 0.5)}, false},
        {"another colour", true, {Paint::solid(MoodboardLook::darkBackground, 1)}, false},
        {"the fill hidden", true, {hidden}, false},
        {"no fill", true, {}, false},
        {"a plain frame", false, {light}, false},
    };
    for (const Case& c : cases) {
        Node frame = Node::make(NodeKind::frame, NodeID(1, 2), "Board");
        if (c.moodboard)
            frame.moodboard = Cow<MoodboardSource>(boardSource());
        frame.fills = c.fills;
        EXPECT_EQ(moodboardFollowsAppearance(frame), c.expected) << c.label;
    }
}

} // namespace moodboardoperationstest
} // namespace pelto
