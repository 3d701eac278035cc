// The swatch toggle through real clicks: it reports and leaves its look to the owner, and its ring
// says whether it is on.

#include "ui/controls/SwatchToggle.h"

#include "ui/foundation/DSColor.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace pelto {
namespace {

TEST(SwatchToggle, AClickReportsAndTheOwnerDecidesTheRing) {
    QWidget window;
    window.setGeometry(0, 0, 100, 100);
    int clicks = 0;
    auto* swatch = new SwatchToggle(
        {0, 0, 1, 1}, false, QStringLiteral("Blue"), [&] { ++clicks; }, &window);
    swatch->move(10, 10);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(swatch->size(), QSize(24, 24));
    EXPECT_EQ(swatch->toolTip(), QStringLiteral("Blue"));
    QTest::mouseClick(swatch, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(swatch->isOn()) << "the owner passes the new state back";

    const Appearance look = appearanceOf(swatch->palette());
    const QColor accent = DS::Color::accent.resolve(look);
    QTest::mouseMove(&window, QPoint(90, 90)); // no hover ring either
    EXPECT_NE(swatch->grab().toImage().pixelColor(1, 12), accent);
    swatch->setOn(true);
    EXPECT_EQ(swatch->grab().toImage().pixelColor(1, 12), accent) << "on: the accent ring";
}

} // namespace
} // namespace pelto
