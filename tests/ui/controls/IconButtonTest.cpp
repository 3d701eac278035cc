// Icon buttons, icon groups and segmented strips: their fill and ink rules, hit areas and reports,
// through real pointer routing.

#include "ui/controls/IconButton.h"
#include "ui/controls/SegmentedControl.h"

#include "ui/foundation/DSColor.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace iconbuttontest {

using namespace pelto;

struct Window {
    QWidget window;
    Window() {
        window.setGeometry(0, 0, 400, 120);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

QColor light(const DSColor& c, double opacity = 1) {
    QColor q = c.light();
    q.setAlphaF(static_cast<float>(q.alphaF() * opacity));
    return q;
}

TEST(IconButton, FillAndInkFollowTheFirstRuleThatHolds) {
    struct Case {
        IconButton::Options options;
        bool hover;
        QColor fill;
        QColor ink;
        const char* what;
    };
    const QColor tint(255, 0, 0);
    const Case cases[] = {
        {{.isOn = true, .highlight = true},
         false,
         light(DS::Color::selection),
         light(DS::Color::accent),
         "highlighted and on"},
        {{.isOn = true, .tint = tint},
         false,
         light(DS::Color::accent, 0.16),
         light(DS::Color::accent),
         "on, tinted"},
        {{.tint = tint}, true, light(DS::Color::fieldHover), tint, "hovered, tinted"},
        {{.forceHover = true},
         false,
         light(DS::Color::fieldHover),
         light(DS::Color::text, 0.85),
         "forced hover"},
        {{}, false, Qt::transparent, light(DS::Color::text, 0.85), "plain"},
        {{.isEnabled = false},
         true,
         light(DS::Color::fieldHover),
         light(DS::Color::text, 0.85),
         "disabled still shows the hover fill"},
    };
    for (const Case& c : cases) {
        Window w;
        IconButton::Options options = c.options;
        options.symbol = QStringLiteral("plus-large");
        auto* button = new IconButton(options, &w.window);
        button->move(10, 10);
        button->show();
        QTest::mouseMove(&w.window, c.hover ? QPoint(20, 20) : QPoint(300, 100));
        EXPECT_EQ(button->isHovering(), c.hover) << c.what;
        EXPECT_EQ(button->fillColor(), c.fill) << c.what;
        EXPECT_EQ(button->foregroundColor(), c.ink) << c.what;
    }
}

TEST(IconButton, TheWholeSquareClicksUnlessDisabled) {
    Window w;
    int clicks = 0;
    auto* button = new IconButton(
        {.symbol = QStringLiteral("plus-large"), .size = 32, .action = [&] { ++clicks; }}, &w.window);
    button->show();
    EXPECT_EQ(button->size(), QSize(32, 32));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1)); // a corner, where the fill is clear
    EXPECT_EQ(clicks, 1);
    button->setOptions(
        {.symbol = QStringLiteral("plus-large"), .size = 32, .isEnabled = false, .action = [&] {
             ++clicks;
         }});
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->accessibleName(), QStringLiteral("plus-large")) << "the symbol when help is empty";
    button->setOptions({.symbol = QStringLiteral("plus-large"), .help = QStringLiteral("Add")});
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Add"));
}

TEST(IconGroup, EqualCellsAndNoHoverOnDisabledItems) {
    Window w;
    std::vector<int> clicks;
    auto* group = new IconGroup(
        {{QStringLiteral("plus-large"), QStringLiteral("A"), true, [&] { clicks.push_back(0); }},
         {QStringLiteral("minus-large"), QStringLiteral("B"), false, [&] { clicks.push_back(1); }},
         {QStringLiteral("cross-large"), QStringLiteral("C"), true, [&] { clicks.push_back(2); }}},
        &w.window);
    group->setGeometry(0, 0, 240, IconGroup::height);
    group->show();
    EXPECT_DOUBLE_EQ(group->cellRect(1).x(), 80);
    QTest::mouseMove(group, QPoint(120, 16));
    EXPECT_EQ(group->hoverFill(), std::nullopt) << "disabled item";
    QTest::mouseMove(group, QPoint(200, 16));
    EXPECT_EQ(group->hoverFill(), std::optional<std::size_t>(2));
    for (const int x : {10, 120, 200}) {
        QTest::mouseClick(group, Qt::LeftButton, {}, QPoint(x, 16));
    }
    EXPECT_EQ(clicks, (std::vector<int>{0, 2}));
}

enum class Align { left, center, right };

TEST(SegmentedControl, EqualSegmentsReportEveryClick) {
    Window w;
    std::vector<Align> picks;
    auto* strip = new SegmentedIcons<Align>(
        {{Align::left, QStringLiteral("plus-large"), QStringLiteral("Left")},
         {Align::center, QStringLiteral("minus-large"), QStringLiteral("Centre")},
         {Align::right, QStringLiteral("cross-large"), QStringLiteral("Right")}},
        Align::center, [&](Align a) { picks.push_back(a); }, &w.window);
    strip->setGeometry(0, 0, 240, SegmentStrip::height);
    strip->show();
    for (std::size_t i = 0; i < 3; ++i) {
        const QRectF cell = strip->cellRect(i);
        EXPECT_NEAR(cell.width(), 78.67, 0.005);
        EXPECT_DOUBLE_EQ(cell.height(), 28);
        EXPECT_DOUBLE_EQ(cell.y(), 2);
    }
    EXPECT_EQ(strip->selectedIndex(), std::optional<std::size_t>(1));
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(120, 16));
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(200, 16));
    EXPECT_EQ(picks, (std::vector<Align>{Align::center, Align::right})) << "the chosen segment reports again";

    // The raised segment's fill, in both appearances; the others show the strip's field colour.
    for (const bool dark : {false, true}) {
        QPalette p = strip->palette();
        p.setColor(QPalette::Window, dark ? QColor(0x22, 0x22, 0x22) : QColor(Qt::white));
        strip->setPalette(p);
        const QImage shot = strip->grab().toImage();
        const Appearance a = dark ? Appearance::dark : Appearance::light;
        EXPECT_EQ(shot.pixelColor(84, 16), DS::Color::segment.resolve(a)) << dark;
        EXPECT_EQ(shot.pixelColor(6, 16), DS::Color::field.resolve(a)) << dark;
    }
}

TEST(SegmentedControl, WithoutASelectionNothingIsRaisedAndClicksStillReport) {
    Window w;
    std::vector<bool> picks;
    auto* strip = new SegmentedText<bool>(
        {{true, QStringLiteral("On")}, {false, QStringLiteral("A rather long title")}}, std::nullopt,
        [&](bool v) { picks.push_back(v); }, &w.window);
    strip->setGeometry(0, 0, 120, SegmentStrip::height);
    strip->show();
    EXPECT_EQ(strip->selectedIndex(), std::nullopt);
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(100, 16));
    EXPECT_EQ(picks, std::vector<bool>{false});

    auto* empty = new SegmentedText<int>({}, 3, {}, &w.window);
    empty->setGeometry(0, 40, 120, SegmentStrip::height);
    EXPECT_EQ(empty->count(), 0u);
    EXPECT_EQ(empty->selectedIndex(), std::nullopt);
    const QImage shot = empty->grab().toImage();
    EXPECT_EQ(shot.pixelColor(60, 16), DS::Color::field.light()) << "an empty bar in the field colour";
}

} // namespace iconbuttontest
