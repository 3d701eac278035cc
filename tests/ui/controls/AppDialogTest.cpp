// The application dialog run modally (keys sent from inside its modal loop) and the wait dialog's
// states and keys.

#include "ui/controls/AppDialog.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/Toggles.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace appdialogtest {

using namespace pelto;

const AppDialog::Texts texts{.title = QStringLiteral("Stop sharing?"),
                             .message = QStringLiteral("Others lose access to this document."),
                             .checkbox = QStringLiteral("Don't ask again"),
                             .primary = QStringLiteral("Stop"),
                             .secondary = QStringLiteral("Cancel")};

/// Runs the dialog with `script` acting on it from inside the modal loop.
AppDialog::Result runWith(const AppDialog::Texts& t, bool checked, std::function<void(AppDialog&)> script) {
    QTimer::singleShot(0, qApp, [script] {
        auto* dialog = dynamic_cast<AppDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        script(*dialog);
    });
    return AppDialog::run(t, checked);
}

TEST(AppDialog, KeysAndButtonsAnswer) {
    struct Case {
        std::function<void(AppDialog&)> script;
        AppDialog::Result result;
        const char* what;
    };
    const Case cases[] = {
        {[](AppDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, {true, false}, "Return"},
        {[](AppDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, {false, false}, "Escape"},
        {[](AppDialog& d) {
             QTest::mouseClick(d.checkbox(), Qt::LeftButton, {}, QPoint(8, 16));
             QTest::keyClick(&d, Qt::Key_Escape);
         },
         {false, true},
         "Escape after a toggle"},
        {[](AppDialog& d) { QTest::mouseClick(&d.primaryButton(), Qt::LeftButton, {}, QPoint(4, 4)); },
         {true, false},
         "the primary button"},
        {[](AppDialog& d) {
             // As the window manager asks: through the platform window.
             d.windowHandle()->close();
         },
         {false, false},
         "a window-manager close"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runWith(texts, false, c.script), c.result) << c.what;
    }
}

TEST(AppDialog, WithoutACheckboxTheInitialStateComesBack) {
    AppDialog::Texts plain = texts;
    plain.checkbox.reset();
    const AppDialog::Result result = runWith(plain, true, [](AppDialog& d) {
        EXPECT_EQ(d.checkbox(), nullptr);
        QTest::keyClick(&d, Qt::Key_Return);
    });
    EXPECT_EQ(result, (AppDialog::Result{true, true}));
}

TEST(AppDialog, LongMessagesWrapInTheTextColumnAndGrowThePanel) {
    int checks = 0;
    auto shortOne = AppDialog::makePanel(texts, false, [&](bool) { ++checks; }, {}, {});
    AppDialog::Texts longer = texts;
    longer.message = QString(QStringLiteral("A long explanation of what happens next. ")).repeated(12);
    auto longOne = AppDialog::makePanel(longer, false, {}, {}, {});
    EXPECT_EQ(longOne->messageLabel().width(), AppDialog::textWidth);
    EXPECT_EQ(longOne->width(), AppDialog::panelWidth);
    EXPECT_GT(longOne->height(), shortOne->height());
    shortOne->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shortOne.get()));
    QTest::mouseClick(shortOne->checkbox(), Qt::LeftButton, {}, QPoint(8, 16));
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(shortOne->checkbox()->isOn(), std::optional<bool>(true));
}

TEST(WaitDialog, EscapeAlwaysRunsTheButtonAndReturnOnlyWhenDone) {
    WaitDialogModel model(QStringLiteral("Joining"), QStringLiteral("Opening the invitation…"), true,
                          QStringLiteral("Cancel"));
    int presses = 0;
    auto dialog = WaitDialog::makePanel(model, [&] { ++presses; });
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    EXPECT_TRUE(dialog->showsSpinner());
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    EXPECT_EQ(presses, 0) << "Return does nothing while waiting";
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(dialog->isVisible()) << "the dialog does not close itself";

    model.setWaiting(false);
    model.setButton(QStringLiteral("Done"));
    EXPECT_FALSE(dialog->showsSpinner());
    EXPECT_EQ(dialog->button().title(), QStringLiteral("Done"));
    EXPECT_NE(dynamic_cast<PrimaryButton*>(&dialog->button()), nullptr);
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QTest::mouseClick(&dialog->button(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(presses, 4);

    const int before = dialog->height();
    model.setMessage(QString(QStringLiteral("Still working on it. ")).repeated(20));
    EXPECT_GT(dialog->height(), before) << "the panel follows its content";
}

} // namespace appdialogtest
