// A sheet is part of its window under a window manager too: the real program on a virtual X server
// shows the welcome sheet of a first start where it sits without a window manager, right below the tab
// strip; once openbox manages the display the sheet has no frame, title bar or buttons of its own, sits
// in the same place in its window, and goes along when the window is moved by a program or dragged by
// its title bar. As a window of its own the sheet got a title bar with minimise and maximise buttons and
// sat lower by that bar.
//
// Needs Xvfb, xdotool, openbox, xprop and xwininfo; skipped with the reason otherwise, except that in CI
// (CI set) a missing openbox, xprop or xwininfo fails.

#include "StoreCopies.h"
#include "XWindows.h"

#include "app/windows/TabWindowHost.h"
#include "services/SettingsStore.h"
#include "services/UserProfile.h"

#include <QDebug>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelto::sheetwindowtest {

namespace fs = std::filesystem;
using namespace storecopies;
using namespace xwindows;

TEST(SheetWindowCopies, TheWelcomeSheetIsPartOfItsWindowUnderAWindowManager) {
    if (const std::string why = whyUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    // CI installs them (scripts/install-deps.sh): there a missing one fails, as a missing PostgreSQL
    // server does, rather than pass the window manager by unnoticed.
    for (const char* tool : {"openbox", "xprop", "xwininfo"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            if (std::getenv("CI"))
                FAIL() << tool << " is not installed (scripts/install-deps.sh installs it)";
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
        }
    VirtualDisplay display;
    ASSERT_TRUE(display.start());
    QTemporaryDir folder;
    const fs::path root = folder.path().toStdString();
    const std::uint16_t port = twoFreePorts();
    ASSERT_NE(port, 0);
    Copy copy(root / "first", root / "cloud.db", port, display.name);
    {
        // A first start: the welcome sheet comes up over the window.
        SettingsStore settings(copy.settingsFile().string());
        UserProfile(settings, std::nullopt).setOnboardingDone(false);
        settings.sync();
    }

    ASSERT_TRUE(copy.start({})) << copy.output();
    std::vector<QString> windows;
    ASSERT_TRUE(spinUntil([&] {
        windows = windowsOf(copy);
        return windows.size() >= 2;
    })) << "the window and its welcome sheet never showed";
    const QString window = windows[0], sheet = windows[1];
    // Where the sheet sits in its window: from the window's content's top-left corner to the sheet's.
    const auto offset = [&]() -> std::optional<QPoint> {
        const std::optional<QRect> w = geometryOf(copy, window), s = geometryOf(copy, sheet);
        if (!w || !s)
            return std::nullopt;
        return s->topLeft() - w->topLeft();
    };
    // Without a window manager it hangs below the tab strip, centred across the window.
    std::optional<QPoint> home;
    ASSERT_TRUE(spinUntil([&] {
        const std::optional<QRect> w = geometryOf(copy, window), s = geometryOf(copy, sheet);
        home = offset();
        return w && s && home && home->y() >= TabWindowHost::stripHeight &&
               std::abs(s->center().x() - w->center().x()) <= 1;
    })) << "without a window manager the sheet never sat below the tab strip";
    const auto atHome = [&] { return offset() == home; };
    const auto where = [&] {
        QString text;
        QDebug(&text) << "sheet at" << offset().value_or(QPoint()) << "in its window, not at" << *home;
        return text.toStdString();
    };

    QProcess manager;
    struct Stop {
        QProcess& process;
        ~Stop() {
            process.terminate();
            if (!process.waitForFinished(10000))
                process.kill();
            process.waitForFinished(5000);
        }
    } stopManager{manager};
    ASSERT_TRUE(startWindowManager(copy, manager)) << "openbox never took the display";
    ASSERT_TRUE(spinUntil([&] { return frameOf(copy, window)[2] > 0; })) << "openbox never framed the window";
    EXPECT_TRUE(spinUntil(atHome)) << "under a window manager: " << where();
    EXPECT_EQ(frameOf(copy, sheet), std::vector<int>(4, 0)) << "the sheet has no frame or buttons of its own";

    // Moved by a program, through the window manager.
    const QRect before = *geometryOf(copy, window);
    ASSERT_TRUE(run(copy, "xdotool", {"windowmove", window, "200", "150"}));
    ASSERT_TRUE(
        spinUntil([&] { return geometryOf(copy, window).value_or(before).topLeft() != before.topLeft(); }));
    EXPECT_TRUE(spinUntil(atHome)) << "after a move: " << where();

    // Dragged by its title bar, a step at a time as a hand moves, until the window manager moves it.
    const QRect start = *geometryOf(copy, window);
    const QPoint grab(start.left() + 100, start.top() - frameOf(copy, window)[2] / 2);
    const auto mouse = [&](const QStringList& arguments) {
        return run(copy, "xdotool", arguments).has_value();
    };
    const auto moveTo = [&](int step) {
        return mouse({"mousemove", "--sync", QString::number(grab.x() + 10 * step),
                      QString::number(grab.y() + 5 * step)});
    };
    const auto moved = [&] { return geometryOf(copy, window).value_or(start).topLeft() != start.topLeft(); };
    ASSERT_TRUE(moveTo(0));
    ASSERT_TRUE(mouse({"mousedown", "1"}));
    int step = 0;
    while (step < 40 && !moved())
        ASSERT_TRUE(moveTo(++step));
    for (int more = 1; more <= 5; ++more)
        ASSERT_TRUE(moveTo(step + more));
    ASSERT_TRUE(mouse({"mouseup", "1"}));
    ASSERT_TRUE(moved()) << "the drag never moved the window";
    EXPECT_TRUE(spinUntil(atHome)) << "after the drag: " << where();
    EXPECT_EQ(frameOf(copy, sheet), std::vector<int>(4, 0));
    EXPECT_EQ(copy.stop(), 0) << copy.output();
}

} // namespace pelto::sheetwindowtest
