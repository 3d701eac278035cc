// The window's frame across launches and a new tab's first view of its document.

#include "WindowTestSupport.h"
#include "app/canvas/CanvasView.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowShell.h"
#include "editor/Editor.h"

#include <QCoreApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pelto {
namespace {

TEST(WindowFrame, ALaterLaunchRestoresTheSavedFrame) {
    QSettings().remove(QString::fromLatin1(TabWindowHost::frameKey));
    {
        TabWindowHost first;
        EXPECT_EQ(first.size(), QSize(1440, 904));
        first.show();
        first.resize(780, 500); // within the offscreen screen, which a restore keeps the frame on
        EXPECT_TRUE(first.close());
    }
    TabWindowHost second;
    EXPECT_EQ(second.size(), QSize(780, 500));
    QSettings().remove(QString::fromLatin1(TabWindowHost::frameKey));
}

// Screens in device pixels seen at a scale factor: the window's frame is in logical pixels, so a large
// scale makes a small screen smaller still.
TEST(WindowFrame, EveryFrameFitsTheAvailableAreaAtEveryScale) {
    struct Screen {
        const char* name;
        QSize device;
    };
    const Screen screens[] = {{"small", {1280, 720}}, {"laptop", {1440, 900}}, {"large", {3840, 2160}}};
    const double scales[] = {1, 1.5, 2};
    for (const Screen& screen : screens) {
        for (const double scale : scales) {
            // A top bar of 28 logical pixels, as desktops keep.
            const QRect available(0, 28, int(screen.device.width() / scale),
                                  int(screen.device.height() / scale) - 28);
            struct Frame {
                const char* name;
                QRect frame;
            };
            const QSize initial(TabWindowHost::initialWidth, TabWindowHost::initialHeight);
            const Frame frames[] = {
                {"the first launch's, centred", QRect(available.center() - QPoint(720, 452), initial)},
                {"saved half below the screen",
                 QRect(available.left() + 40, available.bottom() - 200, 800, 600)},
                {"saved on a larger screen", QRect(-722, -456, 2880, 1808)},
                {"a small one well inside", QRect(available.left() + 10, available.top() + 10, 300, 200)},
            };
            for (const Frame& f : frames) {
                SCOPED_TRACE(std::string(screen.name) + " at " + std::to_string(scale) + ", " + f.name);
                const QRect fitted = TabWindowHost::fittedFrame(f.frame, available);
                EXPECT_TRUE(available.contains(fitted))
                    << fitted.x() << "," << fitted.y() << " " << fitted.width() << "x" << fitted.height();
                EXPECT_EQ(fitted.size(), f.frame.size().boundedTo(available.size()));
                if (available.contains(f.frame)) {
                    EXPECT_EQ(fitted, f.frame) << "a frame on the screen stays as it is";
                }
            }
        }
    }
}

// The offscreen screen is smaller than the first launch's frame: shown, the window fits it, and so
// does a window shown again after it was moved half off.
TEST(WindowFrame, AShownWindowFitsItsScreen) {
    QSettings().remove(QString::fromLatin1(TabWindowHost::frameKey));
    TabWindowHost window;
    window.show();
    const QRect available = window.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(window.geometry()));
    window.hide();
    window.move(available.right() - 100, available.bottom() - 50);
    window.show();
    EXPECT_TRUE(available.contains(window.geometry()));
    window.hide();
    QSettings().remove(QString::fromLatin1(TabWindowHost::frameKey));
}

TEST(WindowFrame, ANewTabFitsItsContentOnceShown) {
    auto clock = std::make_shared<FakeClock>();
    windowtest::DroppingExecutor executor;
    QTemporaryDir backups;
    WindowShell shell(clock, std::make_shared<windowtest::NullRenderer>(), &executor,
                      std::filesystem::path(backups.path().toStdString()));
    Document document;
    const NodeID page = document.pages().front();
    document.create(NodeKind::rectangle, "Far", page, std::nullopt, [](Node& n) {
        n.setX(5000);
        n.setY(3000);
        n.setWidth(400);
        n.setHeight(200);
    });
    shell.host().show();
    EditorWindowController& tab = shell.addDocument(std::move(document), std::nullopt);
    QCoreApplication::sendPostedEvents();
    const Viewport viewport = tab.editor().viewport();
    const QSize canvas = tab.canvas().size();
    // The rectangle's centre is the canvas's centre.
    const Point centre = viewport.toView(Point{5200, 3100});
    EXPECT_NEAR(centre.x, canvas.width() / 2.0, 1);
    EXPECT_NEAR(centre.y, canvas.height() / 2.0, 1);
}

} // namespace
} // namespace pelto
