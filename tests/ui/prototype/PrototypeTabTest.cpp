// The Prototype tab through real clicks: the flow section, the interaction rows and their editors,
// the scroll rows, and the page settings shown with nothing selected.

#include "PrototypeFixture.h"

#include "ui/controls/FieldTextField.h"
#include "ui/foundation/PrototypeCenter.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/MenuView.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/PaintField.h"
#include "ui/controls/OverlayController.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/OverlayManager.h"
#include "ui/controls/TextInput.h"
#include "ui/prototype/InteractionEditor.h"
#include "ui/prototype/PrototypeSettingsView.h"
#include "ui/prototype/PrototypeTab.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace pelto {
namespace {

using prototest::EditorFixture;
using prototest::navigateTo;

struct Tab {
    EditorFixture f;
    MenuPanel::Session menus{f.clock};
    OverlayManager overlays{f.clock};
    InteractionPanelState state;
    QWidget window;
    PrototypeTab* tab = nullptr;

    void open() {
        f.start();
        window.setGeometry(100, 40, 800, 900);
        auto* column = new QWidget(&window);
        column->setGeometry(500, 0, 300, 900);
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        tab = new PrototypeTab(*f.editor, state, menus, overlays, f.clock);
        layout->addWidget(tab, 0, Qt::AlignTop);
        OverlayHost::publishColumn(*column);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
    }
    ~Tab() {
        menus.closeAll();
        overlays.closeAll();
    }
    void select(std::vector<NodeID> ids) {
        f.editor->select(ids);
        settle();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            f.clock->runDue();
            QApplication::processEvents();
        }
    }
    void click(QWidget* widget, QPoint at = {}) {
        ASSERT_NE(widget, nullptr);
        if (at.isNull())
            at = QPoint(widget->width() / 2, widget->height() / 2);
        QTest::mouseMove(widget, at);
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
        settle();
    }
    void choose(const QString& title) {
        MenuPanel::MenuWindow* level = menus.level(0);
        ASSERT_NE(level, nullptr);
        MenuPanel::MenuView& view = level->view();
        for (const MenuPanel::MenuView::Row& row : view.rows()) {
            if (row.item && row.item->text() == title) {
                const QPoint at(view.width() / 2, row.top + row.height / 2);
                QTest::mouseMove(&view, at);
                QTest::mouseClick(&view, Qt::LeftButton, {}, at);
                settle();
                return;
            }
        }
        FAIL() << "no row " << title.toStdString();
    }
    InteractionEditor* openEditor() const {
        OverlayController* top = overlays.top();
        return top && top->panel() ? top->panel()->findChild<InteractionEditor*>() : nullptr;
    }
};

void saveTabPicture(QWidget& widget, const QString& name) {
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    for (double ratio : {1.0, 2.0}) {
        QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        widget.render(&image);
        image.save(QStringLiteral(PELTO_UI_PICTURES "/") + name + (ratio == 2 ? QStringLiteral("@2x") : QString()) +
                   QStringLiteral(".png"));
    }
}

TEST(PrototypeTab, AddingAnInteractionShowsItsRowAndOpensItsEditor) {
    Tab t;
    const NodeID a = t.f.add(NodeKind::frame, "A");
    const NodeID b = t.f.add(NodeKind::frame, "B");
    t.open();
    t.select({a});
    auto* interactions = static_cast<InspectorSection*>(t.tab->control(QStringLiteral("interactions")));
    ASSERT_NE(interactions, nullptr);
    EXPECT_TRUE(interactions->isAddMode());
    t.click(&interactions->header());
    EXPECT_EQ(t.f.editor->undoName(), "Add interaction");
    ASSERT_EQ(t.tab->rowCount(), 1u);
    PrototypeTab::InteractionRow* row = t.tab->row(0);
    EXPECT_TRUE(row->isVisible());
    EXPECT_GE(row->height(), 32);
    EXPECT_GE(interactions->height(), InspectorSection::headerHeight + 32)
        << "the section grew with its row";
    EXPECT_EQ(t.tab->openReaction(), 0);
    EXPECT_TRUE(row->isOpen());
    EXPECT_EQ(row->trigger(), "Click");
    EXPECT_EQ(row->summary(), "B");
    InteractionEditor* editor = t.openEditor();
    ASSERT_NE(editor, nullptr);
    saveTabPicture(*t.tab, QStringLiteral("prototype-tab-frame-open"));

    // After delay 1234 ms and Push through the editor beside the row.
    t.click(editor->control(QStringLiteral("trigger")));
    t.choose(QStringLiteral("After delay"));
    auto* delay = dynamic_cast<NumberField*>(editor->control(QStringLiteral("delay")));
    ASSERT_NE(delay, nullptr);
    delay->textField().setFocus();
    delay->textField().selectAll();
    QTest::keyClicks(&delay->textField(), QStringLiteral("1234"));
    QTest::keyClick(&delay->textField(), Qt::Key_Return);
    t.settle();
    t.click(editor->control(QStringLiteral("animation")));
    t.choose(QStringLiteral("Push"));
    const Reaction& r = t.f.reactions(a)[0];
    EXPECT_EQ(r.trigger, TriggerKind::afterDelay);
    EXPECT_DOUBLE_EQ(r.delay, 1.234);
    EXPECT_EQ(r.actions[0].transition.kind, TransitionKind::push);
    EXPECT_EQ(t.tab->row(0)->trigger(), "Delay");
    EXPECT_EQ(t.openEditor(), editor) << "the editor stayed open through its edits";
    t.f.editor->undo();
    EXPECT_EQ(t.f.reactions(a)[0].actions[0].transition.kind, TransitionKind::instant);
    (void)b;
}

TEST(PrototypeTab, RemovingARowAboveTheOpenOneKeepsItsEditorOnTheSameInteraction) {
    Tab t;
    const NodeID a = t.f.add(NodeKind::frame, "A", [](Node& n) {
        for (TriggerKind trigger : {TriggerKind::onClick, TriggerKind::onHover, TriggerKind::onDrag}) {
            Reaction r = navigateTo(std::nullopt);
            r.trigger = trigger;
            n.reactions.write().push_back(r);
        }
    });
    t.open();
    t.select({a});
    ASSERT_EQ(t.tab->rowCount(), 3u);
    t.tab->openRow(2);
    t.settle();
    ASSERT_NE(t.openEditor(), nullptr);
    t.tab->removeRow(0);
    t.settle();
    EXPECT_EQ(t.tab->openReaction(), 1) << "moved up with its interaction";
    InteractionEditor* editor = t.openEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->model().reaction);
    EXPECT_EQ(editor->model().reaction->trigger, TriggerKind::onDrag) << "the same interaction as before";
    t.tab->removeRow(1);
    t.settle();
    EXPECT_EQ(t.tab->openReaction(), std::nullopt) << "removing the open one closes its editor";
    EXPECT_EQ(t.openEditor(), nullptr);
}

TEST(PrototypeTab, MixedInteractionsAreReplacedAndScrollRowsFollowTheSelection) {
    Tab t;
    const NodeID top = t.f.add(NodeKind::frame, "Top", [](Node& n) { n.reactions.write().push_back(navigateTo(std::nullopt)); });
    const NodeID other = t.f.add(NodeKind::frame, "Other");
    const NodeID nested = t.f.add(NodeKind::frame, "Nested", {}, top);
    const NodeID rect = t.f.add(NodeKind::rectangle, "Rect", {}, top);
    const NodeID loose = t.f.add(NodeKind::rectangle, "Loose");
    t.open();
    t.select({top, other});
    EXPECT_NE(t.tab->control(QStringLiteral("mixed")), nullptr);
    t.tab->addInteraction();
    t.settle();
    EXPECT_EQ(t.f.reactions(top).size(), 1u);
    EXPECT_EQ(t.f.reactions(other).size(), 1u);
    EXPECT_EQ(t.tab->openReaction(), 0);
    EXPECT_EQ(t.tab->control(QStringLiteral("mixed")), nullptr);

    struct Case {
        NodeID id;
        bool overflow, position;
    };
    for (const Case& c : {Case{nested, true, true}, Case{top, true, false}, Case{rect, false, true}, Case{loose, false, false}}) {
        t.select({c.id});
        EXPECT_EQ(t.tab->control(QStringLiteral("overflow")) != nullptr, c.overflow);
        EXPECT_EQ(t.tab->control(QStringLiteral("position")) != nullptr, c.position);
    }
    t.select({top});
    t.click(t.tab->control(QStringLiteral("overflow")));
    t.choose(QStringLiteral("Vertical"));
    EXPECT_EQ(t.f.node(top).overflow, OverflowDirection::vertical);
    EXPECT_EQ(t.f.editor->undoName(), "Overflow scrolling");
}

TEST(PrototypeTab, FlowStartingPointAddRenameAndSettings) {
    Tab t;
    const NodeID a = t.f.add(NodeKind::frame, "A");
    t.f.add(NodeKind::frame, "B", [](Node& n) { n.flowName = "Flow 1"; });
    t.open();
    EXPECT_NE(t.tab->settings(), nullptr) << "nothing selected: the page settings";
    saveTabPicture(*t.tab, QStringLiteral("prototype-tab-nothing"));
    t.select({a});
    EXPECT_EQ(t.tab->settings(), nullptr);
    t.click(t.tab->control(QStringLiteral("flowAdd")));
    EXPECT_EQ(t.f.node(a).flowName, std::optional<std::string>("Flow 2"));
    auto* name = dynamic_cast<TextInput*>(t.tab->control(QStringLiteral("flowName")));
    ASSERT_NE(name, nullptr);
    name->field().setFocus();
    name->field().selectAll();
    QTest::keyClicks(&name->field(), QStringLiteral("  Checkout "));
    QTest::keyClick(&name->field(), Qt::Key_Return);
    t.settle();
    EXPECT_EQ(t.f.node(a).flowName, std::optional<std::string>("Checkout"));
    EXPECT_EQ(t.f.editor->undoName(), "Rename flow");
    saveTabPicture(*t.tab, QStringLiteral("prototype-tab-frame"));
    t.click(t.tab->control(QStringLiteral("showSettings")));
    EXPECT_TRUE(t.f.editor->selection().empty());
    ASSERT_NE(t.tab->settings(), nullptr);
    PrototypeSettingsView& settings = *t.tab->settings();
    EXPECT_EQ(settings.control(QStringLiteral("model")), nullptr);
    EXPECT_EQ(settings.control(QStringLiteral("thumbnail")), nullptr);
    QWidget* device = settings.control(QStringLiteral("device"));
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->isVisible());
    EXPECT_GT(device->width(), 100) << device->height();
    t.click(device);
    EXPECT_TRUE(t.menus.isOpen());
    t.choose(QStringLiteral("iPhone 18 Pro"));
    EXPECT_EQ(t.f.editor->undoName(), "Prototype device");
    EXPECT_NE(settings.control(QStringLiteral("thumbnail")), nullptr);
    EXPECT_NE(settings.control(QStringLiteral("model")), nullptr);
    EXPECT_EQ(settings.control(QStringLiteral("width")), nullptr);
    // The long device menu scrolls past the offscreen screen: "Custom size" is chosen as its row does.
    PrototypeSettingsEdits::chooseDevice(*t.f.editor, t.f.editor->currentPage(), "Custom size");
    t.settle();
    auto* width = dynamic_cast<NumberField*>(settings.control(QStringLiteral("width")));
    ASSERT_NE(width, nullptr);
    width->textField().setFocus();
    width->textField().selectAll();
    QTest::keyClicks(&width->textField(), QStringLiteral("400"));
    QTest::keyClick(&width->textField(), Qt::Key_Return);
    t.settle();
    EXPECT_EQ(t.f.editor->pageNode()->prototypeDevice->get().size.width, 400);
    EXPECT_EQ(t.f.editor->undoName(), "Device width");
    auto* background = dynamic_cast<PaintField*>(settings.control(QStringLiteral("background")));
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->opacityField(), nullptr) << "the background is opaque: no opacity";
    auto* hex = dynamic_cast<FieldTextField*>(settings.control(QStringLiteral("hex")));
    ASSERT_NE(hex, nullptr);
    ASSERT_EQ(hex, background->hexField());
    hex->setFocus();
    hex->selectAll();
    QTest::keyClicks(hex, QStringLiteral("nonsense"));
    QTest::keyClick(hex, Qt::Key_Return);
    t.settle();
    EXPECT_EQ(t.f.editor->undoName(), "Device width") << "bad hex: no change";
    EXPECT_EQ(background->hexField()->text(), QStringLiteral("000000")) << "the old colour shows again";
    background->hexField()->setFocus();
    background->hexField()->selectAll();
    QTest::keyClicks(background->hexField(), QStringLiteral("33669980"));
    QTest::keyClick(background->hexField(), Qt::Key_Return);
    t.settle();
    EXPECT_EQ(t.f.editor->undoName(), "Prototype background");
    const RGBA stored = t.f.editor->pageNode()->prototypeDevice->get().background;
    EXPECT_EQ(stored.hex(), "336699");
    EXPECT_DOUBLE_EQ(stored.a, 1) << "a typed alpha is not stored";
    QTest::mouseClick(&background->swatch(), Qt::LeftButton);
    t.settle();
    EXPECT_TRUE(settings.pickerOpen()) << "the field's swatch opens the picker";
    QTest::mouseClick(&background->swatch(), Qt::LeftButton);
    t.settle();
    EXPECT_FALSE(settings.pickerOpen());
    saveTabPicture(*t.tab, QStringLiteral("prototype-tab-nothing-device"));
}

} // namespace
} // namespace pelto

namespace pelto {
namespace {

TEST(PrototypeTab, FlowRowsSelectTheirFrameAndPresentIt) {
    Tab t;
    const NodeID first = t.f.add(NodeKind::frame, "First", [](Node& n) { n.flowName = "Onboarding"; });
    t.f.add(NodeKind::frame, "Plain");
    const NodeID second = t.f.add(NodeKind::frame, "Second", [](Node& n) { n.flowName = "Checkout"; });
    t.open();
    ASSERT_NE(t.tab->settings(), nullptr);
    PrototypeSettingsView& settings = *t.tab->settings();
    ASSERT_NE(settings.control(QStringLiteral("flow"), 1), nullptr);
    EXPECT_EQ(settings.control(QStringLiteral("flow"), 2), nullptr) << "frames without a flow are not listed";
    std::optional<NodeID> presented;
    QObject context;
    QObject::connect(&PrototypeCenter::instance(), &PrototypeCenter::presentFlow, &context,
                     [&](Editor*, const FlowRequest& r) { presented = r.frame; });
    QWidget* play = settings.control(QStringLiteral("play"), 1);
    ASSERT_NE(play, nullptr);
    t.click(play);
    EXPECT_EQ(presented, second);
    t.click(settings.control(QStringLiteral("flow"), 0), QPoint(20, 16));
    EXPECT_EQ(t.f.editor->selection(), std::vector{first});
}

} // namespace
} // namespace pelto
