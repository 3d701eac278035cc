// The settings row: its fill by state and a click anywhere on it.

#include "ui/controls/SettingsRowField.h"

#include "ui/foundation/DSColor.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace settingsrowtest {

using namespace pelto;

TEST(SettingsRowField, OpenWinsOverHoverAndTheWholeRowClicks) {
    QWidget window;
    window.setGeometry(0, 0, 300, 100);
    int runs = 0;
    auto* row = new SettingsRowField({.title = QString(QStringLiteral("Columns 12, gutter 20 ")).repeated(5),
                                      .help = QStringLiteral("Guide settings"),
                                      .action = [&] { ++runs; }},
                                     &window);
    row->setGeometry(10, 10, 240, SettingsRowField::rowHeight);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(row->fillColor(), DS::Color::field.light());
    QTest::mouseMove(row, QPoint(150, 16));
    EXPECT_EQ(row->fillColor(), DS::Color::fieldHover.light());
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(150, 16)); // between the title and the icon
    EXPECT_EQ(runs, 1);
    row->setOptions(
        {.title = QStringLiteral("Grid"), .isOpen = true, .help = QStringLiteral("Guide settings")});
    EXPECT_EQ(row->fillColor(), DS::Color::selection.light());
    QTest::mouseMove(&window, QPoint(290, 90));
    EXPECT_EQ(row->fillColor(), DS::Color::selection.light());
    EXPECT_EQ(row->iconRect(), QRect(208, 0, 32, 32)) << "the icon keeps the right edge";
    EXPECT_EQ(row->toolTip(), QStringLiteral("Guide settings"));
}

} // namespace settingsrowtest
