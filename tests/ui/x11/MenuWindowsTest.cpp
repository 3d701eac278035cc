// The drawn menus' windows on a real X server with no compositing manager (Xvfb started by the test's
// command), as many Linux sessions run: the screen under a level shows no dark pixel at its corners in
// either appearance, and a compositor taking its selection brings the rounded, translucent form back.

#include "ui/controls/DarkMenu.h"
#include "ui/controls/KitStyle.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/MenuView.h"
#include "ui/controls/TranslucentWindows.h"

#include "editor/EditorClock.h"
#include "ui/foundation/DSColor.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace x11test {

using namespace pelto;

/// Owns the compositing manager's selection of screen 0 while it lives, as a compositor would.
class FakeCompositor {
public:
    FakeCompositor() {
        const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        connection_ = x11->connection();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char name[] = "_NET_WM_CM_S0";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name),
                                  nullptr),
            &std::free);
        xcb_set_selection_owner(connection_, window_, atom->atom, XCB_CURRENT_TIME);
        xcb_flush(connection_);
    }
    ~FakeCompositor() {
        xcb_destroy_window(connection_, window_); // the selection goes with its owner
        xcb_flush(connection_);
    }
    FakeCompositor(const FakeCompositor&) = delete;
    FakeCompositor& operator=(const FakeCompositor&) = delete;

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
};

TEST(X11Compositing, TheOwnerOfTheSelectionDecides) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    EXPECT_FALSE(TranslucentWindows::blend(nullptr)) << "Xvfb runs no compositing manager";
    {
        const FakeCompositor compositor;
        EXPECT_TRUE(TranslucentWindows::blend(nullptr));
    }
    EXPECT_FALSE(TranslucentWindows::blend(nullptr)) << "a compositor that quits is seen";
}

/// A window in `appearance` with a menu popped up over it.
struct Popped {
    QWidget host;
    MenuPanel::Session session{std::make_shared<FakeClock>()};
    std::unique_ptr<QMenu> submenu = DarkMenu::menu({DarkMenu::Item{.title = "Inside"}});
    std::unique_ptr<QMenu> menu =
        DarkMenu::menu({DarkMenu::Item::header("Layer"), DarkMenu::Item{.title = "Copy", .shortcut = "⌘C"},
                        std::nullopt, DarkMenu::Item{.title = "Arrange"}});

    explicit Popped(Appearance appearance) {
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, DS::Color::panel.resolve(appearance));
        host.setPalette(palette);
        host.setGeometry(0, 0, 400, 300);
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        menu->actions().back()->setMenu(submenu.get());
        session.popUp(*menu, nullptr, QPoint(40, 30), &host, 0);
        session.level(0)->handleKey(Qt::Key_Up); // Arrange, whose submenu opens beside it
        session.level(0)->handleKey(Qt::Key_Right);
    }
};

TEST(X11Menus, NoDarkCornerPixelsWithoutACompositor) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const char* name = appearance == Appearance::light ? "light" : "dark";
        Popped popped(appearance);
        ASSERT_EQ(popped.session.levelCount(), 2) << name;
        for (int depth = 0; depth < 2; ++depth) {
            MenuPanel::MenuWindow& level = *popped.session.level(depth);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&level)) << name;
            level.repaint(); // drawn and flushed to the server before the screen is read back
            EXPECT_EQ(level.corners(), MenuPanel::Corners::square) << name;
            const QRect frame = level.geometry();
            const QImage screen =
                level.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
            ASSERT_FALSE(screen.isNull()) << name;
            const int w = screen.width() - 1;
            const int h = screen.height() - 1;
            const QColor border = DS::Color::border.resolve(appearance);
            // The outline is one point wide: its innermost device pixel too.
            const int inner = static_cast<int>(level.devicePixelRatio()) - 1;
            // A submenu overlaps its parent's edge by a few points: a corner under the other level
            // shows that level, drawn or not yet, and is not this one's to check.
            const QRect other = popped.session.level(1 - depth)->geometry();
            const double ratio = level.devicePixelRatio();
            for (const QPoint corner :
                 {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h), QPoint(inner, inner)}) {
                if (other.contains(frame.topLeft() + QPoint(static_cast<int>(corner.x() / ratio),
                                                            static_cast<int>(corner.y() / ratio))))
                    continue;
                EXPECT_EQ(screen.pixelColor(corner).rgb(), border.rgb())
                    << name << " depth " << depth << " at " << corner.x() << "," << corner.y();
            }
            EXPECT_EQ(screen.pixelColor(w / 2, 4).rgb(), DS::Color::panel.resolve(appearance).rgb()) << name;
            const QString file = QStringLiteral(PELTO_UI_PICTURES "/menu-x11-%1-depth%2@%3x.png")
                                     .arg(QLatin1String(name))
                                     .arg(depth)
                                     .arg(level.devicePixelRatio());
            screen.save(file);
        }
    }
}

TEST(X11Menus, RoundedAndTranslucentWhereACompositorRuns) {
    const FakeCompositor compositor;
    Popped popped(Appearance::light);
    ASSERT_GE(popped.session.levelCount(), 1);
    for (int depth = 0; depth < popped.session.levelCount(); ++depth) {
        EXPECT_EQ(popped.session.level(depth)->corners(), MenuPanel::Corners::rounded) << depth;
        EXPECT_TRUE(popped.session.level(depth)->testAttribute(Qt::WA_TranslucentBackground)) << depth;
    }
}

TEST(X11ToolTips, TheKitsBubbleHasNoDarkCornersWithoutACompositor) {
    const QString base = QApplication::style()->name();
    QApplication::setStyle(new KitStyle(QStyleFactory::create(base)));
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const char* name = appearance == Appearance::light ? "light" : "dark";
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Window, DS::Color::panel.resolve(appearance));
        QApplication::setPalette(palette);
        QWidget host;
        host.setGeometry(0, 0, 300, 200);
        host.setToolTip(QStringLiteral("Align left"));
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        const QPoint at(40, 40);
        QHelpEvent help(QEvent::ToolTip, at, host.mapToGlobal(at));
        QApplication::sendEvent(&host, &help);
        QWidget* tip = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->inherits("QTipLabel") && widget->isVisible())
                tip = widget;
        ASSERT_NE(tip, nullptr) << name;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tip)) << name;
        tip->repaint();
        const QRect frame = tip->geometry();
        const QImage screen =
            tip->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
        const int w = screen.width() - 1;
        const int h = screen.height() - 1;
        for (const QPoint corner : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)}) {
            EXPECT_GT(screen.pixelColor(corner).lightness(), 30)
                << name << " corner " << corner.x() << "," << corner.y() << " is "
                << screen.pixelColor(corner).name().toStdString();
        }
        screen.save(QStringLiteral(PELTO_UI_PICTURES "/tooltip-x11-%1@%2x.png")
                        .arg(QLatin1String(name))
                        .arg(tip->devicePixelRatio()));
        QToolTip::hideText();
    }
    QApplication::setStyle(QStyleFactory::create(base));
}

} // namespace x11test
