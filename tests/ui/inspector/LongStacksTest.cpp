// A layer from elsewhere with 10,000 fills and 10,000 effects: the paint and effect rows of the
// inspector are made only while they are in view, as the column scrolls, and they still work.

#include "InspectorColumn.h"

#include "ui/controls/PaintField.h"
#include "ui/inspector/EffectsSection.h"
#include "ui/inspector/PaintSection.h"
#include "ui/inspector/PaintStackView.h"
#include "ui/inspector/StackRows.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace pelto::test {
namespace {

constexpr std::size_t many = 10'000;

TEST(LongStacks, OnlyTheRowsInViewAreMade) {
    InspectorColumn c;
    const NodeID rect = c.add(NodeKind::rectangle, [](Node& n) {
        std::vector<Paint> fills;
        std::vector<Effect> effects;
        for (std::size_t i = 0; i < many; ++i) {
            fills.push_back(Paint::solid({double(i % 256) / 255, 0, 0, 1}, 1));
            effects.push_back(Effect{});
        }
        n.fills.write() = std::move(fills);
        n.effects.write() = std::move(effects);
    });
    c.editor.select(rect);
    c.settle();
    PaintStackView& fills = *c.section<PaintSection>(DesignSection::fill).stack();
    StackRows* effects = c.section<EffectsSection>(DesignSection::effects).rows();
    ASSERT_NE(effects, nullptr);
    EXPECT_EQ(fills.rows().count(), many);
    EXPECT_EQ(effects->count(), many);
    // The column is 2,400 points tall: some tens of rows, not thousands.
    EXPECT_GT(fills.rows().builtCount(), 0u);
    EXPECT_LT(fills.rows().builtCount(), 100u);
    EXPECT_LT(effects->builtCount(), 100u);
    // The top row shows the last stored paint and takes a typed colour.
    ASSERT_NE(fills.rows().builtRow(0), nullptr);
    EXPECT_EQ(fills.field(0).options().paint.color, c.node(rect).fills->back().color);

    // Scrolled to the end: the last effects are made there, and the count stays small.
    auto* scroll = c.panel->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    c.settle();
    EXPECT_NE(effects->builtRow(many - 1), nullptr);
    EXPECT_EQ(fills.rows().builtRow(0), nullptr) << "the rows scrolled away are dropped";
    EXPECT_LT(fills.rows().builtCount() + effects->builtCount(), 200u);
}

} // namespace
} // namespace pelto::test
