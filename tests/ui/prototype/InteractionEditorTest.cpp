// The interaction editor window through real event routing: menus clicked row by row, numbers typed,
// the results checked on the document and its undo names; the preview's loop; the canvas-opened panel
// and its choice of window; pictures written for review.

#include "PrototypeFixture.h"

#include "core/document/styles/Variables.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/MenuView.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/OverlayController.h"
#include "ui/controls/OverlayManager.h"
#include "ui/controls/Toggles.h"
#include "ui/foundation/PrototypeCenter.h"
#include "ui/prototype/EasingViews.h"
#include "ui/prototype/InteractionEditor.h"
#include "ui/prototype/InteractionPanel.h"
#include "ui/prototype/ProtoMenu.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace pelto {
namespace {

using prototest::EditorFixture;

void savePicture(QWidget& widget, const QString& name, double ratio = 1) {
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget.render(&image);
    image.save(QStringLiteral(PELTO_UI_PICTURES "/") + name + QStringLiteral(".png"));
}

/// An editor window with one interaction editor in it.
struct Window {
    EditorFixture f;
    NodeID a, b, c;
    MenuPanel::Session menus{f.clock};
    OverlayManager overlays{f.clock};
    InteractionPanelState state;
    QWidget window;
    InteractionEditor* view = nullptr;

    explicit Window(InteractionEditor::Options options = {}, std::function<void(Reaction&)> setUp = {}) {
        b = f.add(NodeKind::frame, "Second");
        c = f.add(NodeKind::frame, "Third");
        a = f.add(NodeKind::frame, "First", [&](Node& n) {
            Reaction r = prototest::navigateTo(b);
            if (setUp)
                setUp(r);
            n.reactions.write().push_back(r);
        });
        f.start();
        window.setGeometry(40, 40, 420, 900);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        options.panel = &state;
        if (!options.targets)
            options.targets = std::vector{a};
        view = new InteractionEditor(*f.editor, a, 0, menus, overlays, f.clock, options);
        view->setFixedWidth(InteractionEditor::width);
        column->addWidget(view, 0, Qt::AlignTop | Qt::AlignLeft);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~Window() {
        menus.closeAll();
        overlays.closeAll();
    }
    const Reaction& reaction() const { return f.reactions(a)[0]; }
    /// Lets the snapshot catch up and the layout settle.
    void settle() {
        f.clock->runDue();
        QApplication::processEvents();
        f.clock->runDue();
        QApplication::processEvents();
    }
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseMove(widget, QPoint(widget->width() / 2, widget->height() / 2));
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
    }
    /// Clicks the row titled `title` of the open menu.
    void choose(const QString& title) {
        MenuPanel::MenuWindow* level = menus.level(0);
        ASSERT_NE(level, nullptr) << "no menu open";
        MenuPanel::MenuView& menuView = level->view();
        for (const MenuPanel::MenuView::Row& row : menuView.rows()) {
            if (row.item && row.item->text() == title) {
                const QPoint at(menuView.width() / 2, row.top + row.height / 2);
                QTest::mouseMove(&menuView, at);
                QTest::mouseClick(&menuView, Qt::LeftButton, {}, at);
                settle();
                return;
            }
        }
        FAIL() << "no row " << title.toStdString();
    }
    void type(QWidget* numberField, const QString& text) {
        auto* field = dynamic_cast<NumberField*>(numberField);
        ASSERT_NE(field, nullptr);
        FieldTextField& input = field->textField();
        input.setFocus();
        input.selectAll();
        QTest::keyClicks(&input, text);
        QTest::keyClick(&input, Qt::Key_Return);
        settle();
    }
};

TEST(InteractionEditorWindow, AfterChoosingPushTheDirectionsFitTheEditor) {
    Window w;
    w.click(w.view->control(QStringLiteral("animation")));
    w.choose(QStringLiteral("Push"));
    w.settle();
    EXPECT_LE(w.view->minimumSizeHint().width(), InteractionEditor::width) << "the contents grew wider";
    for (int i = 0; i < 4; ++i) {
        QWidget* button = w.view->control(QStringLiteral("direction%1").arg(i));
        ASSERT_NE(button, nullptr);
        const QRect inEditor(button->mapTo(w.view, QPoint(0, 0)), button->size());
        EXPECT_LE(inEditor.right() + 1, InteractionEditor::width - 16) << "direction " << i;
        EXPECT_EQ(button->height(), 32);
    }
}

TEST(InteractionEditorWindow, AfterDelayPushAndNoneThroughTheMenus) {
    Window w;
    EXPECT_EQ(w.view->control(QStringLiteral("delay")), nullptr);
    w.click(w.view->control(QStringLiteral("trigger")));
    w.choose(QStringLiteral("After delay"));
    EXPECT_EQ(w.reaction().trigger, TriggerKind::afterDelay);
    EXPECT_EQ(w.f.editor->undoName(), "Trigger");
    w.type(w.view->control(QStringLiteral("delay")), QStringLiteral("1234"));
    EXPECT_DOUBLE_EQ(w.reaction().delay, 1.234);
    EXPECT_EQ(w.f.editor->undoName(), "Delay");
    EXPECT_EQ(dynamic_cast<NumberField*>(w.view->control(QStringLiteral("delay")))->shownText(), "1234ms");

    EXPECT_EQ(w.view->control(QStringLiteral("easing")), nullptr) << "instant shows the kind alone";
    w.click(w.view->control(QStringLiteral("animation")));
    w.choose(QStringLiteral("Push"));
    EXPECT_EQ(w.reaction().actions[0].transition.kind, TransitionKind::push);
    EXPECT_EQ(w.f.editor->undoName(), "Animation");
    ASSERT_NE(w.view->control(QStringLiteral("direction2")), nullptr);
    w.click(w.view->control(QStringLiteral("direction2")));
    w.settle();
    EXPECT_EQ(w.reaction().actions[0].transition.direction, TransitionDirection::bottom);
    w.type(w.view->control(QStringLiteral("duration")), QStringLiteral("0"));
    EXPECT_EQ(w.reaction().actions[0].transition.duration, 0.001);
    EXPECT_EQ(dynamic_cast<NumberField*>(w.view->control(QStringLiteral("duration")))->shownText(), "1ms");

    w.click(w.view->control(QStringLiteral("destination")));
    std::vector<QString> titles;
    for (const MenuPanel::MenuView::Row& row : w.menus.level(0)->view().rows())
        if (row.item)
            titles.push_back(row.item->text());
    EXPECT_EQ(titles, (std::vector<QString>{"Third", "Second"})) << "topmost first, never its own layer";
    w.choose(QStringLiteral("Third"));
    EXPECT_EQ(w.reaction().actions[0].destination, w.c);

    savePicture(w.window, QStringLiteral("interaction-editor-push"));
    savePicture(w.window, QStringLiteral("interaction-editor-push@2x"), 2);

    const std::size_t steps = w.f.editor->undoStack().size();
    w.click(w.view->control(QStringLiteral("trigger")));
    w.choose(QStringLiteral("None"));
    w.settle();
    EXPECT_TRUE(w.f.reactions(w.a).empty());
    EXPECT_EQ(w.f.editor->undoName(), "Remove interaction");
    EXPECT_EQ(w.f.editor->undoStack().size(), steps + 1) << "one step";
    w.settle();
    EXPECT_NE(w.view->findChild<QLabel*>(), nullptr);
}

TEST(InteractionEditorWindow, ActionBlocksFollowTheCount) {
    Window w;
    EXPECT_EQ(w.view->control(QStringLiteral("remove")), nullptr) << "one action: no remove button";
    w.click(w.view->control(QStringLiteral("add")));
    w.settle();
    ASSERT_EQ(w.reaction().actions.size(), 2u);
    EXPECT_TRUE(w.reaction().actions[1].preserveScroll);
    EXPECT_NE(w.view->control(QStringLiteral("remove"), 0), nullptr);
    EXPECT_NE(w.view->control(QStringLiteral("remove"), 1), nullptr);
    w.click(w.view->control(QStringLiteral("remove"), 0));
    w.settle();
    EXPECT_EQ(w.reaction().actions.size(), 1u);
    EXPECT_EQ(w.view->control(QStringLiteral("remove")), nullptr);
    EXPECT_EQ(w.f.editor->undoName(), "Remove action");

    w.click(w.view->control(QStringLiteral("action")));
    w.choose(QStringLiteral("Open link"));
    EXPECT_EQ(w.view->control(QStringLiteral("animation")), nullptr) << "a link has no animation";
    ASSERT_NE(w.view->control(QStringLiteral("link")), nullptr);
}

TEST(InteractionEditorWindow, StateSectionAndMixedResetCheckbox) {
    Window w({}, [](Reaction& r) {
        r.actions.push_back(r.actions[0]);
        r.actions[1].preserveScroll = true;
    });
    EXPECT_EQ(w.view->control(QStringLiteral("reset")), nullptr) << "collapsed at first";
    const std::size_t steps = w.f.editor->undoStack().size();
    w.click(w.view->control(QStringLiteral("state")));
    w.settle();
    EXPECT_EQ(w.f.editor->undoStack().size(), steps) << "opening writes nothing";
    auto* reset = dynamic_cast<SmallCheckbox*>(w.view->control(QStringLiteral("reset")));
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->isOn(), std::nullopt);
    w.click(reset);
    w.settle();
    EXPECT_FALSE(w.reaction().actions[0].preserveScroll);
    EXPECT_FALSE(w.reaction().actions[1].preserveScroll);
    EXPECT_EQ(w.f.editor->undoName(), "Reset scroll position");
    EXPECT_EQ(dynamic_cast<SmallCheckbox*>(w.view->control(QStringLiteral("reset")))->isOn(), true);
}

TEST(InteractionEditorWindow, EasingListsOpenOneAtATimeAndStayOpenAfterAPick) {
    Window w({}, [](Reaction& r) {
        r.actions[0].transition.kind = TransitionKind::dissolve;
        r.actions.push_back(r.actions[0]);
    });
    w.click(w.view->control(QStringLiteral("easing"), 0));
    w.settle();
    EXPECT_EQ(w.view->easingOpen(), 0u);
    // The first list hangs over the second field: its toggle is what a click there does.
    w.view->toggleEasing(1);
    w.settle();
    EXPECT_EQ(w.view->easingOpen(), 1u);
    EXPECT_EQ(w.overlays.openCount(), 1);
    auto* list = w.overlays.top() ? w.overlays.top()->panel()->findChild<EasingList*>() : nullptr;
    ASSERT_NE(list, nullptr);
    savePicture(*list, QStringLiteral("easing-list"));
    savePicture(*list, QStringLiteral("easing-list@2x"), 2);
    const QRect quick = list->rowRect(EasingKind::quick);
    QTest::mouseClick(list, Qt::LeftButton, {}, quick.center());
    w.settle();
    EXPECT_EQ(w.reaction().actions[1].transition.easing, EasingKind::quick);
    EXPECT_EQ(w.reaction().actions[1].transition.springStiffness, 300);
    EXPECT_EQ(w.f.editor->undoName(), "Easing");
    EXPECT_EQ(w.view->easingOpen(), 1u) << "the list stays open";
    EXPECT_EQ(w.overlays.openCount(), 1);
    w.click(w.view->control(QStringLiteral("easing"), 1));
    w.settle();
    EXPECT_EQ(w.view->easingOpen(), std::nullopt);
}

TEST(InteractionEditorWindow, AGoneInteractionSaysSoAndAViewOnlyDocumentKeepsIt) {
    Window w;
    w.f.editor->setCanEdit(false);
    w.click(w.view->control(QStringLiteral("add")));
    w.settle();
    EXPECT_EQ(w.reaction().actions.size(), 1u);
    w.f.editor->setCanEdit(true);
    w.f.editor->update("Delete", std::vector{w.a}, [](Node& n) { n.reactions.write().clear(); });
    w.settle();
    bool found = false;
    for (QLabel* l : w.view->findChildren<QLabel*>())
        found = found || (l->isVisible() && l->text() == "This interaction no longer exists");
    EXPECT_TRUE(found);
}

TEST(InteractionEditorWindow, TimingFieldsShowTheirBoundTokenAndTypingUnbindsIt) {
    std::string variable;
    Window w({}, [&](Reaction& r) {
        r.trigger = TriggerKind::afterDelay;
        r.actions[0].transition.kind = TransitionKind::dissolve;
        r.delayVariable = "pending";
    });
    // The variable joins the document the editor already holds, then the reaction points at it.
    Document doc = w.f.editor->document();
    const std::string set = addCollection(doc, "Timing");
    variable = *addVariable(doc, "duration-slow", set, VariableType::number, VariableValue(400.0));
    w.f.editor->load(doc, std::nullopt);
    w.f.editor->update("Bind", std::vector{w.a}, [&](Node& n) { n.reactions.write()[0].delayVariable = variable; });
    w.settle();
    auto* delay = dynamic_cast<NumberField*>(w.view->control(QStringLiteral("delay")));
    ASSERT_NE(delay, nullptr);
    ASSERT_TRUE(delay->options().bind.has_value());
    EXPECT_EQ(delay->options().bind->key, "reactions/0/delay");
    EXPECT_EQ(InteractionEdits::boundTiming(w.f.editor->document(), w.a, "reactions/0/delay"),
              std::optional<std::string>("duration-slow"));
    EXPECT_EQ(delay->options().bind->name, std::optional<std::string>("duration-slow"));
    EXPECT_FALSE(delay->chipText().isEmpty()) << "the bound token shows by name";
    auto* duration = dynamic_cast<NumberField*>(w.view->control(QStringLiteral("duration")));
    ASSERT_NE(duration, nullptr);
    EXPECT_EQ(duration->options().bind->key, "reactions/0/actions/0/duration");
    EXPECT_TRUE(duration->chipText().isEmpty());
    w.type(delay, QStringLiteral("250"));
    EXPECT_EQ(w.reaction().delay, 0.25);
    EXPECT_FALSE(w.reaction().delayVariable) << "typing a delay unbinds it";
    EXPECT_TRUE(dynamic_cast<NumberField*>(w.view->control(QStringLiteral("delay")))->chipText().isEmpty());
}

TEST(InteractionEditorWindow, OpenKeyIsReleasedOnlyByItsOwner) {
    Window w;
    ASSERT_TRUE(w.state.open());
    EXPECT_EQ(w.state.open()->node, w.a);
    const InteractionPanelState::Key other{w.f.editor.get(), w.b, 0};
    w.state.setOpen(other);
    w.view->hide();
    EXPECT_EQ(w.state.open(), other) << "a later editor's key stays";
}

TEST(TransitionPreview, LoopTimingAndStillFrames) {
    Transition t;
    t.kind = TransitionKind::instant;
    EXPECT_EQ(TransitionPreview::period(t), 1.3);
    EXPECT_EQ(TransitionPreview::progress(t, 0.2), 1);
    t.kind = TransitionKind::dissolve;
    t.duration = 0.01;
    EXPECT_NEAR(TransitionPreview::period(t), 1.3, 1e-12) << "a 0.05 s slot at least";
    t.duration = 0.4;
    t.easing = EasingKind::linear;
    EXPECT_NEAR(TransitionPreview::period(t), 1.65, 1e-12);
    EXPECT_EQ(TransitionPreview::progress(t, 0.3), 0) << "lead-in";
    EXPECT_NEAR(TransitionPreview::progress(t, 0.65), 0.5, 1e-9);
    EXPECT_EQ(TransitionPreview::progress(t, 1.5), 1) << "hold";
    EXPECT_NEAR(TransitionPreview::progress(t, 1.65 + 0.65), 0.5, 1e-9) << "loops";

    auto range = EasingCurveIcon::range(EasingKind::easeInBack, {}, {});
    EXPECT_LT(range.first, 0);
    EXPECT_GT(EasingCurveIcon::levelY(0, range.first, range.second, 11), EasingCurveIcon::levelY(1, range.first, range.second, 11));
    EXPECT_LT(EasingCurveIcon::levelY(0, range.first, range.second, 11), 1.5 + 11) << "0-level above the bottom";

    // Pictures of every kind at 0, 0.5 and 1, at both ratios; a fixed time draws the same frame twice.
    const TransitionKind kinds[] = {TransitionKind::instant, TransitionKind::dissolve, TransitionKind::smartAnimate,
                                    TransitionKind::moveIn,  TransitionKind::moveOut,  TransitionKind::push,
                                    TransitionKind::slideIn, TransitionKind::slideOut};
    for (TransitionKind kind : kinds) {
        for (double p : {0.0, 0.5, 1.0}) {
            for (double ratio : {1.0, 2.0}) {
                QImage image(QSize(120, 80) * ratio, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(ratio);
                image.fill(Qt::white);
                QPainter painter(&image);
                Transition shown;
                shown.kind = kind;
                TransitionPreview::paintFrame(painter, QRectF(0, 0, 120, 80), shown, p, Appearance::light);
                painter.end();
                int inked = 0;
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        inked += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
                EXPECT_GT(inked, int(200 * ratio * ratio))
                    << EnumNames<TransitionKind>::names[std::size_t(kind)] << " " << p;
                QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
                image.save(QStringLiteral(PELTO_UI_PICTURES "/preview-%1-%2%3.png")
                               .arg(QString::fromLatin1(EnumNames<TransitionKind>::names[std::size_t(kind)].data(),
                                                        qsizetype(EnumNames<TransitionKind>::names[std::size_t(kind)].size())))
                               .arg(p)
                               .arg(ratio == 2 ? QStringLiteral("@2x") : QString()));
            }
        }
    }
    auto clock = std::make_shared<FakeClock>();
    Transition fixed;
    fixed.kind = TransitionKind::push;
    TransitionPreview still(fixed, 0.6, clock);
    still.resize(208, 80);
    const QImage first = still.grab().toImage();
    clock->advance(0.4);
    EXPECT_EQ(still.grab().toImage(), first);
}

TEST(TransitionPreview, PlaysOnTheClockOnlyWhileShown) {
    auto clock = std::make_shared<FakeClock>();
    Transition t;
    t.kind = TransitionKind::push;
    QWidget window;
    auto* preview = new TransitionPreview(t, std::nullopt, clock, &window);
    preview->resize(208, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    const int before = preview->paints();
    clock->advance(0.5);
    QApplication::processEvents();
    EXPECT_GT(preview->paints(), before);
    window.hide();
    clock->advance(0.1);
    EXPECT_EQ(clock->pending(), 0u) << "a hidden preview stops asking for frames";
}

TEST(InteractionPanel, OpensOneEditorInTheWindowUnderTheAnchor) {
    EditorFixture f;
    const NodeID frame = f.add(NodeKind::frame, "Frame", [](Node& n) {
        n.reactions.write().push_back(prototest::navigateTo(std::nullopt));
    });
    f.start();
    InteractionPanelState state;
    OverlayManager overlays(f.clock);
    MenuPanel::Session menus(f.clock);
    QWidget left;
    left.setGeometry(0, 0, 500, 700);
    QWidget right;
    right.setGeometry(600, 0, 500, 700);
    left.show();
    right.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&right));
    QApplication::setActiveWindow(&left);
    EXPECT_EQ(InteractionPanel::window(QRectF(700, 100, 10, 10)), &right) << "a non-key window under the anchor";
    EXPECT_EQ(InteractionPanel::window(QRectF(5000, 5000, 10, 10)), QApplication::activeWindow());

    InteractionPanel panel(state, overlays, menus, f.clock);
    panel.install();
    panel.install();
    Q_EMIT PrototypeCenter::instance().openInteraction(f.editor.get(), frame, 0, QRectF(700, 100, 20, 20));
    QApplication::processEvents();
    ASSERT_NE(panel.current(), nullptr) << "one observer, one editor";
    EXPECT_EQ(qobject_cast<OverlayController*>(panel.current())->rootWindow(), &right);
    EXPECT_EQ(overlays.openCount(), 1);
    EXPECT_EQ(panel.openInteraction(*f.editor), (std::pair<NodeID, std::int64_t>{frame, 0}));
    QObject* first = panel.current();
    Q_EMIT PrototypeCenter::instance().openInteraction(nullptr, frame, 0, QRectF());
    EXPECT_EQ(panel.current(), first) << "a request without an editor opens nothing";
    Q_EMIT PrototypeCenter::instance().openInteraction(f.editor.get(), frame, 0, QRectF(100, 100, 0, 0));
    QApplication::processEvents();
    EXPECT_NE(panel.current(), nullptr);
    EXPECT_EQ(overlays.openCount(), 1) << "never two";
    EXPECT_EQ(qobject_cast<OverlayController*>(panel.current())->rootWindow(), &left);
    OverlayChrome::closeOverlay(qobject_cast<OverlayController*>(panel.current())->content()->findChild<InteractionEditor*>());
    QApplication::processEvents();
    EXPECT_EQ(panel.current(), nullptr);
    EXPECT_FALSE(state.open());
    left.hide();
    right.hide();
    panel.show(*f.editor, frame, 0, QRectF());
    EXPECT_EQ(panel.current(), nullptr) << "no visible window, nothing opens";
}

TEST(InteractionPanel, EscClosesTheEditorBeforeTheCanvasHearsIt) {
    EditorFixture f;
    const NodeID frame = f.add(NodeKind::frame, "Frame", [](Node& n) {
        n.reactions.write().push_back(prototest::navigateTo(std::nullopt));
    });
    f.start();
    InteractionPanelState state;
    OverlayManager overlays(f.clock);
    MenuPanel::Session menus(f.clock);
    // A stand-in for the canvas: it has the keyboard and would drop the selection on Esc.
    struct Canvas final : QWidget {
        int escapes = 0;
        void keyPressEvent(QKeyEvent* event) override { escapes += event->key() == Qt::Key_Escape; }
    };
    QWidget window;
    window.setGeometry(0, 0, 500, 700);
    auto* canvas = new Canvas;
    canvas->setParent(&window);
    canvas->setGeometry(0, 0, 500, 700);
    canvas->setFocusPolicy(Qt::StrongFocus);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    canvas->setFocus();
    InteractionPanel panel(state, overlays, menus, f.clock);
    panel.install();
    Q_EMIT PrototypeCenter::instance().openInteraction(f.editor.get(), frame, 0, QRectF(100, 100, 20, 20));
    QApplication::processEvents();
    ASSERT_NE(panel.current(), nullptr);
    QTest::keyClick(canvas, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(panel.current(), nullptr) << "the first Esc closes the editor";
    EXPECT_FALSE(state.open());
    EXPECT_EQ(canvas->escapes, 0) << "the canvas did not hear it";
    QTest::keyClick(canvas, Qt::Key_Escape);
    EXPECT_EQ(canvas->escapes, 1) << "with nothing open, Esc goes on to the canvas";
}

} // namespace
} // namespace pelto
