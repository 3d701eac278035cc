// Alerts raised while another is up (two failures reported at once) each move down and right by a
// step, so that the person sees two alerts, not one.

#include "app/windows/WindowAlert.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace windowalerttest {

using namespace pelto;

QMessageBox* shownBox(const QString& text) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text() == text)
            return box;
    return nullptr;
}

TEST(WindowAlert, AnAlertRaisedOverAnotherMovesDownAndRight) {
    ASSERT_FALSE(WindowAlert::answerForChecks);
    QWidget window;
    window.setGeometry(100, 100, 900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const WindowAlert alert{"The file could not be saved.", "The disk is full.", {"OK"}};
    QPoint first, second, third;
    // Each alert answers the next step from inside its own modal loop, as a second failure does.
    QTimer::singleShot(0, &window, [&] {
        QMessageBox* outer = shownBox("The file could not be saved.");
        ASSERT_TRUE(outer);
        first = outer->pos();
        QTimer::singleShot(0, &window, [&] {
            QMessageBox* inner = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box != outer)
                    inner = box;
            ASSERT_TRUE(inner);
            second = inner->pos();
            inner->buttons().front()->click();
        });
        (void)alert.run(&window);
        outer->buttons().front()->click();
    });
    (void)alert.run(&window);
    // Alone again, an alert takes the first place.
    QTimer::singleShot(0, &window, [&] {
        QMessageBox* again = shownBox("The file could not be saved.");
        ASSERT_TRUE(again);
        third = again->pos();
        again->buttons().front()->click();
    });
    (void)alert.run(&window);
    EXPECT_EQ(second - first, QPoint(WindowAlert::cascadeStep, WindowAlert::cascadeStep));
    EXPECT_EQ(third, first);
}

} // namespace windowalerttest
