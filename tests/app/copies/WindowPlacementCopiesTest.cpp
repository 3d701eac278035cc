// Where the real program's windows show under a window manager (openbox on a virtual X server of
// 2400 × 1600 pixels), at device ratios 1 and 2 (QT_SCALE_FACTOR), as a person sees them:
// - a first window fits the screen with the frame openbox adds: its title bar on the screen, where it
//   can be grabbed. At ratio 2 the window was told to sit at 0,0 as large as the screen, its title
//   bar above the screen and the window out of reach;
// - the welcome sheet of a first start leaves none of Home's empty-state line cut at its edge;
// - the alert that asks whether to replace a file that exists shows over the Save sheet that asked,
//   not frameless in the screen's top-left corner far from the sheet and the window.
//
// Needs Xvfb, xdotool, openbox, xprop, xwininfo and ImageMagick's import; skipped with the reason
// otherwise.

#include "StoreCopies.h"
#include "XWindows.h"

#include "services/SettingsStore.h"
#include "services/UserProfile.h"

#include <QDebug>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace pelto::windowplacementtest {

namespace fs = std::filesystem;
using namespace storecopies;
using namespace xwindows;

constexpr QSize screenSize(2400, 1600);
const QRect screenArea(QPoint(0, 0), screenSize);

std::string missingTool() {
    if (const std::string why = whyUnavailable(); !why.empty())
        return why;
    for (const char* tool : {"openbox", "xprop", "xwininfo", "import"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return std::string(tool) + " is not installed (scripts/install-deps.sh installs it)";
    return {};
}

std::string text(const QRect& r) {
    QString out;
    QDebug(&out) << r;
    return out.toStdString();
}

/// A window's rectangle with the window manager's frame around it.
std::optional<QRect> framedGeometry(const Copy& copy, const QString& window) {
    const std::optional<QRect> inside = geometryOf(copy, window);
    if (!inside)
        return std::nullopt;
    const std::vector<int> frame = frameOf(copy, window);
    return inside->adjusted(-frame[0], -frame[2], frame[1], frame[3]);
}

/// The whole screen as the X server shows it now.
QImage screenshot(const Copy& copy) {
    QProcess grab;
    grab.setProcessEnvironment(copy.environment());
    grab.start(QStringLiteral("import"), {"-window", "root", "png:-"});
    if (!grab.waitForFinished(30000) || grab.exitCode() != 0)
        return {};
    return QImage::fromData(grab.readAllStandardOutput(), "PNG");
}

/// One display with openbox, and a copy of the program on it at a device ratio.
struct Session {
    VirtualDisplay display;
    QTemporaryDir folder;
    fs::path root = folder.path().toStdString();
    std::optional<Copy> copy;
    QProcess manager;

    ~Session() {
        if (copy)
            copy->stop();
        manager.terminate();
        if (!manager.waitForFinished(10000))
            manager.kill();
        manager.waitForFinished(5000);
    }

    /// Starts the display and openbox, and makes the copy's home; false when any of it failed.
    bool prepare(double ratio) {
        display.screen = screenSize;
        if (!display.start())
            return false;
        const std::uint16_t port = twoFreePorts();
        if (port == 0)
            return false;
        copy.emplace(root / "home", root / "cloud.db", port, display.name);
        copy->extraEnvironment = {{"QT_SCALE_FACTOR", QString::number(ratio)},
                                  {"QT_ENABLE_HIGHDPI_SCALING", "1"}};
        return startWindowManager(*copy, manager);
    }
    /// The program's windows, the main one first: once there are `count`.
    std::vector<QString> windows(std::size_t count) {
        std::vector<QString> found;
        if (!spinUntil([&] {
                found = windowsOf(*copy);
                return found.size() >= count;
            }))
            return {};
        return found;
    }
    /// Types `keys` (xdotool's names) into the window that has the keyboard.
    bool type(const QString& keys) {
        return run(*copy, "xdotool", {"key", "--clearmodifiers", keys}).has_value();
    }
};

TEST(WindowPlacementCopies, AFirstWindowFitsTheScreenWithItsFrameAndItsWelcomeSheetCutsNothing) {
    if (const std::string why = missingTool(); !why.empty())
        GTEST_SKIP() << why;
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE("device ratio " + std::to_string(ratio));
        Session s;
        ASSERT_TRUE(s.prepare(ratio)) << "no display or window manager: " << s.manager.readAll().toStdString();
        {
            // A first start: nothing saved, the welcome sheet comes up over Home.
            SettingsStore settings(s.copy->settingsFile().string());
            UserProfile(settings, std::nullopt).setOnboardingDone(false);
            settings.sync();
        }
        ASSERT_TRUE(s.copy->start({})) << s.copy->output();
        const std::vector<QString> windows = s.windows(2);
        ASSERT_EQ(windows.size(), 2u) << "the window and its welcome sheet never showed";
        const QString window = windows[0], sheet = windows[1];

        // Framed by openbox, the window with its frame lies on the screen, its title bar with it.
        std::optional<QRect> framed;
        const bool fits = spinUntil([&] {
            framed = framedGeometry(*s.copy, window);
            return frameOf(*s.copy, window)[2] > 0 && framed && screenArea.contains(*framed);
        });
        EXPECT_TRUE(fits) << "the framed window at " << text(framed.value_or(QRect()))
                          << " is not within the screen";

        // Right of the sheet, below Home's header and as far down as the sheet reaches, the window
        // shows its background only: no end of a line the sheet cuts.
        const std::optional<QRect> content = geometryOf(*s.copy, window);
        const std::optional<QRect> over = geometryOf(*s.copy, sheet);
        ASSERT_TRUE(content && over);
        const QImage shot = screenshot(*s.copy);
        ASSERT_FALSE(shot.isNull()) << "no screenshot";
        const int header = int(120 * ratio);
        const QRect beside(QPoint(over->right() + 1, over->top() + header),
                           QPoint(content->right() - int(24 * ratio), over->bottom()));
        ASSERT_TRUE(beside.isValid()) << text(beside);
        const QRgb background = shot.pixel(beside.topRight());
        int marks = 0;
        for (int y = beside.top(); y <= beside.bottom(); ++y)
            for (int x = beside.left(); x <= beside.right(); ++x)
                marks += shot.pixel(x, y) != background;
        EXPECT_EQ(marks, 0) << "pixels of Home drawn beside the sheet in " << text(beside);
        EXPECT_EQ(s.copy->stop(), 0) << s.copy->output();
    }
}

TEST(WindowPlacementCopies, TheAlertThatAsksToReplaceAFileShowsOverTheSaveSheet) {
    if (const std::string why = missingTool(); !why.empty())
        GTEST_SKIP() << why;
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE("device ratio " + std::to_string(ratio));
        Session s;
        ASSERT_TRUE(s.prepare(ratio)) << "no display or window manager: " << s.manager.readAll().toStdString();
        // The file the Save sheet proposes exists already, as it often does in Drafts.
        const fs::path drafts = s.root / "home" / "Documents" / "Pelto";
        fs::create_directories(drafts);
        std::ofstream(drafts / "Untitled.pelt") << "kept";
        ASSERT_TRUE(s.copy->start({})) << s.copy->output();
        std::vector<QString> windows = s.windows(1);
        ASSERT_FALSE(windows.empty());
        const QString window = windows[0];
        ASSERT_TRUE(spinUntil([&] { return frameOf(*s.copy, window)[2] > 0; })) << "never framed";

        ASSERT_TRUE(s.copy->press("ctrl+n"));
        // A few times over: the alert comes right after the sheet, before the window system may have
        // confirmed where the sheet went.
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(s.copy->press("ctrl+s"));
            windows = s.windows(2);
            ASSERT_EQ(windows.size(), 2u) << "no Save sheet came";
            const QString sheet = windows[1];
            ASSERT_TRUE(s.type("Return"));
            windows = s.windows(3);
            ASSERT_EQ(windows.size(), 3u) << "no alert came";
            const QString alert = windows[2];

            // Over the sheet that asked: its middle within the sheet, hanging from the sheet's top
            // down, within the window. (Centred across the sheet as the program places it; under a
            // busy window manager a message box that lays itself out again once shown may keep its
            // first width on the screen, off the middle by half the difference.)
            std::optional<QRect> main, asked, shown;
            const auto over = [&] {
                main = geometryOf(*s.copy, window);
                asked = geometryOf(*s.copy, sheet);
                shown = geometryOf(*s.copy, alert);
                return main && asked && shown && main->contains(*shown) && asked->contains(shown->center()) &&
                       shown->top() >= asked->top() && shown->top() < asked->bottom();
            };
            EXPECT_TRUE(spinUntil(over, 20000))
                << "the alert at " << text(shown.value_or(QRect())) << ", the sheet at "
                << text(asked.value_or(QRect())) << ", the window at " << text(main.value_or(QRect()));
            EXPECT_EQ(frameOf(*s.copy, alert), std::vector<int>(4, 0))
                << "a sheet of its sheet, without a frame";

            // No keeps the file as it was, and the sheet stays to choose another name.
            ASSERT_TRUE(s.type("Escape"));
            EXPECT_TRUE(spinUntil([&] { return windowsOf(*s.copy).size() == 2; }));
            std::ifstream kept(drafts / "Untitled.pelt");
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
            ASSERT_TRUE(s.type("Escape"));
            EXPECT_TRUE(spinUntil([&] { return windowsOf(*s.copy).size() == 1; }));
        }
    }
}

} // namespace pelto::windowplacementtest
