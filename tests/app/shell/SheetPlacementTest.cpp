// A sheet hangs from the top of its window's content, below the tab strip, centred across the window,
// and stays there as the window moves and changes size: placed in the middle of the window instead,
// the welcome sheet cut through Home's empty-state line and left the cut ends in view beside it.

#include "ShellTestSupport.h"

#include "app/windows/TabStripView.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowShell.h"
#include "ui/onboarding/OnboardingSheet.h"

#include <QCoreApplication>
#include <QScreen>
#include <QTest>

namespace pelto::sheetplacementtest {

struct SheetPlacement : shelltest::ShellBase {
    std::unique_ptr<AppDelegate> app;

    [[nodiscard]] TabWindowHost& host() const { return app->shell().host(); }
    [[nodiscard]] OnboardingSheet* sheet() const { return host().findChild<OnboardingSheet*>(); }
    /// The global top edge of what the window shows below its tab strip.
    [[nodiscard]] int contentTop() const {
        const auto* strip = host().findChild<TabStripView*>();
        return strip->mapToGlobal(QPoint(0, strip->QWidget::height())).y();
    }
};

TEST_F(SheetPlacement, TheWelcomeSheetHangsBelowTheTabStripAndFollowsItsWindow) {
    AppDelegate::Options options = shelltest::quietOptions(backups, clock, executor);
    options.firstStartSheet = true;
    app = std::make_unique<AppDelegate>(std::vector<std::string>{"pelto"}, settings, std::move(options));
    app->start();
    ASSERT_NE(sheet(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet()->isVisible(); }));

    // Where the window is when the sheet comes, and after the person moves and resizes it.
    // On the screen, which the sheet never leaves.
    const QRect screen = host().screen()->availableGeometry();
    const std::vector<QRect> frames{host().geometry(), QRect(screen.left() + 40, screen.top() + 30, 780, 520),
                                    QRect(screen.left() + 10, screen.top() + 10, 900, 560)};
    for (const QRect& frame : frames) {
        SCOPED_TRACE(QString("window %1x%2 on a %3x%4 screen")
                         .arg(frame.width()).arg(frame.height()).arg(screen.width()).arg(screen.height())
                         .toStdString());
        host().setGeometry(frame);
        QCoreApplication::processEvents();
        const QRect window(host().mapToGlobal(QPoint(0, 0)), host().size());
        const QRect shown = sheet()->frameGeometry();
        EXPECT_EQ(shown.top(), contentTop()) << "the sheet hangs from the top of the content";
        EXPECT_LE(std::abs(shown.center().x() - window.center().x()), 1) << "centred across the window";
        EXPECT_TRUE(window.contains(shown)) << "inside its window";
    }
}

} // namespace pelto::sheetplacementtest
