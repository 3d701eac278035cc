// Slider rows, pole sliders and reorder handles: the edits a drag sends and where a dropped row lands.

#include "ui/controls/FieldTextField.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/Sliders.h"

#include "ui/foundation/DSColor.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace slidertest {

using namespace pelto;
using Phase = NumberEdit::Phase;

struct Window {
    QWidget window;
    explicit Window(int height = 200) {
        window.setGeometry(0, 0, 400, height);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

/// Press at `from`, move one point at a time to `to` (vertical or horizontal), release there.
void drag(QWidget* widget, QPoint from, QPoint to) {
    QTest::mouseMove(widget, from);
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    const QPoint d = to - from;
    const int steps = std::max(std::abs(d.x()), std::abs(d.y()));
    for (int i = 1; i <= steps; ++i) {
        QTest::mouseMove(widget, from + d * i / steps);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

TEST(SliderRow, TheFieldShowsScaledUnitsAndItsEditsComeBackInModelUnits) {
    Window w;
    std::vector<NumberEdit> edits;
    auto* row = new SliderRow({.title = QStringLiteral("Exposure"),
                               .value = 0.5,
                               .lower = 0,
                               .upper = 1,
                               .unit = QStringLiteral("%"),
                               .scale = 100,
                               .fieldWidth = 64,
                               .onEdit = [&](const NumberEdit& e) { edits.push_back(e); }},
                              &w.window);
    row->setGeometry(0, 0, 300, 32);
    row->show();
    EXPECT_EQ(row->field().textField().text(), QStringLiteral("50%"));
    EXPECT_EQ(row->field().options().range.upper, 100);
    ASSERT_NE(row->titleView(), nullptr);
    EXPECT_EQ(row->slider().x(), SliderRow::titleWidth + 8);
    // The title is laid out a line high, inside the row, so it is drawn.
    EXPECT_GT(row->titleView()->height(), 0);
    EXPECT_TRUE(row->rect().contains(row->titleView()->geometry()));

    const auto typeInto = [&](const QString& text) {
        FieldTextField& t = row->field().textField();
        t.setFocus(Qt::TabFocusReason);
        t.selectAll();
        QTest::keyClicks(&t, text);
        QTest::keyClick(&t, Qt::Key_Return);
    };
    typeInto(QStringLiteral("75"));
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_DOUBLE_EQ(edits[0](0.2), 0.75);
    row->setValue(0.5);
    typeInto(QStringLiteral("+10"));
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[1].phase, Phase::commit);
    EXPECT_NEAR(edits[1](0.5), 0.6, 1e-12) << "a relative entry acts on the shown value";
}

TEST(SliderRow, ADragSendsLiveValuesThenOneCommitOfTheLast) {
    Window w;
    std::vector<std::pair<Phase, double>> edits;
    auto* row = new SliderRow(
        {.value = 0.5, .onEdit = [&](const NumberEdit& e) { edits.emplace_back(e.phase, e(0)); }}, &w.window);
    row->setGeometry(0, 0, 300, 32);
    row->show();
    EXPECT_EQ(row->titleView(), nullptr);
    EXPECT_EQ(row->slider().x(), 0) << "no title column";
    MiniSlider& slider = row->slider();
    const int y = slider.height() / 2;
    drag(&slider, QPoint(static_cast<int>(slider.xOf(0.5)), y),
         QPoint(static_cast<int>(slider.xOf(0.5)) + 20, y));
    ASSERT_GE(edits.size(), 3u);
    for (std::size_t i = 0; i + 1 < edits.size(); ++i) {
        EXPECT_EQ(edits[i].first, Phase::live);
    }
    EXPECT_EQ(edits.back().first, Phase::commit);
    EXPECT_DOUBLE_EQ(edits.back().second, edits[edits.size() - 2].second);
    EXPECT_GT(edits.back().second, 0.5);
}

TEST(PoleSlider, TheNearerWordTakesTheStrongerColour) {
    const std::tuple<double, const DSColor*, const DSColor*> cases[] = {
        {0.3, &DS::Color::text, &DS::Color::textSecondary},
        {0.5, &DS::Color::textSecondary, &DS::Color::textSecondary},
        {0.7, &DS::Color::textSecondary, &DS::Color::text},
    };
    for (const auto& [value, low, high] : cases) {
        PoleSlider slider(QStringLiteral("Calm"), QStringLiteral("Bold"), value, {});
        EXPECT_EQ(&slider.lowColor(), low) << value;
        EXPECT_EQ(&slider.highColor(), high) << value;
        EXPECT_EQ(slider.toolTip(), QStringLiteral("Calm … Bold"));
    }
    Window w;
    std::vector<std::pair<double, bool>> edits;
    auto* pole = new PoleSlider(
        QStringLiteral("a"), QStringLiteral("b"), 0.5,
        [&](double v, bool final) { edits.emplace_back(v, final); }, &w.window);
    pole->setGeometry(0, 0, 300, 32);
    pole->show();
    MiniSlider& s = pole->slider();
    drag(&s, QPoint(static_cast<int>(s.xOf(0.5)), 8), QPoint(static_cast<int>(s.xOf(1)), 8));
    ASSERT_FALSE(edits.empty());
    EXPECT_EQ(edits.back(), std::make_pair(1.0, true));
    EXPECT_FALSE(edits.front().second);
}

TEST(ReorderHandle, DropsLandOnWholeRowsWithinTheList) {
    struct Case {
        int index;
        int dy;
        std::optional<int> moved;
    };
    // Row height 32 in a list of 4: 47 / 32 rounds to 1, 48 / 32 = 1.5 rounds away from zero to 2.
    const Case cases[] = {{1, 47, 2}, {1, 48, 3}, {1, 200, 3}, {1, 15, std::nullopt}, {0, -16, std::nullopt},
                          {2, -48, 0}};
    for (const Case& c : cases) {
        Window w(400);
        std::vector<std::pair<int, int>> moves;
        std::vector<ReorderHandle::Drag> drags;
        auto* handle = new ReorderHandle({.index = c.index,
                                          .count = 4,
                                          .rowHeight = 32,
                                          .setDragging = [&](ReorderHandle::Drag d) { drags.push_back(d); },
                                          .onMove = [&](int from, int to) { moves.emplace_back(from, to); }},
                                         &w.window);
        handle->move(10, 100);
        handle->show();
        drag(handle, QPoint(8, 16), QPoint(8, 16 + c.dy));
        if (c.moved) {
            EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{c.index, *c.moved}})) << c.dy;
        } else {
            EXPECT_TRUE(moves.empty()) << c.dy;
        }
        ASSERT_GE(drags.size(), 2u);
        EXPECT_EQ(drags[drags.size() - 2], (ReorderHandle::Drag{{c.index, c.dy}}));
        EXPECT_EQ(drags.back(), std::nullopt) << "cleared before the move";
    }
    EXPECT_EQ(ReorderHandle::target(0, 0, 32, 100), 0) << "an empty list";

    Window w;
    int drags = 0;
    auto* handle = new ReorderHandle(
        {.index = 0, .count = 3, .setDragging = [&](ReorderHandle::Drag) { ++drags; }}, &w.window);
    handle->show();
    drag(handle, QPoint(8, 16), QPoint(8, 17));
    EXPECT_EQ(drags, 0) << "a 1-point move is no drag";
}

} // namespace slidertest
