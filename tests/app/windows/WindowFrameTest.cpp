// The window's frame across launches and a new tab's first view of its document.

#include "WindowTestSupport.h"
#include "app/canvas/CanvasView.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowShell.h"
#include "editor/Editor.h"

#include <QCoreApplication>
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
