// Floating overlays: the placement table, and the chain rules driven by clicks and keys through real
// event routing.

#include "ui/controls/OverlayChrome.h"
#include "ui/controls/OverlayController.h"
#include "ui/controls/OverlayManager.h"
#include "ui/controls/OverlayPlacement.h"

#include "editor/EditorClock.h"
#include "ui/foundation/DSColor.h"

#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace overlaytest {

using namespace pelto;

TEST(OverlayPlacement, PanelsFitTheirContentAndStayInTheWindow) {
    const QRect window(0, 0, 800, 600);
    struct Case {
        const char* name;
        OverlayPlacement placement;
        OverlayGeometry geometry;
        int width;
        double fitting;
        QRect expected;
    };
    const QRect anchor(100, 100, 80, 24);
    const Case cases[] = {
        {"a 10-point content gets the 24-point floor",
         OverlayPlacement::below,
         {anchor, {}, {}, window},
         240,
         10,
         {100, 128, 240, 24}},
        {"taller than the window: its height less 16, pushed up",
         OverlayPlacement::below,
         {anchor, {}, {}, window},
         240,
         2000,
         {100, 8, 240, 584}},
        {"never shorter than 40 in a tiny window",
         OverlayPlacement::below,
         {{10, 2, 20, 10}, {}, {}, {0, 0, 300, 30}},
         100,
         500,
         {10, -18, 100, 40}},
        {"below flips above when only above has room",
         OverlayPlacement::below,
         {{100, 500, 80, 24}, {}, {}, window},
         240,
         200,
         {100, 296, 240, 200}},
        {"below with room on neither side stays below, pushed up over the anchor",
         OverlayPlacement::below,
         {{100, 120, 80, 24}, {}, {}, {0, 0, 800, 300}},
         240,
         200,
         {100, 92, 240, 200}},
        {"beside on the right",
         OverlayPlacement::beside,
         {{100, 100, 40, 24}, {}, {}, window},
         240,
         100,
         {148, 100, 240, 100}},
        {"beside flips left at the right edge, tops aligned",
         OverlayPlacement::beside,
         {{700, 100, 40, 24}, {}, {}, window},
         240,
         100,
         {452, 100, 240, 100}},
        {"left of the inspector column",
         OverlayPlacement::leftOfColumn,
         {{600, 200, 180, 24}, QRect(560, 0, 240, 600), {}, window},
         240,
         100,
         {312, 200, 240, 100}},
        {"right of the left-panel column",
         OverlayPlacement::rightOfColumn,
         {{20, 150, 180, 24}, QRect(0, 0, 240, 600), {}, window},
         240,
         100,
         {248, 150, 240, 100}},
        {"a nested overlay aligns to its parent's top",
         OverlayPlacement::leftOfColumn,
         {{330, 180, 100, 24}, QRect(312, 50, 240, 300), 50, window},
         240,
         100,
         {64, 50, 240, 100}},
        {"wider than the window: 8 from the left edge",
         OverlayPlacement::below,
         {anchor, {}, {}, window},
         900,
         100,
         {8, 128, 900, 100}},
        {"clamped from the right edge",
         OverlayPlacement::below,
         {{700, 100, 80, 24}, {}, {}, window},
         240,
         100,
         {552, 128, 240, 100}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(placeOverlay(c.placement, c.geometry, c.width, c.fitting), c.expected) << c.name;
    }
}

/// Content of a fixed height with an optional button inside, to open nested overlays from.
struct Content : QWidget {
    QPushButton* button;
    explicit Content(int height) : button(new QPushButton(QStringLiteral("More"), this)) {
        setFixedHeight(height);
        button->setGeometry(10, 10, 80, 24);
    }
};

struct Fixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    OverlayManager manager{clock};
    QWidget window;
    QPushButton* anchorA = new QPushButton(QStringLiteral("A"), &window);
    QPushButton* anchorB = new QPushButton(QStringLiteral("B"), &window);
    std::vector<std::string> closed;

    Fixture() {
        window.setGeometry(0, 0, 800, 600);
        anchorA->setGeometry(20, 20, 80, 24);
        anchorB->setGeometry(400, 20, 80, 24);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    std::unique_ptr<OverlayController> overlay(const char* name, int height = 120) {
        auto c = std::make_unique<OverlayController>(manager, 240, OverlayPlacement::below);
        c->setContent(std::make_unique<Content>(height));
        c->onClosed = [this, name] { closed.emplace_back(name); };
        return c;
    }
    static QPushButton* inner(OverlayController& c) { return static_cast<Content*>(c.content())->button; }
    void click(QWidget* at, QPoint p, Qt::MouseButton b = Qt::LeftButton) { QTest::mouseClick(at, b, {}, p); }
};

TEST(OverlayChain, AnOverlayFromAnOrdinaryWindowClosesTheOthers) {
    Fixture f;
    auto a = f.overlay("A");
    auto b = f.overlay("B");
    a->show(f.anchorA);
    ASSERT_TRUE(a->isOpen());
    EXPECT_EQ(a->panel()->geometry(), QRect(20, 48, 240, 122)); // 4 under the anchor, content plus border
    b->show(f.anchorB);
    EXPECT_FALSE(a->isOpen());
    EXPECT_TRUE(b->isOpen());
    EXPECT_EQ(f.closed, std::vector<std::string>{"A"});
}

TEST(OverlayChain, AClickInAParentClosesOnlyItsChildren) {
    Fixture f;
    auto a = f.overlay("A");
    auto c = f.overlay("C");
    a->show(f.anchorA);
    c->show(Fixture::inner(*a));
    ASSERT_TRUE(a->isOpen());
    ASSERT_TRUE(c->isOpen());
    const QRect inner(Fixture::inner(*a)->mapTo(&f.window, QPoint(0, 0)), Fixture::inner(*a)->size());
    EXPECT_EQ(c->panel()->geometry().topLeft(), inner.bottomLeft() + QPoint(0, 5)) << "4 under its anchor";
    f.click(a->panel(), QPoint(5, 20)); // inside the parent, beside the child
    EXPECT_FALSE(c->panel()->geometry().contains(a->panel()->mapTo(&f.window, QPoint(5, 20))));
    EXPECT_TRUE(a->isOpen());
    EXPECT_FALSE(c->isOpen());
    c->onClosed = [&f] { f.closed.emplace_back("C again"); }; // a close takes the callback
    c->show(Fixture::inner(*a));
    f.click(c->panel(), QPoint(200, 100)); // a click in the top overlay closes nothing
    EXPECT_TRUE(a->isOpen() && c->isOpen());
    f.click(&f.window, QPoint(700, 500));
    EXPECT_FALSE(a->isOpen() || c->isOpen());
    EXPECT_EQ(f.closed, (std::vector<std::string>{"C", "C again", "A"}))
        << "a child's onClosed runs before its parent's";
    EXPECT_EQ(f.manager.openCount(), 0);
}

TEST(OverlayChain, ALeftPressOnTheAnchorIsReportedARightPressIsNot) {
    Fixture f;
    auto a = f.overlay("A");
    int anchorClicks = 0;
    a->show(f.anchorA);
    a->onAnchorClick = [&anchorClicks] { ++anchorClicks; };
    f.click(f.anchorA, QPoint(10, 10));
    EXPECT_FALSE(a->isOpen());
    EXPECT_EQ(anchorClicks, 1);
    a->show(f.anchorA);
    a->onAnchorClick = [&anchorClicks] { ++anchorClicks; };
    f.click(f.anchorA, QPoint(10, 10), Qt::RightButton);
    EXPECT_FALSE(a->isOpen());
    EXPECT_EQ(anchorClicks, 1);
}

TEST(OverlayChain, EachEscClosesOneOverlayUnlessAFieldHandlesIt) {
    Fixture f;
    auto a = f.overlay("A");
    auto c = f.overlay("C");
    auto d = f.overlay("D");
    a->show(f.anchorA);
    c->show(Fixture::inner(*a));
    d->show(Fixture::inner(*c));
    ASSERT_EQ(f.manager.openCount(), 3);
    QTest::keyClick(&f.window, Qt::Key_Escape);
    EXPECT_EQ(f.closed, std::vector<std::string>{"D"});
    QTest::keyClick(&f.window, Qt::Key_Escape);
    EXPECT_EQ(f.closed, (std::vector<std::string>{"D", "C"}));

    auto* field = new QLineEdit(a->content());
    field->setProperty("overlayHandlesEscape", true);
    field->show();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(a->isOpen()) << "the field handles its own Esc";
    field->setProperty("overlayHandlesEscape", false);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(a->isOpen());
}

TEST(OverlayChain, ClosingTheWindowClosesEveryOverlay) {
    Fixture f;
    auto a = f.overlay("A");
    auto c = f.overlay("C");
    a->show(f.anchorA);
    c->show(Fixture::inner(*a));
    f.window.close();
    EXPECT_EQ(f.manager.openCount(), 0);
    EXPECT_EQ(f.closed, (std::vector<std::string>{"C", "A"}));
}

TEST(OverlayChain, ContentThatGrowsIsRelaidOutOncePerTurn) {
    Fixture f;
    auto a = f.overlay("A", 100);
    a->show(f.anchorA);
    f.clock->runDue();
    EXPECT_TRUE(a->fitsContent());
    a->content()->setFixedHeight(300);
    a->content()->setFixedHeight(320);
    EXPECT_FALSE(a->fitsContent());
    QCoreApplication::sendPostedEvents(); // the content's layout requests
    EXPECT_EQ(f.clock->pending(), 1u);
    f.clock->runDue();
    EXPECT_TRUE(a->fitsContent());
    EXPECT_EQ(a->panel()->height(), 322);
}

TEST(OverlayPictures, ACardInLightAndDark) {
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    for (const bool dark : {false, true}) {
        Fixture f;
        QPalette palette = f.window.palette();
        palette.setColor(QPalette::Window, dark ? QColor(0x1A, 0x1A, 0x1A) : QColor(0xF7, 0xF7, 0xF7));
        f.window.setPalette(palette);
        auto a = f.overlay("A", 160);
        a->show(f.anchorA);
        f.clock->runDue();
        const QImage shot = f.window.grab(QRect(0, 0, 300, 240)).toImage();
        // The card's middle is the panel colour of the appearance.
        const QColor middle = shot.pixelColor(140, 150);
        EXPECT_EQ(middle.rgb(), (dark ? DS::Color::panel.dark() : DS::Color::panel.light()).rgb());
        shot.save(QStringLiteral(PELTO_UI_PICTURES "/overlay-%1.png").arg(dark ? "dark" : "light"));
    }
}

TEST(OverlayPlacement, ATallOverlayStopsBelowTheWindowsMenuBar) {
    Fixture f;
    auto* layout = new QVBoxLayout(&f.window);
    auto* bar = new QMenuBar(&f.window);
    bar->setNativeMenuBar(false);
    bar->addMenu(QStringLiteral("File"));
    layout->setMenuBar(bar);
    layout->addStretch(1);
    bar->show(); // added after its window showed
    layout->activate();
    ASSERT_GT(bar->height(), 0);
    f.anchorA->move(20, bar->height() + 200);
    auto a = f.overlay("A", 2000);
    a->show(f.anchorA);
    f.clock->runDue();
    EXPECT_GE(a->panel()->geometry().top(), bar->geometry().bottom() + 1);
    EXPECT_LE(a->panel()->geometry().bottom(), f.window.rect().bottom());
}

TEST(OverlayPictures, TheCardCastsTheOverlayShadowOnAPanelOfItsOwnColour) {
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const char* name = appearance == Appearance::light ? "light" : "dark";
        Fixture f;
        const QColor panel = DS::Color::panel.resolve(appearance);
        QPalette palette = f.window.palette();
        palette.setColor(QPalette::Window, panel); // a white card on a white panel must still stand out
        f.window.setPalette(palette);
        f.window.setAutoFillBackground(true);
        auto a = f.overlay("A", 160);
        a->show(f.anchorA);
        f.clock->runDue();
        const QRect card = a->panel()->geometry();
        for (const double scale : {1.0, 2.0}) {
            QImage shot(f.window.size() * scale, QImage::Format_ARGB32_Premultiplied);
            shot.setDevicePixelRatio(scale);
            f.window.render(&shot);
            const auto at = [&](int x, int y) {
                return shot.pixelColor(static_cast<int>(x * scale), static_cast<int>(y * scale));
            };
            EXPECT_EQ(at(card.center().x(), card.center().y()).rgb(), panel.rgb()) << name << " @" << scale;
            const QColor below = at(card.center().x(), card.bottom() + 5);
            EXPECT_LT(below.lightness(), panel.lightness()) << name << " @" << scale << ": the shadow below";
            const QColor side = at(card.right() + 3, card.center().y());
            EXPECT_LT(side.lightness(), panel.lightness()) << name << " @" << scale << ": the shadow beside";
            EXPECT_EQ(at(card.center().x(), card.bottom() + 40).rgb(), panel.rgb()) << name << ": beyond it";
            shot.save(QStringLiteral(PELTO_UI_PICTURES "/overlay-shadow-%1@%2x.png")
                          .arg(QLatin1String(name))
                          .arg(scale));
        }
        // The shadow takes no clicks: a press in it reaches the window (and closes the overlay).
        QWidget* under = f.window.childAt(card.center().x(), card.bottom() + 5);
        EXPECT_TRUE(under == nullptr || under == &f.window) << name;
        a->close();
        const QImage after = f.window.grab().toImage();
        EXPECT_EQ(after.pixelColor(card.center().x(), card.bottom() + 5).rgb(), panel.rgb())
            << name << ": the shadow goes with the card";
    }
}

TEST(OverlayPictures, AGalleryCardCastsItsShadowOnADarkPanelToo) {
    // A gallery's card draws its shadow in its own margin: on a dark panel its rings must not round away.
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const char* name = appearance == Appearance::light ? "light" : "dark";
        const QColor panel = DS::Color::panel.resolve(appearance);
        QWidget window;
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, panel);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        window.resize(300, 200);
        auto* card = new OverlayCard(160, std::make_unique<QWidget>(), &window);
        card->setGeometry(40, 20, 160 + 2 * OverlayCard::shadowMargin, 100 + 2 * OverlayCard::shadowMargin);
        const QRect edge = card->cardRect().translated(card->pos());
        for (const double scale : {1.0, 2.0}) {
            QImage shot(window.size() * scale, QImage::Format_ARGB32_Premultiplied);
            shot.setDevicePixelRatio(scale);
            window.render(&shot);
            const QColor below = shot.pixelColor(int(edge.center().x() * scale), int((edge.bottom() + 5) * scale));
            EXPECT_LT(below.lightness(), panel.lightness()) << name << " @" << scale << ": the shadow below";
        }
    }
}

} // namespace overlaytest
