// The hub and its windows: what each posted request opens, one preview per editor and any number of
// presentations, the preview's sizing over the canvas (never negative), the preview kept inside its
// window and off the canvas toolbar, its aspect taking effect at the next resize, Escape, the
// presentation's keys and pills, and the beep when there is nothing to play.

#include "PlayerTestSupport.h"

#include "app/prototype/PlayerChrome.h"
#include "app/prototype/PresentationWindow.h"
#include "app/prototype/PreviewPanel.h"
#include "app/prototype/PrototypeHub.h"
#include "app/prototype/PrototypePlayerView.h"
#include "ui/controls/MenuView.h"

#include "editor/Editor.h"
#include "ui/foundation/PrototypeCenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace pelto::prototypehubtest {

using playertest::Page;

struct HubFixture : ::testing::Test {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::deque<std::function<void()>> jobs;
    Page page;
    NodeID a = page.frame("A", {{0, 0}, {390, 844}});
    NodeID b = page.frame("B", {{500, 0}, {390, 844}});
    NodeID c = page.frame("C", {{1000, 0}, {390, 844}});
    std::unique_ptr<Editor> editor;
    QWidget window;
    int beeps = 0;
    std::unique_ptr<PrototypeHub> hub;

    void SetUp() override {
        page.react(a, TriggerKind::onClick, {Page::navigate(b)});
        page.react(b, TriggerKind::onClick, {Page::navigate(c)});
        editor = std::make_unique<Editor>(page.doc, clock);
        window.resize(1400, 900);
        hub = std::make_unique<PrototypeHub>(
            [this](Editor* e) -> std::optional<PlayTarget> {
                if (e != editor.get())
                    return std::nullopt;
                return target();
            },
            clock, [this](std::function<void()> job) { jobs.push_back(std::move(job)); });
        hub->beep = [this] { ++beeps; };
        hub->start();
        hub->start();
    }
    void TearDown() override {
        hub.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    PlayTarget target() { return {editor.get(), &window, QRectF(100, 50, 1200, 800), "Checkout", {}}; }
    void run() {
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
        QCoreApplication::processEvents();
    }
    void post(std::optional<NodeID> frame, std::string mode) {
        Q_EMIT PrototypeCenter::instance().presentFlow(editor.get(), FlowRequest{frame, std::move(mode)});
        run();
    }
};

TEST_F(HubFixture, RequestsOpenWhatTheyAskFor) {
    post(b, "");
    PreviewPanel* panel = hub->previewOf(editor.get());
    ASSERT_TRUE(panel) << "a frame alone previews";
    EXPECT_EQ(panel->player().current(), b);
    EXPECT_TRUE(hub->presentations().empty());

    post(c, "");
    EXPECT_EQ(hub->previewOf(editor.get()), panel) << "one preview per editor";
    EXPECT_EQ(panel->player().current(), c) << "the open preview jumps";
    post(std::nullopt, "preview");
    EXPECT_EQ(panel->player().current(), c) << "brought forward without jumping";

    post(std::nullopt, "present");
    post(std::nullopt, "anything else");
    ASSERT_EQ(hub->presentations().size(), 2u) << "every present opens another window";
    EXPECT_EQ(hub->presentations()[0]->player().current(), a) << "the default start";

    Editor stranger(page.doc, clock);
    Q_EMIT PrototypeCenter::instance().presentFlow(&stranger, FlowRequest{a, ""});
    EXPECT_EQ(hub->presentations().size(), 2u) << "an editor without a tab is ignored";
    EXPECT_EQ(beeps, 0);
}

TEST_F(HubFixture, TogglingOpensThenClosesAndForgets) {
    hub->togglePreview(target());
    run();
    ASSERT_TRUE(hub->previewOf(editor.get()));
    hub->togglePreview(target());
    EXPECT_FALSE(hub->previewOf(editor.get()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    hub->togglePreview(target());
    run();
    EXPECT_EQ(hub->previewOf(editor.get())->player().current(), a) << "a fresh panel at the start";
}

TEST_F(HubFixture, EscapeOrCtrlPeriodInThePreviewClosesIt) {
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cancels[] = {{Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_Period, Qt::ControlModifier}};
    for (const auto& cancel : cancels) {
        hub->preview(target(), std::nullopt);
        run();
        PreviewPanel* panel = hub->previewOf(editor.get());
        ASSERT_TRUE(panel);
        QTest::keyClick(&panel->view(), Qt::Key_Period, Qt::AltModifier);
        EXPECT_TRUE(hub->previewOf(editor.get())) << "Alt-period is not a cancel";
        QTest::keyClick(&panel->view(), cancel.key, cancel.modifiers);
        EXPECT_FALSE(hub->previewOf(editor.get())) << cancel.key;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(HubFixture, APreviewGoesWithItsEditor) {
    hub->preview(target(), std::nullopt);
    run();
    ASSERT_TRUE(hub->previewOf(editor.get()));
    const Editor* gone = editor.get();
    editor.reset();
    EXPECT_FALSE(hub->previewOf(gone));
}

TEST_F(HubFixture, ThePreviewOpensAPresentationAtItsFrame) {
    hub->preview(target(), b);
    run();
    PreviewPanel* panel = hub->previewOf(editor.get());
    ASSERT_TRUE(panel);
    QAbstractButton* present = nullptr;
    for (QAbstractButton* button : panel->findChildren<QAbstractButton*>())
        if (button->toolTip() == QStringLiteral("Open in presentation view"))
            present = button;
    ASSERT_TRUE(present);
    present->click();
    run();
    ASSERT_EQ(hub->presentations().size(), 1u);
    EXPECT_EQ(hub->presentations()[0]->player().current(), b);
    EXPECT_EQ(hub->previewOf(editor.get()), panel) << "the preview stays open";
}

TEST_F(HubFixture, NothingToPlayBeeps) {
    Page empty;
    Editor blank(empty.doc, clock);
    hub->present({&blank, &window, std::nullopt, "Blank", {}}, std::nullopt);
    hub->preview({&blank, &window, std::nullopt, "Blank", {}}, std::nullopt);
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(hub->presentations().empty());
    EXPECT_FALSE(hub->previewOf(&blank));
}

TEST(PreviewPanelSizing, FitsTheFrameOverTheCanvas) {
    const QRectF canvas(100, 50, 1200, 800);
    const QRectF tall = PreviewPanel::placement(Size{978, 1090}, canvas);
    EXPECT_EQ(tall.topLeft(), QPointF(112, 62));
    EXPECT_DOUBLE_EQ(tall.width(), 600);
    EXPECT_NEAR(tall.height(), 1090.0 * 600 / 978 + 36, 1e-9);

    const QRectF narrow = PreviewPanel::placement(Size{600, 1200}, canvas);
    EXPECT_DOUBLE_EQ(narrow.height(), 776) << "the most the canvas gives";
    EXPECT_NEAR(narrow.width(), 600.0 * 740 / 1200, 1e-9) << "narrowed to keep the aspect";

    const QRectF missing = PreviewPanel::placement(std::nullopt, std::nullopt);
    EXPECT_EQ(missing, QRectF(200, 200, 480, 516));

    for (const QRectF tiny : {QRectF(0, 0, 20, 50), QRectF(0, 0, 300, 10)}) {
        const QRectF r = PreviewPanel::placement(Size{400, 400}, tiny);
        EXPECT_GE(r.width(), PreviewPanel::minWidth);
        EXPECT_GE(r.height(), PreviewPanel::minHeight);
    }
}

/// A shown editor window of 1200 × 820 whose canvas lies between two 240-point panels, with the
/// canvas's toolbar at its foot, and a wide frame after C.
struct ShownWindowFixture : HubFixture {
    NodeID wide = page.frame("Wide", {{1500, 0}, {800, 400}});
    QWidget* toolbar = nullptr;
    const QRectF canvas{240, 0, 720, 820};

    void SetUp() override {
        page.react(c, TriggerKind::onClick, {Page::navigate(wide)});
        HubFixture::SetUp();
        window.resize(1200, 820);
        toolbar = new QWidget(&window);
        toolbar->setGeometry(600 - 170, 820 - 2 - 44, 340, 44);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    PreviewPanel* open(NodeID frame) {
        hub->preview({editor.get(), &window, canvas, "Checkout", toolbar}, frame);
        run();
        return hub->previewOf(editor.get());
    }
    /// Presses at `from` on `widget`, moves by `by` and releases, as a pointer drag does: the events
    /// go to the pressed widget at the points the pointer passes in the window, wherever the widget
    /// has moved meanwhile.
    void drag(QWidget* widget, QPoint from, QPoint by) {
        const QPoint start = widget->mapTo(&window, from);
        QTest::mousePress(widget, Qt::LeftButton, {}, from);
        QTest::mouseMove(widget, widget->mapFrom(&window, start + by / 2));
        QTest::mouseMove(widget, widget->mapFrom(&window, start + by));
        QTest::mouseRelease(widget, Qt::LeftButton, {}, widget->mapFrom(&window, start + by));
    }
    void expectInsideAndClear(const PreviewPanel& panel) const {
        EXPECT_TRUE(window.rect().contains(panel.geometry())) << "inside the window";
        EXPECT_FALSE(panel.geometry().intersects(toolbar->geometry())) << "off the toolbar";
    }
};

TEST_F(ShownWindowFixture, ThePreviewStaysInsideTheWindowAndOffTheToolbar) {
    PreviewPanel* panel = open(a);
    ASSERT_TRUE(panel);
    // A tall frame would take the canvas's whole height, down over the toolbar.
    SCOPED_TRACE("opened");
    expectInsideAndClear(*panel);
    EXPECT_EQ(panel->geometry().topLeft(), QPoint(252, 12)) << "12 points inside the canvas";
    EXPECT_NEAR(panel->width(), (panel->height() - PreviewPanel::stripHeight) * 390.0 / 844, 1.5)
        << "narrowed to the frame's aspect";

    // Dragged by its strip far out to the bottom left, and out to the top right.
    QWidget* strip = panel->childAt(panel->width() / 2, 10);
    ASSERT_TRUE(strip);
    const QPoint grip = strip->mapFrom(panel, QPoint(panel->width() / 2, 10));
    for (const QPoint by : {QPoint(-900, 900), QPoint(1500, -600), QPoint(0, 0)}) {
        // The last drag aims the panel's middle at the toolbar's.
        const QPoint move = by.isNull() ? toolbar->geometry().center() - panel->geometry().center() : by;
        SCOPED_TRACE(testing::Message() << "dragged by " << move.x() << ", " << move.y());
        const QPoint was = panel->pos();
        drag(strip, grip, move);
        EXPECT_NE(panel->pos(), was) << "the drag moved it";
        expectInsideAndClear(*panel);
    }

    // The window shrinks, and the toolbar goes with the canvas's middle.
    window.resize(700, 520);
    toolbar->move(350 - 170, 520 - 2 - 44);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() == QSize(700, 520); }))
        << window.width() << "x" << window.height();
    SCOPED_TRACE("shrunk");
    expectInsideAndClear(*panel);
    EXPECT_GE(panel->height(), PreviewPanel::minHeight);
}

TEST_F(ShownWindowFixture, TheAspectOfANewFrameTakesEffectAtTheNextResize) {
    PreviewPanel* panel = open(c);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->keepsAspect());
    const QRect before = panel->geometry();
    QTest::mouseClick(&panel->view(), Qt::LeftButton, {}, panel->view().rect().center());
    run();
    ASSERT_EQ(panel->player().current(), wide);
    EXPECT_EQ(panel->geometry(), before) << "navigating leaves the panel as it is";

    // The right edge dragged 40 points out: the height follows the wide frame at the new width.
    QWidget& view = panel->view();
    drag(&view, QPoint(view.width() - 2, view.height() / 2), QPoint(40, 0));
    EXPECT_EQ(panel->width(), before.width() + 40);
    EXPECT_EQ(panel->height(), std::lround(400.0 * panel->width() / 800 + PreviewPanel::stripHeight));
    EXPECT_EQ(panel->geometry().topLeft(), before.topLeft());
}

TEST_F(HubFixture, PresentationKeysAndPills) {
    hub->present(target(), std::nullopt);
    run();
    ASSERT_EQ(hub->presentations().size(), 1u);
    PresentationWindow& w = *hub->presentations().front();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Checkout"));
    EXPECT_FALSE(w.model().canBack);
    EXPECT_TRUE(w.model().canForward);
    EXPECT_EQ(w.model().flowCount, 3);

    QTest::keyClick(&w.view(), Qt::Key_Right);
    run();
    QTest::keyClick(&w.view(), Qt::Key_Right);
    run();
    EXPECT_EQ(w.player().current(), c);
    EXPECT_TRUE(w.model().canBack);
    EXPECT_FALSE(w.model().canForward) << "the last frame";

    QTest::keyClick(&w.view(), Qt::Key_R, Qt::ControlModifier);
    run();
    EXPECT_EQ(w.player().current(), c) << "Ctrl-R is not the restart";
    QTest::keyClick(&w.view(), Qt::Key_R, Qt::ShiftModifier);
    run();
    EXPECT_EQ(w.player().current(), a) << "Shift-R restarts";

    w.showFullScreen();
    ASSERT_TRUE(w.isFullScreen());
    QTest::keyClick(&w.view(), Qt::Key_Escape);
    EXPECT_FALSE(w.isFullScreen()) << "Escape in full screen leaves it";
    EXPECT_EQ(hub->presentations().size(), 1u);
    QTest::keyClick(&w.view(), Qt::Key_Period, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(hub->presentations().empty()) << "Ctrl-period, the other cancel, closes outside full screen";
}

/// The visible level of a drawn menu, if one is open.
MenuPanel::MenuWindow* openMenu() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* level = qobject_cast<MenuPanel::MenuWindow*>(widget); level && level->isVisible())
            return level;
    }
    return nullptr;
}

TEST_F(HubFixture, ThePlayersMenusAreTheProgramsDrawnMenus) {
    hub->present(target(), std::nullopt);
    run();
    ASSERT_EQ(hub->presentations().size(), 1u);
    PresentationWindow& w = *hub->presentations().front();
    StripButton* options = nullptr;
    for (StripButton* button : w.findChildren<StripButton*>())
        if (button->toolTip() == QStringLiteral("Options"))
            options = button;
    ASSERT_TRUE(options);
    const PrototypePlayer::Fit before = w.player().fit;
    QTest::mouseClick(options, Qt::LeftButton);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no stock Qt menu";
    MenuPanel::MenuWindow* level = openMenu();
    ASSERT_TRUE(level);
    EXPECT_EQ(level->session().appearance(), Appearance::dark) << "the presentation window is dark";
    // The fit modes: one checked, and choosing another switches to it.
    const MenuPanel::MenuView& view = level->view();
    const MenuPanel::MenuView::Row* fillScreen = nullptr;
    int checked = 0;
    for (const MenuPanel::MenuView::Row& row : view.rows()) {
        const bool fitMode = row.item && (row.item->text() == QStringLiteral("Fit") ||
                                          row.item->text() == QStringLiteral("Fit width") ||
                                          row.item->text() == QStringLiteral("Fill screen"));
        if (fitMode && row.item->isChecked())
            ++checked;
        if (row.item && row.item->text() == QStringLiteral("Fill screen"))
            fillScreen = &row;
    }
    EXPECT_EQ(checked, 1) << "one fit mode is on";
    ASSERT_TRUE(fillScreen);
    ASSERT_NE(before, PrototypePlayer::Fit::fillScreen);
    const QPoint at(40, fillScreen->top + fillScreen->height / 2);
    QTest::mousePress(&level->view(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(&level->view(), Qt::LeftButton, {}, at);
    clock->runDue();
    EXPECT_EQ(w.player().fit, PrototypePlayer::Fit::fillScreen);
    EXPECT_EQ(openMenu(), nullptr);
    w.close();
}

} // namespace pelto::prototypehubtest
