// The geometry sections' fixed tables and pure rules, without a window: the frame presets and their
// menu, the constraints pad's click rules, the alignment pad's active cells and clicks, flows, and
// track resizing.

#include "ui/inspector/AlignmentGrid.h"
#include "ui/inspector/ConstraintsWidget.h"
#include "ui/inspector/FramePresets.h"
#include "ui/inspector/GridTracks.h"
#include "ui/inspector/LayoutSection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace geometrytables {

using namespace pelto;

TEST(FramePresets, TableHasEightGroupsOfSixtySevenSizes) {
    const auto& groups = FramePresets::groups();
    const std::vector<std::pair<std::string, std::size_t>> expected{
        {"Phone", 16}, {"Tablet", 5}, {"Desktop", 6}, {"Presentation", 2},
        {"Watch", 6},  {"Paper", 5},  {"Social media", 9}, {"Archive", 18}};
    ASSERT_EQ(groups.size(), expected.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].name, expected[i].first);
        EXPECT_EQ(groups[i].presets.size(), expected[i].second) << groups[i].name;
        total += groups[i].presets.size();
    }
    EXPECT_EQ(total, 67u);
    const auto& desktop = groups[2].presets;
    EXPECT_EQ(desktop[3].name, "Desktop");
    EXPECT_EQ(desktop[3].sizeText(), QStringLiteral("1440×1024"));
    EXPECT_EQ(desktop[4].name, "Wireframes");
    EXPECT_EQ(desktop[4].sizeText(), QStringLiteral("1440×1024"));
    EXPECT_EQ(groups[1].presets[3].name, "iPad Pro 12.9\"");
    EXPECT_EQ(groups[1].presets[3].sizeText(), QStringLiteral("1024×1366"));
    EXPECT_EQ((FramePresets::Preset{"x", 120.9, 80.2}.sizeText()), QStringLiteral("120×80"));
}

TEST(FramePresets, MenuEntriesSeparateGroupsAndHandOverThePreset) {
    std::optional<std::string> picked;
    const auto entries = FramePresets::menuEntries([&](const FramePresets::Preset& p) { picked = p.name; });
    ASSERT_EQ(entries.size(), 83u);
    EXPECT_FALSE(entries[0].has_value());
    int separators = 0;
    int headers = 0;
    int presets = 0;
    for (const auto& e : entries) {
        if (!e) {
            ++separators;
        } else if (!e->enabled) {
            ++headers;
            EXPECT_FALSE(e->isHeader);
        } else {
            ++presets;
            EXPECT_TRUE(e->symbol.isEmpty());
            EXPECT_TRUE(e->shortcut.isEmpty());
            EXPECT_FALSE(e->checked);
        }
    }
    EXPECT_EQ(separators, 8);
    EXPECT_EQ(headers, 8);
    EXPECT_EQ(presets, 67);
    EXPECT_EQ(entries[1]->title, QStringLiteral("Phone"));
    EXPECT_EQ(entries[8]->title, QStringLiteral("iPhone 16  393×852"));
    entries[8]->action();
    EXPECT_EQ(picked, "iPhone 16");
}

TEST(ConstraintsPad, ClicksPinSidesAndCentres) {
    using C = Constraint;
    using Choice = ConstraintsWidget::Choice;
    struct Case {
        QPointF at;
        bool shift;
        std::optional<C> h, v;
        std::optional<Choice> expected;
    };
    const Case cases[] = {
        {{8, 28}, false, C::max, C::min, Choice{true, C::min}},
        {{8, 28}, true, C::max, C::min, Choice{true, C::stretch}},
        {{8, 28}, true, C::center, C::min, Choice{true, C::min}},
        {{48, 28}, true, C::center, C::min, Choice{true, C::max}},
        {{48, 28}, true, C::min, C::min, Choice{true, C::stretch}},
        {{28, 28}, false, C::min, C::min, Choice{true, C::center}},
        {{28, 22}, false, C::min, C::min, Choice{false, C::center}},
        {{20, 20}, false, C::min, C::min, Choice{true, C::center}},
        {{18, 18}, false, C::min, C::min, std::nullopt},
        {{28, 6}, false, C::min, C::max, Choice{false, C::min}},
        {{28, 6}, true, C::min, C::max, Choice{false, C::stretch}},
        {{28, 50}, true, std::nullopt, std::nullopt, Choice{false, C::max}},
        {{8, 8}, false, C::min, C::min, std::nullopt},
        {{8, 28}, false, std::nullopt, std::nullopt, Choice{true, C::min}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConstraintsWidget::click(c.at, c.shift, c.h, c.v), c.expected)
            << c.at.x() << ", " << c.at.y() << (c.shift ? " with Shift" : "");
    }
}

TEST(AlignmentGrid, ActiveCellsAndClicks) {
    using A = LayoutAlign;
    struct Case {
        bool horizontal;
        std::optional<A> primary, counter;
        std::vector<int> active;
    };
    const Case cases[] = {
        {true, A::center, A::max, {7}},
        {false, A::max, A::min, {6}},
        {true, A::spaceBetween, A::center, {3, 4, 5}},
        {true, A::min, A::baseline, {0}},
        {true, std::nullopt, A::min, {}},
        {true, A::min, A::spaceBetween, {}},
        {true, A::min, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        std::vector<int> active;
        for (int cell = 0; cell < 9; ++cell) {
            if (AlignmentGrid::isActive(cell, c.horizontal, c.primary, c.counter)) {
                active.push_back(cell);
            }
        }
        EXPECT_EQ(active, c.active);
    }
    EXPECT_EQ(AlignmentGrid::pick(0, true), std::pair(A::min, A::min));
    EXPECT_EQ(AlignmentGrid::pick(2, true), std::pair(A::max, A::min));
    EXPECT_EQ(AlignmentGrid::pick(2, false), std::pair(A::min, A::max));
    EXPECT_EQ(AlignmentGrid::pick(7, true), std::pair(A::center, A::max));
}

TEST(LayoutFlow, SetFlowChangesOneFrame) {
    using F = LayoutSection::Flow;
    struct Case {
        const char* label;
        LayoutMode mode;
        SizingMode sizingH;
        std::vector<GridTrack> columns;
        F flow;
        LayoutMode mode2;
        bool wrap;
        SizingMode sizingH2;
        std::size_t columns2, rows2;
    };
    const GridTrack fixed120{GridTrackSizing::fixed, 120};
    const Case cases[] = {
        {"vertical", LayoutMode::horizontal, SizingMode::hug, {}, F::vertical, LayoutMode::vertical, false, SizingMode::hug, 0, 0},
        {"wrap keeps vertical", LayoutMode::vertical, SizingMode::hug, {}, F::wrap, LayoutMode::vertical, true, SizingMode::hug, 0, 0},
        {"wrap fixes a hugging width", LayoutMode::horizontal, SizingMode::hug, {}, F::wrap, LayoutMode::horizontal, true, SizingMode::fixed, 0, 0},
        {"grid adds two and two", LayoutMode::horizontal, SizingMode::fixed, {}, F::grid, LayoutMode::grid, false, SizingMode::fixed, 2, 2},
        {"grid keeps tracks", LayoutMode::horizontal, SizingMode::fixed, {fixed120, fixed120, fixed120}, F::grid, LayoutMode::grid, false, SizingMode::fixed, 3, 2},
    };
    for (const Case& c : cases) {
        Node n(NodeID(1), NodeKind::frame);
        n.layout.mode = c.mode;
        n.sizingH = c.sizingH;
        n.layout.columns = c.columns;
        LayoutSection::setFlow(n, c.flow);
        EXPECT_EQ(n.layout.mode, c.mode2) << c.label;
        EXPECT_EQ(n.layout.wrap, c.wrap) << c.label;
        EXPECT_EQ(n.sizingH, c.sizingH2) << c.label;
        EXPECT_EQ(n.layout.columns.size(), c.columns2) << c.label;
        EXPECT_EQ(n.layout.rows.size(), c.rows2) << c.label;
    }
    Node grid(NodeID(2), NodeKind::frame);
    LayoutSection::setFlow(grid, F::grid);
    EXPECT_EQ(grid.layout.columns[0], (GridTrack{GridTrackSizing::flex, 1}));
    EXPECT_EQ(grid.layout.rows[0], (GridTrack{GridTrackSizing::hug, 1}));
}

TEST(GridTracks, ResizeTracksCopiesTheLastAndClamps) {
    const GridTrack flex{GridTrackSizing::flex, 1};
    const GridTrack fixed{GridTrackSizing::fixed, 120};
    std::vector<GridTrack> t{flex, fixed};
    resizeTracks(t, 4, flex);
    EXPECT_EQ(t, (std::vector<GridTrack>{flex, fixed, fixed, fixed}));
    resizeTracks(t, 0, flex);
    EXPECT_EQ(t, (std::vector<GridTrack>{flex}));
    resizeTracks(t, 250, flex);
    EXPECT_EQ(t.size(), 100u);
    std::vector<GridTrack> empty;
    resizeTracks(empty, 2, GridTrack{GridTrackSizing::hug, 1});
    EXPECT_EQ(empty, (std::vector<GridTrack>(2, GridTrack{GridTrackSizing::hug, 1})));
    std::vector<GridTrack> nan{fixed, fixed};
    resizeTracks(nan, std::numeric_limits<double>::quiet_NaN(), flex);
    EXPECT_EQ(nan.size(), 1u) << "a count that is no number keeps one track";
}

TEST(GridTracks, SizingChoiceAdjustsTheValue) {
    struct Case {
        GridTrack before;
        GridTrackSizing sizing;
        GridTrack after;
    };
    const Case cases[] = {
        {{GridTrackSizing::hug, 1}, GridTrackSizing::fixed, {GridTrackSizing::fixed, 100}},
        {{GridTrackSizing::hug, 48}, GridTrackSizing::fixed, {GridTrackSizing::fixed, 48}},
        {{GridTrackSizing::fixed, 120}, GridTrackSizing::flex, {GridTrackSizing::flex, 1}},
        {{GridTrackSizing::fixed, 120}, GridTrackSizing::hug, {GridTrackSizing::hug, 120}},
    };
    for (const Case& c : cases) {
        GridTrack t = c.before;
        setTrackSizing(t, c.sizing);
        EXPECT_EQ(t, c.after);
    }
}

} // namespace geometrytables
