// Overlays bound to a flag: opening and closing with the flag, the flag written back when the overlay
// closes on its own, the anchor re-click suppression on a fake clock (release grace, the 5 s limit, a
// press elsewhere), the anchor leaving its window, the column, and the card's cancel hook.

#include "ui/controls/OverlayHost.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/OverlayController.h"
#include "ui/controls/OverlayManager.h"

#include "editor/EditorClock.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace overlayhosttest {

using namespace pelto;

struct Fixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    OverlayManager manager{clock};
    QWidget window;
    QPushButton* button = new QPushButton(QStringLiteral("Fill"), &window);
    OverlayHost* host = new OverlayHost(manager, *button, 240, OverlayPlacement::below);
    std::vector<bool> written; // the flag values the host wrote
    int builds = 0;

    Fixture() {
        window.setGeometry(0, 0, 800, 600);
        window.setFocusPolicy(Qt::StrongFocus);
        button->setGeometry(20, 20, 80, 24);
        host->content = [this] {
            ++builds;
            auto content = std::make_unique<QWidget>();
            content->setFixedHeight(120);
            return content;
        };
        host->onPresentedChanged = [this](bool value) { written.push_back(value); };
        // A popover button: its action toggles the flag, on release.
        QObject::connect(button, &QPushButton::clicked, [this] { host->setPresented(!host->isPresented()); });
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    [[nodiscard]] bool isOpen() const {
        return host->controller() != nullptr && host->controller()->isOpen();
    }
    void press() { QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10)); }
    void release() { QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10)); }
    void click() {
        press();
        release();
    }
};

TEST(OverlayHost, TheFlagOpensAndClosesTheOverlayWithoutBeingWrittenBack) {
    Fixture f;
    f.host->setPresented(true);
    ASSERT_TRUE(f.isOpen());
    EXPECT_EQ(f.host->controller()->panel()->geometry(), QRect(20, 48, 240, 122));
    EXPECT_EQ(f.manager.openCount(), 1);
    f.host->setPresented(false);
    f.clock->advance(1);
    EXPECT_EQ(f.host->controller(), nullptr);
    EXPECT_EQ(f.manager.openCount(), 0);
    EXPECT_TRUE(f.written.empty());
}

TEST(OverlayHost, AnOverlayThatClosesByItselfResetsTheFlagOnTheNextTurn) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> close;
    };
    const Case cases[] = {
        {"a click outside",
         [](Fixture& f) {
             QTest::mouseClick(&f.window, Qt::LeftButton, {}, {600, 400});
         }},
        {"Esc", [](Fixture& f) { QTest::keyClick(&f.window, Qt::Key_Escape); }},
        {"the content's close",
         [](Fixture& f) { OverlayChrome::closeOverlay(f.host->controller()->content()); }},
        {"the card's cancel", [](Fixture& f) { f.host->controller()->panel()->onCancel(); }},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.host->setPresented(true);
        ASSERT_TRUE(f.isOpen()) << c.name;
        c.close(f);
        EXPECT_FALSE(f.isOpen()) << c.name;
        EXPECT_TRUE(f.host->isPresented()) << c.name << ": not before the next turn";
        f.clock->runDue();
        EXPECT_FALSE(f.host->isPresented()) << c.name;
        EXPECT_EQ(f.written, std::vector<bool>{false}) << c.name;
        f.host->setPresented(true);
        EXPECT_TRUE(f.isOpen()) << c.name << ": opens again";
    }
}

TEST(OverlayHost, APressOnTheAnchorOfAnOpenOverlayClosesItForGood) {
    // With and without a turn of the event loop between press and release: either the button's
    // action finds the flag already reset (and the suppression refuses it) or still set (and clears it).
    for (const bool turnBetween : {true, false}) {
        Fixture f;
        f.click();
        ASSERT_TRUE(f.isOpen()) << "the first click opens";
        f.press();
        EXPECT_FALSE(f.isOpen());
        EXPECT_TRUE(f.host->isSuppressing());
        if (turnBetween) {
            f.clock->runDue();
        }
        f.release(); // the button's action asks for the overlay again
        f.clock->runDue();
        EXPECT_FALSE(f.isOpen()) << "turn between: " << turnBetween;
        EXPECT_FALSE(f.host->isPresented());
        f.clock->advance(OverlayHost::releaseGrace);
        EXPECT_FALSE(f.host->isSuppressing());
        f.click();
        EXPECT_TRUE(f.isOpen()) << "the next click opens again; turn between: " << turnBetween;
        EXPECT_EQ(f.builds, 2);
    }
}

TEST(OverlayHost, HoldingThePressPastTheLimitLetsTheReleaseReopen) {
    struct Case {
        double hold;
        bool reopens;
    };
    for (const Case c : {Case{4.9, false}, Case{5.0, true}, Case{12, true}}) {
        Fixture f;
        f.host->setPresented(true);
        f.press();
        f.clock->advance(c.hold);
        EXPECT_EQ(f.host->isSuppressing(), !c.reopens) << c.hold;
        f.release();

        f.clock->runDue();
        EXPECT_EQ(f.isOpen(), c.reopens) << c.hold;
        EXPECT_EQ(f.host->isPresented(), c.reopens) << c.hold;
    }
}

TEST(OverlayHost, TheSuppressionEndsAfterTheReleaseGraceOrAtTheNextPress) {
    {
        Fixture f;
        f.host->setPresented(true);
        f.press();
        // Released off the button: no action, and the grace starts.
        QTest::mouseRelease(&f.window, Qt::LeftButton, {}, QPoint(500, 500));
        f.clock->advance(0.1);
        EXPECT_TRUE(f.host->isSuppressing());
        f.clock->advance(0.05);
        EXPECT_FALSE(f.host->isSuppressing());
    }
    {
        Fixture f;
        f.host->setPresented(true);
        f.press();
        QTest::mouseRelease(&f.window, Qt::LeftButton, {}, QPoint(500, 500));
        QTest::mouseClick(&f.window, Qt::RightButton, {}, QPoint(600, 500));
        EXPECT_FALSE(f.host->isSuppressing()) << "any later press ends it at once";
        f.clock->runDue();
        f.click();
        EXPECT_TRUE(f.isOpen());
    }
    {
        // An old timer never ends a newer suppression.
        Fixture f;
        f.host->suppressUntilRelease();
        f.clock->advance(3);
        f.host->suppressUntilRelease();
        f.clock->advance(2.5);
        EXPECT_TRUE(f.host->isSuppressing());
        f.clock->advance(2.5);
        EXPECT_FALSE(f.host->isSuppressing());
    }
}

TEST(OverlayHost, TheAnchorLeavingItsWindowClosesTheOverlay) {
    Fixture f;
    f.host->setPresented(true);
    // Out and back within one turn: the overlay stays.
    f.button->setParent(nullptr);
    f.button->setParent(&f.window);
    f.button->show();
    f.clock->runDue();
    EXPECT_TRUE(f.isOpen());

    f.button->setParent(nullptr);
    EXPECT_TRUE(f.isOpen()) << "checked on the next turn";
    f.clock->runDue();
    EXPECT_FALSE(f.isOpen());
    f.clock->runDue();
    EXPECT_EQ(f.written, std::vector<bool>{false});
    f.button->setParent(&f.window); // the window owns it again, for the fixture's sake
}

TEST(OverlayHost, RemovingTheAnchorClosesWithoutWritingTheFlag) {
    Fixture f;
    f.host->setPresented(true);
    delete f.button;
    f.clock->advance(1);
    EXPECT_EQ(f.manager.openCount(), 0);
    EXPECT_TRUE(f.written.empty());
}

TEST(OverlayHost, AFlagAlreadyTrueOpensOnceTheAnchorIsInAWindow) {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    OverlayManager manager{clock};
    QWidget window;
    window.resize(400, 300);
    auto* anchor = new QWidget;
    anchor->resize(40, 20);
    auto* host = new OverlayHost(manager, *anchor, 200, OverlayPlacement::below);
    host->setPresented(true);
    clock->runDue();
    EXPECT_EQ(host->controller(), nullptr) << "nothing opens outside a window";
    EXPECT_TRUE(host->isPresented()) << "and the flag stays";
    anchor->setParent(&window);
    window.show();
    host->update();
    ASSERT_NE(host->controller(), nullptr);
    EXPECT_TRUE(host->controller()->isOpen());
    host->update();
    EXPECT_EQ(manager.openCount(), 1) << "an update of an open overlay opens no second one";
}

TEST(OverlayHost, AnUpdateRebuildsTheContentAndTheOverlayFollowsItsSize) {
    Fixture f;
    int height = 120;
    f.host->content = [&height] {
        auto content = std::make_unique<QWidget>();
        content->setFixedHeight(height);
        return content;
    };
    f.host->setPresented(true);
    OverlayController* controller = f.host->controller();
    height = 300;
    f.host->update();
    EXPECT_EQ(f.host->controller(), controller) << "the same overlay";
    QCoreApplication::sendPostedEvents();
    f.clock->runDue();
    EXPECT_EQ(controller->panel()->height(), 302);
    EXPECT_EQ(controller->panel()->width(), 240);
}

TEST(OverlayHost, ContentReplacedFromItsOwnButtonOutlivesTheClick) {
    Fixture f;
    QPointer<QPushButton> inner;
    bool aliveAfterUpdate = false;
    f.host->content = [&f, &inner, &aliveAfterUpdate] {
        auto content = std::make_unique<QWidget>();
        content->setFixedHeight(60);
        QPushButton* button = new QPushButton(QStringLiteral("Next"), content.get());
        inner = button;
        button->setGeometry(10, 10, 80, 24);
        const QPointer<QPushButton> self(button);
        QObject::connect(button, &QPushButton::clicked, [&f] { f.host->update(); });
        // A later slot of the same click: the button must still be there.
        QObject::connect(button, &QPushButton::clicked,
                         [self, &aliveAfterUpdate] { aliveAfterUpdate = !self.isNull(); });
        return content;
    };
    f.host->setPresented(true);
    const QPointer<QPushButton> first = inner;
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_NE(inner, first) << "new content";
    EXPECT_TRUE(aliveAfterUpdate) << "the clicked button outlives its click";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "and goes afterwards";
    EXPECT_TRUE(f.isOpen());
}

TEST(OverlayHost, APublishedColumnPlacesTheOverlayBesideIt) {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    OverlayManager manager{clock};
    QWidget window;
    window.setGeometry(0, 0, 800, 600);
    auto* column = new QWidget(&window);
    column->setGeometry(560, 0, 240, 600);
    OverlayHost::publishColumn(*column);
    auto* anchor = new QWidget(column);
    anchor->setGeometry(16, 200, 100, 24);
    auto* host = new OverlayHost(manager, *anchor, 240, OverlayPlacement::leftOfColumn);
    window.show();
    host->setPresented(true);
    ASSERT_NE(host->controller(), nullptr);
    EXPECT_EQ(host->controller()->panel()->geometry().topLeft(), QPoint(560 - 8 - 240, 200));
}

TEST(OverlayPanel, TheCancelOperationRunsTheHookAndNothingWithout) {
    QWidget window;
    auto* panel = new OverlayPanel(&window);
    window.show();
    panel->cancelOperation(); // no hook: nothing
    int cancels = 0;
    panel->onCancel = [&cancels] { ++cancels; };
    panel->cancelOperation();
    EXPECT_EQ(cancels, 1);
}

TEST(OverlayPanel, AClickOnTheCardTakesTheKeyboardIntoItAndClosingGivesItBack) {
    Fixture f;
    auto* field = new QLineEdit(&f.window);
    field->setGeometry(400, 400, 100, 24);
    field->show();
    field->setFocus();
    f.host->setPresented(true);
    QTest::mouseClick(f.host->controller()->panel(), Qt::LeftButton, {}, QPoint(100, 60));
    EXPECT_TRUE(f.isOpen());

    EXPECT_FALSE(field->hasFocus()) << "the keys typed next are the overlay's, not the field's behind it";
    EXPECT_EQ(QApplication::focusWidget(), f.host->controller()->panel());
    EXPECT_EQ(QApplication::activeWindow(), &f.window);
    f.host->setPresented(false);
    EXPECT_TRUE(field->hasFocus()) << "closing the overlay gives the keyboard back to where it was";

    // Never clicked, the overlay leaves the keyboard alone.
    f.host->setPresented(true);
    EXPECT_TRUE(field->hasFocus());
    f.host->setPresented(false);
    EXPECT_TRUE(field->hasFocus());
    f.host->setPresented(true);
    // A field inside the card takes the keyboard; a click beside it leaves it there.
    auto* inner = new QLineEdit(f.host->controller()->content());
    inner->setGeometry(10, 10, 100, 24);
    inner->show();
    QTest::mouseClick(inner, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(inner->hasFocus());
    QTest::mouseClick(f.host->controller()->panel(), Qt::LeftButton, {}, QPoint(200, 100));
    EXPECT_TRUE(inner->hasFocus());
    f.host->setPresented(false);
    EXPECT_TRUE(field->hasFocus())
        << "a closing overlay that held the keyboard gives it back to where it was when it opened";

    // With that one gone from view, the window takes it.
    f.host->setPresented(true);
    auto* again = new QLineEdit(f.host->controller()->content());
    again->setGeometry(10, 10, 100, 24);
    again->show();
    QTest::mouseClick(again, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(again->hasFocus());
    field->hide();
    f.host->setPresented(false);
    EXPECT_TRUE(f.window.hasFocus()) << "a closing overlay that held the keyboard gives it to its window";
}

} // namespace overlayhosttest
