// The alerts left to Qt's message box: the application's icon instead of the style's symbol, and over
// the window they belong to even when the caller names none.

#include "ui/controls/PlatformAlert.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

namespace platformalerttest {

using namespace pelto;

TEST(PlatformAlert, AnAlertShowsTheAppIconOverTheActiveWindow) {
    QPixmap logo(64, 64);
    logo.fill(QColor(0x12, 0x34, 0x56));
    const QIcon saved = QApplication::windowIcon();
    QApplication::setWindowIcon(QIcon(logo));
    QWidget window;
    window.setGeometry(400, 300, 640, 480);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QMessageBox box(QMessageBox::Warning, QStringLiteral("Couldn't save"), QStringLiteral("The disk is full."));
    PlatformAlert::dress(box);
    EXPECT_EQ(box.parentWidget(), &window) << "an alert without a parent goes over the active window";
    const QImage icon = box.iconPixmap().toImage();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixelColor(icon.width() / 2, icon.height() / 2).rgb(), QColor(0x12, 0x34, 0x56).rgb())
        << "the application's icon, not the style's warning sign";
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_TRUE(window.geometry().contains(box.geometry().center())) << "centred over its window";
    box.hide();
    QApplication::setWindowIcon(saved);
}

} // namespace platformalerttest
