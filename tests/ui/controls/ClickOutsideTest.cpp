// Clicks outside a watched widget (same window, another window, inside), the watch's switching, and
// the panel scroller's installation and knob.

#include "ui/controls/ClickOutside.h"
#include "ui/controls/OverlayController.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace clickoutsidetest {

using namespace pelto;

class Counter final : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

struct Fixture {
    QWidget window;
    QWidget* watched = new QWidget(&window);
    Counter* other = new Counter(&window);
    ClickOutsideWatcher* watcher = new ClickOutsideWatcher(*watched);
    int actions = 0;

    Fixture() {
        window.resize(300, 200);
        watched->setGeometry(10, 10, 100, 50);
        other->setGeometry(150, 100, 100, 50);
        watcher->action = [this] { ++actions; };
        watcher->setActive(true);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void click(QWidget* w, QPoint p, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(w, button, {}, p);
        QTest::qWait(0);
    }
};

TEST(ClickOutsideWatcher, RunsOnceForAClickOutsideAndNeverForOneInside) {
    Fixture f;
    f.click(&f.window, {50, 30});
    EXPECT_EQ(f.actions, 0) << "inside the watched widget";
    f.click(&f.window, {200, 120});
    EXPECT_EQ(f.actions, 1) << "on another control";
    EXPECT_EQ(f.other->presses, 1) << "the click still reaches it";
    // A press on an empty spot goes on from the window's child to the window: still one action.
    f.click(&f.window, {280, 20}, Qt::RightButton);
    EXPECT_EQ(f.actions, 2);
}

TEST(ClickOutsideWatcher, AClickInAnotherWindowRuns) {
    Fixture f;
    Counter second;
    second.resize(100, 100);
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    f.click(&second, {50, 50});
    EXPECT_EQ(f.actions, 1);
    EXPECT_EQ(second.presses, 1);
}

TEST(ClickOutsideWatcher, SwitchingAndHidingTheWatchedWidget) {
    Fixture f;
    f.watcher->setActive(true); // twice: still one watch
    f.click(&f.window, {200, 120});
    EXPECT_EQ(f.actions, 1);
    f.watcher->setActive(false);
    f.click(&f.window, {200, 120});
    EXPECT_EQ(f.actions, 1);
    f.watcher->setActive(true);
    f.watched->hide();
    EXPECT_FALSE(f.watcher->isActive());
    f.click(&f.window, {200, 120});
    EXPECT_EQ(f.actions, 1);
}

TEST(PanelScroller, InstallsOnceAndDrawsACapsuleKnobOnly) {
    QListWidget list;
    PanelScroller::install(list);
    auto* scroller = list.verticalScrollBar();
    ASSERT_NE(dynamic_cast<PanelScroller*>(scroller), nullptr);
    PanelScroller::install(list);
    PanelScroller::install(list);
    EXPECT_EQ(list.verticalScrollBar(), scroller) << "one scroller for every request";
    EXPECT_EQ(dynamic_cast<PanelScroller*>(list.horizontalScrollBar()), nullptr);

    struct Case {
        QRectF knob;
        QRectF capsule;
    };
    for (const Case& c : {Case{{0, 0, 12, 40}, {4, 4, 4, 32}}, Case{{0, 0, 8, 40}, {}},
                          Case{{0, 0, 12, 8}, {}}, Case{{2, 10, 14, 9}, {6, 14, 6, 1}}}) {
        EXPECT_EQ(PanelScroller::capsule(c.knob), c.capsule) << c.knob.width() << "x" << c.knob.height();
    }

    // A long list shows the knob and nothing where the track would be.
    for (int i = 0; i < 200; ++i) {
        list.addItem(QStringLiteral("Row %1").arg(i));
    }
    list.resize(200, 300);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QImage image(scroller->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    scroller->render(&image, {}, {}, QWidget::RenderFlags());
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            painted += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    EXPECT_GT(painted, 0) << "the knob";
    EXPECT_LT(painted, image.width() * image.height() / 2) << "no track";
}

TEST(PanelScroller, FloatsOverAnOverlayCardOnlyWhileItsContentScrolls) {
    OverlayPanel panel;
    panel.resize(200, 100);
    auto* content = new QWidget;
    content->setMinimumHeight(400);
    panel.scrollArea()->setWidget(content);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    PanelScroller* scroller = panel.scroller();
    EXPECT_TRUE(scroller->isVisible());
    EXPECT_EQ(scroller->geometry(),
              QRect(200 - 1 - OverlayPanel::scrollerWidth, 1, OverlayPanel::scrollerWidth, 98));
    EXPECT_EQ(content->width(), 198) << "the content keeps the card's whole width";
    scroller->setValue(50);
    EXPECT_EQ(panel.scrollArea()->verticalScrollBar()->value(), 50);
    panel.scrollArea()->verticalScrollBar()->setValue(120);
    EXPECT_EQ(scroller->value(), 120);
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    panel.grab().save(QStringLiteral(PELTO_UI_PICTURES "/overlay-scroller.png"));

    content->setMinimumHeight(0);
    content->setMaximumHeight(60);
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(scroller->isVisible()) << "nothing to scroll";
}

} // namespace clickoutsidetest
