// The blur direction pad through real mouse events: which handle a press takes, a drag that crosses
// the other handle, edges clamped, live steps then one commit; and the handles where the pixels say,
// at device ratios 1 and 2.

#include "ui/inspector/BlurDirectionPad.h"

#include "ui/foundation/DSColor.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace blurpadtest {

using namespace pelto;
using Phase = NumberEdit::Phase;

struct Report {
    Point start;
    Point end;
    Phase phase;
};

struct Pad {
    QWidget window;
    BlurDirectionPad* pad;
    std::vector<Report> reports;
    Pad(Point start, Point end) {
        window.setGeometry(0, 0, 200, 200);
        pad = new BlurDirectionPad(
            start, end,
            [this](Point s, Point e, Phase p) {
                reports.push_back({s, e, p});
            },
            &window);
        pad->move(40, 40);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    /// A drag in the window's coordinates (so it may leave the pad).
    void drag(QPoint from, QPoint to, int steps = 8) {
        const QPoint origin = pad->pos();
        QTest::mouseMove(&window, origin + from);
        QTest::mousePress(&window, Qt::LeftButton, {}, origin + from);
        for (int i = 1; i <= steps; ++i) {
            QTest::mouseMove(&window, origin + from + (to - from) * i / steps);
        }
        QTest::mouseRelease(&window, Qt::LeftButton, {}, origin + to);
    }
};

TEST(BlurDirectionPad, PressesPickTheNearerHandleAndDragsKeepIt) {
    {
        Pad p({0.5, 0}, {0.5, 1});
        p.drag({44, 44}, {44, 44}, 0); // exactly half-way: the end handle
        ASSERT_GE(p.reports.size(), 2u);
        EXPECT_EQ(p.reports.front().phase, Phase::live);
        EXPECT_EQ(p.reports.back().phase, Phase::commit);
        EXPECT_EQ(p.reports.back().start, (Point{0.5, 0}));
        EXPECT_EQ(p.reports.back().end, (Point{0.5, 0.5}));
    }
    {
        Pad p({0.5, 0}, {0.5, 1});
        p.drag({44, 4}, {44, 84}); // starts on the start handle and crosses the end handle
        for (const Report& r : p.reports) {
            EXPECT_EQ(r.end, (Point{0.5, 1})) << "the end handle never moves";
        }
        EXPECT_NEAR(p.reports.back().start.y, 84.0 / 88, 1e-9);
        int commits = 0;
        for (const Report& r : p.reports) {
            commits += r.phase == Phase::commit ? 1 : 0;
        }
        EXPECT_EQ(commits, 1) << "live steps, then exactly one commit";
        EXPECT_EQ(p.reports.back().phase, Phase::commit);
    }
    {
        Pad p({0, 0.5}, {1, 0.5});
        p.drag({80, 44}, {150, -30}); // beyond two edges
        EXPECT_EQ(p.reports.back().end, (Point{1, 0}));
        EXPECT_EQ(p.reports.back().start, (Point{0, 0.5}));
    }
}

TEST(BlurDirectionPad, HandlesSitOnTheirPointsAtBothRatios) {
    Pad p({0, 0.5}, {1, 0.5});
    const Appearance look = appearanceOf(p.pad->palette());
    EXPECT_EQ(p.pad->place({0, 0.5}), QPointF(0, 44));
    EXPECT_EQ(p.pad->place({1, 0.5}), QPointF(88, 44));
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    for (const int ratio : {1, 2}) {
        QImage image(QSize(88, 88) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        p.pad->render(&image);
        image.save(QStringLiteral(PELTO_UI_PICTURES "/blur-pad@%1x.png").arg(ratio));
        // The start handle's light centre at (0, 44), the end handle's accent at (88, 44).
        const QColor start = image.pixelColor(0, 44 * ratio);
        const QColor end = image.pixelColor(88 * ratio - 1, 44 * ratio);
        EXPECT_EQ(start, DS::Color::textOnAccent.resolve(look)) << ratio;
        EXPECT_EQ(end, DS::Color::accent.resolve(look)) << ratio;
        // Half-way between the handles lies the accent line.
        const QColor middle = image.pixelColor(44 * ratio, 44 * ratio);
        EXPECT_GT(middle.blue(), middle.red() + 40) << ratio;
    }
}

} // namespace blurpadtest
