#include "app/windows/EditorWindowController.h"

#include "WindowTestSupport.h"
#include "app/windows/ConstraintSpring.h"
#include "app/windows/PanelEdge.h"
#include "app/windows/PanelHostView.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/ToastView.h"
#include "app/windows/WindowAlert.h"
#include "editor/Editor.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace pelto {
namespace {

struct ControllerFixture : ::testing::Test {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<windowtest::NullRenderer> renderer = std::make_shared<windowtest::NullRenderer>();
    windowtest::DroppingExecutor executor;

    std::unique_ptr<EditorWindowController> make(const std::string& name = "Poster") {
        Document document;
        document.name = name;
        auto editor = std::make_unique<Editor>(std::move(document), clock);
        auto controller =
            std::make_unique<EditorWindowController>(std::move(editor), renderer, executor, clock);
        // Shown, so that resizing lays the tab out at once (a hidden widget's resize waits for show).
        controller->rootWidget()->resize(1440, 864);
        controller->rootWidget()->show();
        return controller;
    }
    ~ControllerFixture() override { WindowAlert::answerForChecks = nullptr; }
};

TEST(PanelClamp, RestingWidths) {
    struct Case {
        double proposed;
        EditorWindowController::PanelLimits limits;
        double expected;
    };
    const Case cases[] = {
        {150, EditorWindowController::leftLimits, 201},   {201, EditorWindowController::leftLimits, 201},
        {201.4, EditorWindowController::leftLimits, 201}, {333.6, EditorWindowController::leftLimits, 334},
        {700, EditorWindowController::leftLimits, 501},   {240, EditorWindowController::rightLimits, 241},
        {-20, EditorWindowController::rightLimits, 241},  {501.4, EditorWindowController::rightLimits, 501},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EditorWindowController::clamp(c.proposed, c.limits), c.expected) << c.proposed;
    }
}

TEST_F(ControllerFixture, PanelsStartAt301AroundTheCanvas) {
    auto tab = make();
    EXPECT_EQ(tab->leftHost().geometry(), QRect(0, 0, 301, 864));
    EXPECT_EQ(tab->rightHost().geometry(), QRect(1440 - 301, 0, 301, 864));
    EXPECT_EQ(tab->leftEdge().geometry(), QRect(297, 0, 8, 864));
    EXPECT_EQ(tab->toolbar().geometry().bottom() + 1, 864 - 2);
}

TEST_F(ControllerFixture, DragPastTheMinimumRubberBandsThenSpringsWithoutOvershoot) {
    struct Case {
        const char* label;
        bool left;
        double drag;
        double resting;
    };
    const Case cases[] = {{"left to 150", true, 150, 201}, {"right to 700", false, 700, 501}};
    for (const Case& c : cases) {
        auto tab = make();
        c.left ? tab->resizeLeft(c.drag) : tab->resizeRight(c.drag);
        const double shown = c.left ? tab->leftWidth() : tab->rightWidth();
        if (c.drag < c.resting) {
            EXPECT_LT(shown, c.resting) << c.label;
            EXPECT_GT(shown, c.drag) << c.label;
        } else {
            EXPECT_GT(shown, c.resting) << c.label;
            EXPECT_LT(shown, c.drag) << c.label;
        }
        c.left ? tab->endLeft(c.drag) : tab->endRight(c.drag);
        EXPECT_EQ(c.left ? tab->panelWidths().first : tab->panelWidths().second, c.resting) << c.label;
        double previous = shown;
        for (int i = 0; i < 120 && tab->springRunning(); ++i) {
            clock->advance(ConstraintSpring::tick);
            const double now = c.left ? tab->leftWidth() : tab->rightWidth();
            // Monotonic towards the target, never past it.
            EXPECT_LE(std::abs(now - c.resting), std::abs(previous - c.resting) + 1e-9) << c.label;
            EXPECT_TRUE(c.drag < c.resting ? now <= c.resting : now >= c.resting) << c.label;
            previous = now;
        }
        EXPECT_FALSE(tab->springRunning()) << c.label;
        EXPECT_EQ(c.left ? tab->leftWidth() : tab->rightWidth(), c.resting) << c.label;
    }
}

TEST_F(ControllerFixture, DoubleClickSpringsTo301) {
    auto tab = make();
    tab->resizeRight(420);
    tab->endRight(420);
    clock->advance(1);
    EXPECT_EQ(tab->rightWidth(), 420);
    tab->resetRight();
    clock->advance(1);
    EXPECT_EQ(tab->rightWidth(), 301);
    EXPECT_EQ(tab->panelWidths().second, 301);
}

TEST(ConstraintSpringTest, SettlesWithinAQuarterSecondAndSnapsSmallMoves) {
    FakeClock clock;
    double value = 100;
    int writes = 0;
    ConstraintSpring spring(
        clock, [&] { return value; },
        [&](double v) {
            value = v;
            ++writes;
        });
    spring.animate(100.4);
    EXPECT_EQ(value, 100.4);
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(spring.running());
    spring.animate(300);
    clock.advance(0.3);
    EXPECT_EQ(value, 300);
    EXPECT_FALSE(spring.running());
    EXPECT_NEAR(ConstraintSpring::valueAt(0, 100, 0), 0, 1e-9);
}

TEST_F(ControllerFixture, MinimizedPanelsComeBackAtTheirWidths) {
    auto tab = make();
    tab->resizeLeft(350);
    tab->endLeft(350);
    clock->advance(1);
    tab->toggleMinimizedPanels(true);
    EXPECT_EQ(tab->leftWidth(), 0);
    EXPECT_TRUE(tab->leftHost().isHidden());
    tab->toggleMinimizedPanels(false);
    EXPECT_EQ(tab->leftWidth(), 350);
    tab->editor().setShowUI(false);
    EXPECT_EQ(tab->leftWidth(), 0);
    tab->toggleMinimizedPanels(false);
    EXPECT_EQ(tab->leftWidth(), 0) << "minimising does nothing while the interface is hidden";
}

TEST_F(ControllerFixture, EdgeDragReportsProposedWidths) {
    auto tab = make();
    QWidget* root = tab->rootWidget();
    root->show();
    PanelEdge& edge = tab->rightEdge();
    // The pointer's screen position stays put while the edge follows it.
    const QPointF origin = edge.mapToGlobal(QPointF(0, 0));
    const auto send = [&](QEvent::Type type, QPointF local, Qt::MouseButton button,
                          Qt::MouseButtons buttons) {
        QMouseEvent event(type, local, edge.mapTo(root, local), origin + local, button, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&edge, &event);
    };
    const QPointF start = QRectF(edge.rect()).center();
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, start - QPointF(40, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(tab->rightWidth(), 341) << "the inspector grows when dragged leftwards";
    send(QEvent::MouseButtonRelease, start - QPointF(40, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(tab->panelWidths().second, 341);
}

TEST_F(ControllerFixture, PanelContentKeepsItsMinimumWhenCollapsed) {
    auto tab = make();
    tab->leftHost().resize(0, 864);
    tab->rightHost().resize(0, 864);
    EXPECT_EQ(tab->leftHost().content()->x(), 0);
    EXPECT_EQ(tab->leftHost().content()->width(), 200) << "the minimum less the border line";
    EXPECT_EQ(tab->rightHost().content()->width(), 241);
    EXPECT_EQ(tab->rightHost().content()->x(), -241) << "pinned to the trailing edge";
}

TEST_F(ControllerFixture, TitleIsTheDocumentNameWithoutAFile) {
    auto tab = make("Poster");
    EXPECT_EQ(tab->title(), "Poster");
    tab->editor().setFilePath("/tmp/folder/Logo.pelt");
    EXPECT_EQ(tab->title(), "Logo");
}

TEST_F(ControllerFixture, CloseQuestionAnswersByButton) {
    struct Case {
        const char* label;
        int answer;
        bool saves;
        bool expected;
    };
    const Case cases[] = {
        {"Save that saves", WindowAlert::firstButton, true, true},
        {"Save cancelled", WindowAlert::firstButton, false, false},
        {"Cancel", WindowAlert::secondButton, true, false},
        {"Don't Save", WindowAlert::thirdButton, true, true},
    };
    for (const Case& c : cases) {
        auto tab = make("Poster");
        tab->editor().markUnsaved();
        std::vector<WindowAlert> asked;
        WindowAlert::answerForChecks = [&](const WindowAlert& alert) {
            asked.push_back(alert);
            return c.answer;
        };
        tab->save = [&](EditorWindowController&, bool) { return c.saves; };
        EXPECT_EQ(tab->confirmClose(), c.expected) << c.label;
        ASSERT_EQ(asked.size(), 1u) << c.label;
        EXPECT_EQ(asked[0].message, "Do you want to save the changes made to \u201cPoster\u201d?");
        EXPECT_EQ(asked[0].buttons, (std::vector<std::string>{"Save", "Cancel", "Don\u2019t Save"}));
    }
    auto clean = make();
    WindowAlert::answerForChecks = [](const WindowAlert&) -> int {
        ADD_FAILURE() << "a saved document is not asked about";
        return 0;
    };
    EXPECT_TRUE(clean->confirmClose());
}

TEST_F(ControllerFixture, ToastsFadeInHoldAndFadeOut) {
    auto tab = make();
    ToastView& toast = tab->toast();
    ToastView::show("Copied as PNG", tab->editor());
    EXPECT_EQ(toast.text(), QStringLiteral("Copied as PNG"));
    EXPECT_FALSE(toast.isHidden());
    clock->advance(0.06);
    EXPECT_GT(toast.alpha(), 0.2);
    EXPECT_LT(toast.alpha(), 0.8);
    clock->advance(0.061);
    EXPECT_EQ(toast.alpha(), 1);
    clock->advance(1.0); // t = 1.12: a second message restarts the 2 s
    ToastView::show("Saved", tab->editor());
    EXPECT_EQ(toast.text(), QStringLiteral("Saved"));
    clock->advance(1.9); // 3.02, past the first message's hide
    EXPECT_EQ(toast.alpha(), 1);
    clock->advance(0.1 + 0.1); // fading out
    EXPECT_LT(toast.alpha(), 1);
    EXPECT_FALSE(toast.isHidden());
    clock->advance(0.2);
    EXPECT_EQ(toast.alpha(), 0);
    EXPECT_TRUE(toast.isHidden());
}

TEST_F(ControllerFixture, AToastDuringTheFadeOutStaysItsFullTwoSeconds) {
    auto tab = make();
    ToastView& toast = tab->toast();
    toast.present(QStringLiteral("One"));
    clock->advance(2.1);
    EXPECT_LT(toast.alpha(), 1);
    toast.present(QStringLiteral("Two"));
    clock->advance(2.0);
    EXPECT_EQ(toast.alpha(), 1);
    EXPECT_FALSE(toast.isHidden());
    clock->advance(0.3);
    EXPECT_TRUE(toast.isHidden());
}

TEST_F(ControllerFixture, AToastShowsOnlyInItsEditorsTab) {
    auto a = make("A");
    auto b = make("B");
    ToastView::show("For A", a->editor());
    EXPECT_EQ(a->toast().text(), QStringLiteral("For A"));
    EXPECT_TRUE(b->toast().text().isEmpty());
    EXPECT_TRUE(b->toast().isHidden());
    EXPECT_TRUE(a->toast().testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks reach the canvas";
}

} // namespace
} // namespace pelto
