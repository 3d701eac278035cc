// The hub and its windows: what each posted request opens, one preview per editor and any number of
// presentations, the preview's sizing over the canvas (never negative), Escape, the presentation's
// keys and pills, and the beep when there is nothing to play.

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
    PlayTarget target() { return {editor.get(), &window, QRectF(100, 50, 1200, 800), "Checkout"}; }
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
    hub->present({&blank, &window, std::nullopt, "Blank"}, std::nullopt);
    hub->preview({&blank, &window, std::nullopt, "Blank"}, std::nullopt);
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
