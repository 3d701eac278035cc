// The position, layout and appearance sections and the frame presets in a real inspector column on
// a real editor, driven through real event routing: what each control writes to the document, and
// that each typed value, scrub or click is exactly one undo step under its name.

#include "ui/inspector/AppearanceSection.h"
#include "ui/inspector/ConstraintsWidget.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/FramePresets.h"
#include "ui/inspector/GridTracks.h"
#include "ui/inspector/InspectorPanel.h"
#include "ui/inspector/LayoutSection.h"
#include "ui/inspector/PageSection.h"
#include "ui/inspector/PositionSection.h"
#include "ui/inspector/ScaleSection.h"
#include "ui/inspector/ThemeModeControls.h"

#include "core/document/styles/Bindings.h"
#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "core/model/Variable.h"
#include "core/model/VariableScope.h"
#include "core/model/BindingKey.h"
#include "commands/VariableCommands.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/DarkMenu.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/MenuField.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/TextInput.h"
#include "ui/controls/Toggles.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/PaintField.h"
#include "ui/paint/PaintEditor.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace geometrysections {

using namespace pelto;
using D = DesignSection;

struct Column {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Editor editor{Document(), clock};
    QWidget window;
    InspectorPanel* panel;

    Column() {
        // Tall enough that every section lies inside the column's viewport, so clicks land on it.
        window.setGeometry(0, 0, 700, 2400);
        panel = new InspectorPanel(editor, clock, {}, &window);
        panel->setGeometry(400, 0, 280, 2400);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    NodeID add(NodeKind kind, const std::function<void(Node&)>& configure = {}, std::optional<NodeID> parent = {}) {
        NodeID id;
        editor.perform("Add", [&](Document& d) {
            id = d.create(kind, std::nullopt, parent.value_or(editor.currentPage()), std::nullopt, configure);
        });
        return id;
    }
    void select(std::vector<NodeID> ids) {
        editor.select(ids);
        settle();
    }
    void settle() {
        clock->advance(0.3);
        QApplication::processEvents();
    }
    const Node& node(NodeID id) const { return *editor.document().find(id); }
    template <typename S> S& section(D d) const {
        return *static_cast<S*>(panel->designTab().slot(d).content());
    }
    PositionSection& position() const { return section<PositionSection>(D::position); }
    LayoutSection& layout() const { return section<LayoutSection>(D::layout); }
    AppearanceSection& appearance() const { return section<AppearanceSection>(D::appearance); }

    std::size_t steps() const { return editor.undoStack().size(); }
    std::vector<std::string> namesSince(std::size_t from) const {
        std::vector<std::string> out;
        for (std::size_t i = from; i < editor.undoStack().size(); ++i) {
            out.push_back(editor.undoStack()[i].name);
        }
        return out;
    }
    /// Types `text` into a number field and presses Return, as a person does.
    void type(NumberField& field, const QString& text) {
        FieldTextField& t = field.textField();
        t.setFocus(Qt::TabFocusReason);
        t.selectAll();
        QTest::keyClicks(&t, text);
        QTest::keyClick(&t, Qt::Key_Return);
        settle();
    }
    /// Holds Alt over the field and drags `dx` points, one at a time: a scrub.
    void scrub(NumberField& field, int dx) {
        const QPoint from(field.width() / 2, NumberField::height / 2);
        QTest::mouseMove(&field, from);
        QTest::keyPress(&field.textField(), Qt::Key_Alt, Qt::AltModifier);
        QTest::mousePress(&field, Qt::LeftButton, Qt::AltModifier, from);
        for (int i = 1; i <= dx; ++i) {
            QTest::mouseMove(&field, from + QPoint(i, 0));
        }
        QTest::mouseRelease(&field, Qt::LeftButton, {}, from + QPoint(dx, 0));
        QTest::keyRelease(&field.textField(), Qt::Key_Alt);
        settle();
    }
};

NodeID rectAt(Column& c, double x, double w = 100) {
    return c.add(NodeKind::rectangle, [x, w](Node& n) {
        n.setX(x);
        n.size = {w, 50};
    });
}

TEST(PositionSection, TypedXMovesEachLayerAsOneStep) {
    struct Case {
        const char* typed;
        double first, second;
    };
    const Case cases[] = {{"50", 50, 50}, {"+5", 15, 35}};
    for (const Case& k : cases) {
        Column c;
        const NodeID a = rectAt(c, 10);
        const NodeID b = rectAt(c, 30);
        c.select({a, b});
        EXPECT_EQ(c.position().xField().shownText(), QString()) << "mixed X shows no value";
        const std::size_t before = c.steps();
        c.type(c.position().xField(), QString::fromUtf8(k.typed));
        EXPECT_DOUBLE_EQ(c.node(a).x(), k.first) << k.typed;
        EXPECT_DOUBLE_EQ(c.node(b).x(), k.second) << k.typed;
        EXPECT_EQ(c.namesSince(before), std::vector<std::string>{"Move"}) << k.typed;
    }
}

TEST(PositionSection, DistributeMenuEnablement) {
    Column c;
    struct Case {
        bool canDistribute;
        bool inInstance;
        std::int64_t count;
        std::vector<bool> enabled; // horizontal, vertical, tidy up
    };
    const Case cases[] = {
        {true, false, 3, {true, true, true}},
        {false, false, 2, {false, false, true}},
        {false, false, 1, {false, false, false}},
        {true, true, 3, {false, false, false}},
    };
    for (const Case& k : cases) {
        DesignSnapshot::Position record;
        record.canDistribute = k.canDistribute;
        record.inInstance = k.inInstance;
        record.count = k.count;
        c.position().setRecord(record);
        const auto menu = c.position().distributeMenu().entries();
        ASSERT_EQ(menu.size(), 4u);
        EXPECT_FALSE(menu[2].has_value());
        EXPECT_EQ((std::vector<bool>{menu[0]->enabled, menu[1]->enabled, menu[3]->enabled}), k.enabled) << k.count;
        EXPECT_EQ(menu[3]->shortcut, QStringLiteral("⌥⇧T"));
    }
}

TEST(PositionSection, ScrubIsOneMoveStep) {
    Column c;
    const NodeID a = rectAt(c, 10);
    c.select({a});
    const std::size_t before = c.steps();
    c.scrub(c.position().xField(), 12);
    EXPECT_GT(c.node(a).x(), 10);
    EXPECT_EQ(c.namesSince(before), std::vector<std::string>{"Move"});
}

TEST(PositionSection, RotationAndQuarterTurns) {
    Column c;
    const NodeID a = rectAt(c, 0);
    const NodeID b = rectAt(c, 200);
    c.select({a});
    std::size_t before = c.steps();
    c.type(c.position().rotationField(), QStringLiteral("10"));
    EXPECT_EQ(c.namesSince(before), std::vector<std::string>{"Rotate"});
    c.select({b});
    c.type(c.position().rotationField(), QStringLiteral("45"));
    c.select({a, b});
    before = c.steps();
    IconGroup& turns = c.position().rotateGroup();
    QTest::mouseClick(&turns, Qt::LeftButton, {}, turns.cellRect(0).center().toPoint());
    c.settle();
    const auto degrees = [&](NodeID id) { return c.node(id).rotation() * -180 / std::numbers::pi; };
    EXPECT_NEAR(degrees(a), 100, 1e-9);
    EXPECT_NEAR(degrees(b), 135, 1e-9);
    EXPECT_EQ(c.namesSince(before), std::vector<std::string>{"Rotate 90°"});
}

TEST(PositionSection, ConstraintsPadPinsThroughClicks) {
    Column c;
    const NodeID frame = c.add(NodeKind::frame, [](Node& n) { n.size = {300, 300}; });
    const NodeID child = c.add(NodeKind::rectangle, [](Node& n) { n.constraints.horizontal = Constraint::max; }, frame);
    c.select({child});
    ASSERT_TRUE(c.position().constraintsGroup().isVisible());
    ConstraintsWidget& pad = c.position().pad();
    struct Case {
        QPoint at;
        Qt::KeyboardModifiers modifiers;
        Constraint h, v;
    };
    const Case cases[] = {
        {{8, 28}, Qt::ShiftModifier, Constraint::stretch, Constraint::min},
        {{8, 28}, {}, Constraint::min, Constraint::min},
        {{28, 22}, {}, Constraint::min, Constraint::center},
        {{20, 20}, {}, Constraint::center, Constraint::center},
    };
    for (const Case& k : cases) {
        const std::size_t before = c.steps();
        QTest::mouseClick(&pad, Qt::LeftButton, k.modifiers, k.at);
        c.settle();
        EXPECT_EQ(c.node(child).constraints.horizontal, k.h) << k.at.x() << "," << k.at.y();
        EXPECT_EQ(c.node(child).constraints.vertical, k.v) << k.at.x() << "," << k.at.y();
        EXPECT_EQ(c.namesSince(before), std::vector<std::string>{"Constraints"});
    }
    const std::size_t before = c.steps();
    QTest::mouseClick(&pad, Qt::LeftButton, {}, QPoint(18, 18));
    c.settle();
    EXPECT_EQ(c.steps(), before) << "a click between the arms does nothing";
}

TEST(PositionSection, PinTakesALayerOutOfAutoLayout) {
    Column c;
    const NodeID frame = c.add(NodeKind::frame, [](Node& n) {
        n.size = {300, 300};
        n.layout.mode = LayoutMode::horizontal;
    });
    const NodeID child = c.add(NodeKind::rectangle, {}, frame);
    c.select({child});
    PositionSection& s = c.position();
    ASSERT_TRUE(s.pinButton().isVisible());
    EXPECT_FALSE(s.xField().options().isEnabled) << "auto layout places the layer";
    EXPECT_FALSE(s.constraintsGroup().isVisible());
    const std::size_t before = c.steps();
    QTest::mouseClick(&s.pinButton(), Qt::LeftButton);
    c.settle();
    EXPECT_EQ(c.node(child).layoutChild.positioning, LayoutPositioning::absolute);
    EXPECT_EQ(c.namesSince(before), std::vector<std::string>{"Ignore auto layout"});
    EXPECT_TRUE(s.xField().options().isEnabled);
    EXPECT_TRUE(s.constraintsGroup().isVisible());
}

TEST(LayoutSection, TypedWidthResizesEachFromItsOwn) {
    Column c;
    const NodeID a = c.add(NodeKind::frame, [](Node& n) {
        n.size = {100, 40};
        n.sizingH = SizingMode::hug;
        n.bindings.write()[std::string(BindKey::width)] = "v1";
    });
    const NodeID b = c.add(NodeKind::frame, [](Node& n) { n.size = {200, 40}; });
    c.select({a, b});
    const std::size_t before = c.steps();
    c.type(c.layout().widthField(), QStringLiteral("+10"));
    EXPECT_DOUBLE_EQ(c.node(a).width(), 110);
    EXPECT_DOUBLE_EQ(c.node(b).width(), 210);
    EXPECT_EQ(c.node(a).sizingH, SizingMode::fixed) << "a typed width fixes the axis";
    EXPECT_EQ(c.node(a).bindings->count(std::string(BindKey::width)), 0u);
    EXPECT_EQ(c.namesSince(before), std::vector<std::string>{"Resize"});
    const auto entries = c.layout().sizeEntries(true);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0]->title, QStringLiteral("Fixed width (Mixed)"));
}

TEST(LayoutSection, SizeMenuOffersTokensAndDetach) {
    Column c;
    std::string token;
    c.editor.perform("Tokens", [&](Document& d) {
        const std::string collection = addCollection(d, "Sizes");
        token = addVariable(d, "size/card", collection, VariableType::number, VariableValue(240.0)).value();
        d.variables.write().at(token).scopes = {VariableScope::widthHeight};
    });
    const NodeID a = c.add(NodeKind::frame, [](Node& n) { n.size = {100, 40}; });
    c.select({a});
    auto entries = c.layout().allSizeEntries(true);
    const auto titled = [&entries](const QString& prefix) -> const DarkMenu::Item* {
        for (const auto& e : entries) {
            if (e && e->title.startsWith(prefix)) {
                return &*e;
            }
        }
        return nullptr;
    };
    ASSERT_NE(titled(QStringLiteral("card")), nullptr) << "the width token is offered";
    EXPECT_EQ(titled(QStringLiteral("Detach token")), nullptr);
    titled(QStringLiteral("card"))->action();
    c.settle();
    EXPECT_EQ(c.node(a).bindings->count(std::string(BindKey::width)), 1u);
    EXPECT_DOUBLE_EQ(c.node(a).width(), 240);
    entries = c.layout().allSizeEntries(true);
    ASSERT_NE(titled(QStringLiteral("Detach token")), nullptr);
    titled(QStringLiteral("Detach token"))->action();
    c.settle();
    EXPECT_EQ(c.node(a).bindings->count(std::string(BindKey::width)), 0u);
}

TEST(LayoutSection, ScrubbedWidthIsOneResize) {
    Column c;
    const NodeID a = c.add(NodeKind::frame, [](Node& n) { n.size = {100, 40}; });
    c.select({a});
    const std::size_t before = c.steps();
    c.scrub(c.layout().widthField(), 10);
    EXPECT_GT(c.node(a).width(), 100);
    EXPECT_EQ(c.namesSince(before), std::vector<std::string>{"Resize"});
}

TEST(LayoutSection, ChoosingAFlowAddsAutoLayoutFirst) {
    Column c;
    const NodeID frame = c.add(NodeKind::frame, [](Node& n) { n.size = {200, 200}; });
    c.add(NodeKind::rectangle, {}, frame);
    c.select({frame});
    LayoutSection& s = c.layout();
    ASSERT_TRUE(s.flowRow().isVisible());
    SegmentStrip* strip = &s.flowStrip();
    std::size_t before = c.steps();
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->cellRect(1).center().toPoint());
    c.settle();
    EXPECT_EQ(c.node(frame).layout.mode, LayoutMode::vertical);
    EXPECT_EQ(c.namesSince(before), (std::vector<std::string>{"Add auto layout", "Auto layout flow"}));
    EXPECT_TRUE(s.autoLayoutBlock().isVisible());
    before = c.steps();
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->cellRect(2).center().toPoint());
    c.settle();
    EXPECT_EQ(c.node(frame).layout.mode, LayoutMode::horizontal);
    EXPECT_EQ(c.namesSince(before), std::vector<std::string>{"Auto layout flow"}) << "once on, one step";
}

TEST(LayoutSection, GapAndPaddingEdits) {
    Column c;
    const NodeID frame = c.add(NodeKind::frame, [](Node& n) {
        n.size = {200, 200};
        n.layout.mode = LayoutMode::horizontal;
        n.layout.primaryAlign = LayoutAlign::spaceBetween;
        n.layout.padding.left = 8;
        n.layout.padding.right = 20;
        n.bindings.write()[std::string(BindKey::paddingLeft)] = "v1";
    });
    c.select({frame});
    LayoutSection& s = c.layout();
    EXPECT_EQ(s.gapField().options().placeholder, QStringLiteral("Auto"));
    std::size_t before = c.steps();
    c.type(s.gapField(), QStringLiteral("12"));
    EXPECT_DOUBLE_EQ(c.node(frame).layout.gap, 12);
    EXPECT_EQ(c.node(frame).layout.primaryAlign, LayoutAlign::min);
    EXPECT_EQ(c.namesSince(before), std::vector<std::string>{"Gap"});

    EXPECT_EQ(s.padField(0).shownText(), QString()) << "left 8 and right 20 show mixed";
    struct Case {
        const char* typed;
        double both;
    };
    for (const Case& k : {Case{"4", 4}, Case{"-5", 0}}) {
        before = c.steps();
        // The field's own range stops -5 at 0; the section stores 0 for anything below as well.
        c.type(s.padField(0), QString::fromUtf8(k.typed));
        EXPECT_DOUBLE_EQ(c.node(frame).layout.padding.left, k.both) << k.typed;
        EXPECT_DOUBLE_EQ(c.node(frame).layout.padding.right, k.both) << k.typed;
        EXPECT_EQ(c.namesSince(before), std::vector<std::string>{"Padding"}) << k.typed;
    }
    EXPECT_EQ(c.node(frame).bindings->count(std::string(BindKey::paddingLeft)), 0u);
    QTest::mouseClick(&s.padToggle(), Qt::LeftButton);
    EXPECT_TRUE(s.paddingExpanded());
    c.select({});
    c.select({frame});
    EXPECT_TRUE(s.paddingExpanded()) << "expanded padding survives refreshes";
}

TEST(LayoutSection, TheSectionTakesTheHeightOfWhatItShowsAtOnce) {
    Column c;
    const NodeID frame = c.add(NodeKind::frame, [](Node& n) { n.size = {200, 200}; });
    c.add(NodeKind::rectangle, {}, frame);
    c.select({frame});
    LayoutSection& s = c.layout();
    const auto fits = [&s](const char* label) {
        // Each level of the column lays itself out on its own turn of the event loop.
        for (int i = 0; i < 12; ++i) {
            QApplication::processEvents();
        }
        InspectorSection* section = &s.section();
        EXPECT_EQ(section->height(), section->heightForWidth(section->width())) << label;
        // What follows starts where the section ends, with no band of blank space between.
        QWidget* slot = s.parentWidget();
        EXPECT_LE(slot->height() - section->geometry().bottom(), 2) << label;
    };
    fits("without auto layout");
    SegmentStrip* strip = &s.flowStrip();
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->cellRect(1).center().toPoint());
    c.settle();
    ASSERT_TRUE(s.autoLayoutBlock().isVisible());
    fits("auto layout added");
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->cellRect(0).center().toPoint());
    c.settle();
    ASSERT_FALSE(s.autoLayoutBlock().isVisible());
    fits("auto layout removed");
}

TEST(LayoutSection, ATypedGapLeavesItsToken) {
    Column c;
    std::string token;
    c.editor.perform("Tokens", [&](Document& d) {
        const std::string collection = addCollection(d, "Space");
        token = addVariable(d, "space/md", collection, VariableType::number, VariableValue(24.0)).value();
    });
    const NodeID frame = c.add(NodeKind::frame, [&token](Node& n) {
        n.size = {200, 200};
        n.layout.mode = LayoutMode::horizontal;
        n.layout.wrap = true;
        n.layout.gap = 24;
        n.layout.counterGap = 24;
        n.bindings.write()[std::string(BindKey::gap)] = token;
        n.bindings.write()[std::string(BindKey::counterGap)] = token;
    });
    c.select({frame});
    LayoutSection& s = c.layout();
    struct Case {
        const char* label;
        NumberField* field;
        std::string_view key;
        double AutoLayout::*value;
    };
    const Case cases[] = {{"gap", &s.gapField(), BindKey::gap, &AutoLayout::gap},
                          {"line gap", &s.counterGapField(), BindKey::counterGap, &AutoLayout::counterGap}};
    for (const Case& k : cases) {
        c.type(*k.field, QStringLiteral("12"));
        EXPECT_DOUBLE_EQ(c.node(frame).layout.*k.value, 12) << k.label;
        EXPECT_EQ(c.node(frame).bindings->count(std::string(k.key)), 0u) << k.label;
    }
    // A later binding pass (the token changes) leaves the typed values alone.
    c.editor.perform("Token", [&](Document& d) {
        d.variables.write().at(token).valuesByMode.begin()->second = VariableValue(40.0);
        applyAllBindings(d);
    });
    c.settle();
    EXPECT_DOUBLE_EQ(c.node(frame).layout.gap, 12);
    EXPECT_DOUBLE_EQ(c.node(frame).layout.counterGap, 12);
}

TEST(LayoutSection, TrackListBuildsOnlyTheRowsOnScreen) {
    Column c;
    const NodeID frame = c.add(NodeKind::frame, [](Node& n) {
        n.size = {200, 200};
        n.layout.mode = LayoutMode::grid;
        n.layout.columns.assign(1'000'000, GridTrack{GridTrackSizing::fixed, 10});
        n.layout.rows = {GridTrack{GridTrackSizing::hug, 1}};
    });
    c.select({frame});
    GridTracks& tracks = c.layout().gridTracks();
    ASSERT_TRUE(tracks.isVisible());
    QTest::mouseClick(&tracks.listButton(), Qt::LeftButton);
    c.settle();
    EXPECT_TRUE(tracks.tracksOpen());
    EXPECT_LE(tracks.builtRows(), GridTracks::shownRows);
    EXPECT_EQ(tracks.scrollBar().maximum(), 1'000'001 - GridTracks::shownRows);
    tracks.scrollBar().setValue(tracks.scrollBar().maximum());
    EXPECT_EQ(tracks.trackLabel(std::size_t(tracks.firstShownTrack()) + GridTracks::shownRows - 1), QStringLiteral("R1"));

    // A count that is no finite number changes nothing; the field itself never makes one.
    const std::size_t before = c.steps();
    tracks.editCount(NumberEdit(NumberEdit::Phase::commit, [](double) { return std::numeric_limits<double>::infinity(); }),
                     true);
    tracks.editCount(NumberEdit(NumberEdit::Phase::commit, [](double) { return std::nan(""); }), true);
    c.settle();
    EXPECT_EQ(c.steps(), before);
    EXPECT_EQ(c.node(frame).layout.columns.size(), 1'000'000u);
}

TEST(LayoutSection, ColumnCountResizesTracks) {
    Column c;
    const NodeID frame = c.add(NodeKind::frame, [](Node& n) {
        n.size = {200, 200};
        n.layout.mode = LayoutMode::grid;
        n.layout.columns = {{GridTrackSizing::flex, 1}, {GridTrackSizing::fixed, 120}};
        n.layout.rows = {{GridTrackSizing::hug, 1}};
    });
    c.select({frame});
    const std::size_t before = c.steps();
    c.type(c.layout().gridTracks().columnCount(), QStringLiteral("4"));
    const GridTrack fixed{GridTrackSizing::fixed, 120};
    EXPECT_EQ(c.node(frame).layout.columns,
              (std::vector<GridTrack>{{GridTrackSizing::flex, 1}, fixed, fixed, fixed}));
    EXPECT_EQ(c.namesSince(before), std::vector<std::string>{"Grid columns"});
}

TEST(AppearanceSection, OpacityAndCorners) {
    Column c;
    const NodeID a = c.add(NodeKind::rectangle, [](Node& n) {
        n.opacity = 0.5;
        n.corners = {1, 2, 3, 4};
        n.bindings.write()[std::string(BindKey::topLeftRadius)] = "v1";
        n.bindings.write()[std::string(BindKey::topRightRadius)] = "v2";
    });
    const NodeID b = c.add(NodeKind::rectangle, [](Node& n) { n.opacity = 0.95; });
    const NodeID e = c.add(NodeKind::ellipse);
    c.select({a, b});
    AppearanceSection& s = c.appearance();
    std::size_t before = c.steps();
    c.type(s.opacityField(), QStringLiteral("+10"));
    EXPECT_DOUBLE_EQ(c.node(a).opacity, 0.6);
    EXPECT_DOUBLE_EQ(c.node(b).opacity, 1.0) << "capped at 100 %";
    EXPECT_EQ(c.namesSince(before), std::vector<std::string>{"Opacity"});

    c.select({a});
    EXPECT_EQ(s.radiusField().shownText(), QString()) << "four different radii show mixed";
    QTest::mouseClick(&s.cornersButton(), Qt::LeftButton);
    c.settle();
    ASSERT_TRUE(s.cornerRows().isVisible());
    before = c.steps();
    c.type(s.cornerField(0), QStringLiteral("9"));
    EXPECT_DOUBLE_EQ(c.node(a).corners.topLeft, 9);
    EXPECT_DOUBLE_EQ(c.node(a).corners.topRight, 2);
    EXPECT_EQ(c.node(a).bindings->count(std::string(BindKey::topLeftRadius)), 0u);
    EXPECT_EQ(c.node(a).bindings->count(std::string(BindKey::topRightRadius)), 1u) << "other corners keep theirs";
    c.type(s.radiusField(), QStringLiteral("8"));
    EXPECT_EQ(c.node(a).corners, CornerRadii::all(8));
    EXPECT_TRUE(c.node(a).bindings->empty());
    EXPECT_EQ(c.namesSince(before), (std::vector<std::string>{"Corner radius", "Corner radius"}));

    c.select({e});
    EXPECT_FALSE(s.radiusField().options().isEnabled);
    EXPECT_EQ(s.radiusField().options().help, QStringLiteral("Corner radius does not apply to this layer"));
    EXPECT_FALSE(s.cornerRows().isVisible());
}

TEST(GeometrySections, ViewOnlyDocumentChangesNothing) {
    Column c;
    const NodeID a = rectAt(c, 10);
    c.select({a});
    c.editor.setCanEdit(false);
    c.settle();
    const std::size_t before = c.steps();
    c.type(c.position().xField(), QStringLiteral("50"));
    c.type(c.layout().widthField(), QStringLiteral("50"));
    c.type(c.appearance().opacityField(), QStringLiteral("50"));
    EXPECT_DOUBLE_EQ(c.node(a).x(), 10);
    EXPECT_DOUBLE_EQ(c.node(a).width(), 100);
    EXPECT_DOUBLE_EQ(c.node(a).opacity, 1);
    EXPECT_EQ(c.steps(), before);
}

TEST(FramePresetsPanel, ClickMakesAFrameOfThePresetSize) {
    Column c;
    c.editor.setTool(Tool::frame);
    c.settle();
    ASSERT_TRUE(c.panel->framePresets().isVisible());
    auto& panel = *static_cast<FramePresetsPanel*>(c.panel->framePresets().content());
    std::size_t presetRows = 0;
    for (const auto& row : panel.rows()) {
        presetRows += row.preset ? 1 : 0;
    }
    EXPECT_EQ(presetRows, 16u) << "only Phone starts open";
    EXPECT_EQ(panel.rows().size(), 24u);
    // Open Desktop: the Phone header and its 16 rows, then the Tablet header, stand above it.
    const std::size_t desktopHeader = 1 + 16 + 1;
    ASSERT_EQ(panel.rows()[desktopHeader].group->name, "Desktop");
    QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.rowRect(desktopHeader).center());
    ASSERT_EQ(panel.rows()[desktopHeader + 5].preset->name, "Wireframes");
    const std::size_t before = c.steps();
    QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.rowRect(desktopHeader + 5).center());
    c.settle();
    EXPECT_EQ(c.namesSince(before), std::vector<std::string>{"Create frame"});
    ASSERT_EQ(c.editor.selection().size(), 1u);
    const Node& made = c.node(c.editor.selection()[0]);
    EXPECT_EQ(made.kind, NodeKind::frame);
    EXPECT_EQ(made.name, "Wireframes");
    EXPECT_DOUBLE_EQ(made.width(), 1440);
    EXPECT_DOUBLE_EQ(made.height(), 1024);
    EXPECT_EQ(c.editor.tool(), Tool::move);
}

TEST(LayoutSection, LimitsAddEditAndRemove) {
    Column c;
    const NodeID a = c.add(NodeKind::frame, [](Node& n) { n.size = {80, 40}; });
    const NodeID b = c.add(NodeKind::frame, [](Node& n) { n.size = {120, 40}; });
    c.select({a, b});
    LayoutSection& s = c.layout();
    EXPECT_FALSE(s.limitRow(0).isVisible());
    auto entries = s.sizeEntries(true);
    const auto find = [&entries](const QString& title) -> const DarkMenu::Item* {
        for (const auto& e : entries) {
            if (e && e->title == title) {
                return &*e;
            }
        }
        return nullptr;
    };
    ASSERT_NE(find(QStringLiteral("Add min width…")), nullptr);
    EXPECT_EQ(find(QStringLiteral("Remove min and max")), nullptr);
    std::size_t before = c.steps();
    find(QStringLiteral("Add min width…"))->action();
    c.settle();
    EXPECT_EQ(*c.node(a).minWidth, 80);
    EXPECT_EQ(*c.node(b).minWidth, 120);
    EXPECT_EQ(c.namesSince(before), std::vector<std::string>{"Add min size"});
    ASSERT_TRUE(s.limitRow(0).isVisible());
    EXPECT_EQ(s.limitField(0).shownText(), QString()) << "different minima show mixed";
    entries = s.sizeEntries(true);
    EXPECT_EQ(find(QStringLiteral("Add min width…")), nullptr);
    ASSERT_NE(find(QStringLiteral("Remove min and max")), nullptr);

    c.editor.update("Drop", std::vector<NodeID>{b}, [](Node& n) { n.minWidth.reset(); });
    c.settle();
    ASSERT_TRUE(s.limitRow(0).isVisible()) << "set on some layers still shows the row";
    before = c.steps();
    c.type(s.limitField(0), QStringLiteral("+5"));
    EXPECT_EQ(*c.node(a).minWidth, 85);
    EXPECT_EQ(*c.node(b).minWidth, 5) << "a layer without a limit starts from 0";
    EXPECT_EQ(c.namesSince(before), std::vector<std::string>{"Min / max size"});
    entries = s.sizeEntries(true);
    find(QStringLiteral("Remove min and max"))->action();
    c.settle();
    EXPECT_FALSE(c.node(a).minWidth.has_value());
    EXPECT_FALSE(s.limitRow(0).isVisible());
}

TEST(LayoutSection, SettingsOverlayWritesThroughTheSection) {
    Column c;
    const NodeID frame = c.add(NodeKind::frame, [](Node& n) {
        n.size = {200, 200};
        n.layout.mode = LayoutMode::horizontal;
        n.layout.wrap = true;
    });
    c.select({frame});
    LayoutSection& s = c.layout();
    QTest::mouseClick(&s.settingsButton(), Qt::LeftButton);
    c.settle();
    ASSERT_TRUE(s.settingsHost().isPresented());
    QWidget* overlay = nullptr;
    for (QWidget* w : QApplication::allWidgets()) {
        if (w->objectName() == QStringLiteral("AutoLayoutSettings") && w->isVisible()) {
            overlay = w;
        }
    }
    ASSERT_NE(overlay, nullptr);
    // The kit's controls carry no meta-object of their own, so they are told apart by their type.
    std::vector<SmallCheckbox*> boxes;
    for (QWidget* w : overlay->findChildren<QWidget*>()) {
        if (auto* box = dynamic_cast<SmallCheckbox*>(w)) {
            boxes.push_back(box);
        }
    }
    ASSERT_EQ(boxes.size(), 2u) << "baseline, and wrap spacing for a wrapping flow";
    const std::size_t before = c.steps();
    QTest::mouseClick(boxes[1], Qt::LeftButton, {}, QPoint(8, 16));
    c.settle();
    EXPECT_TRUE(c.node(frame).layout.counterSpaceBetween);
    EXPECT_EQ(c.namesSince(before), std::vector<std::string>{"Wrap spacing"});
    EXPECT_TRUE(s.settingsHost().isPresented()) << "the overlay stays open across the refresh";
}

TEST(ScaleSection, TypedWidthScalesAboutTheAnchor) {
    Column c;
    const NodeID a = c.add(NodeKind::rectangle, [](Node& n) {
        n.setX(10);
        n.setY(20);
        n.size = {100, 50};
    });
    c.select({a});
    c.editor.setTool(Tool::scale);
    c.settle();
    auto& scale = c.section<ScaleSection>(D::scale);
    ASSERT_TRUE(scale.isVisible());
    AnchorGrid& grid = scale.anchorGrid();
    QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.cellRect(0, 0).center().toPoint());
    EXPECT_EQ(grid.anchor().x, 0);
    EXPECT_EQ(grid.anchor().y, 0);
    const std::size_t before = c.steps();
    c.type(scale.widthField(), QStringLiteral("200"));
    EXPECT_DOUBLE_EQ(c.node(a).width(), 200);
    EXPECT_DOUBLE_EQ(c.node(a).height(), 100);
    EXPECT_DOUBLE_EQ(c.node(a).x(), 10) << "the top-left corner stays";
    EXPECT_DOUBLE_EQ(c.node(a).y(), 20);
    EXPECT_EQ(c.namesSince(before), std::vector<std::string>{"Scale"});
    const auto presets = scale.presetEntries();
    ASSERT_EQ(presets.size(), 7u);
    EXPECT_EQ(presets[0]->title, QStringLiteral("0.25x"));
    EXPECT_EQ(presets[4]->title, QStringLiteral("2x"));
    // Away from the scale tool and back: the anchor starts at the centre again.
    c.editor.setTool(Tool::move);
    c.settle();
    ASSERT_FALSE(scale.isVisible());
    c.editor.setTool(Tool::scale);
    c.settle();
    ASSERT_TRUE(scale.isVisible());
    EXPECT_EQ(grid.anchor().x, 0.5);
    EXPECT_EQ(grid.anchor().y, 0.5);
}

// The section stays built while other tools are in use: edits and selections made meanwhile measure
// nothing for it, and it shows the selection's size as it is when the scale tool brings it up.
TEST(ScaleSection, MeasuresTheSelectionOnlyWhileShown) {
    Column c;
    const NodeID a = c.add(NodeKind::rectangle, [](Node& n) { n.size = {100, 50}; });
    const NodeID b = c.add(NodeKind::rectangle, [](Node& n) { n.size = {30, 20}; });
    c.select({a});
    c.editor.setTool(Tool::scale);
    c.settle();
    auto& scale = c.section<ScaleSection>(D::scale);
    ASSERT_TRUE(scale.isVisible());
    c.editor.setTool(Tool::move);
    c.settle();
    ASSERT_FALSE(scale.isVisible());

    const int before = scale.boundsComputes();
    for (int i = 0; i < 5; ++i) {
        c.select({i % 2 == 0 ? b : a});
        c.editor.perform("Resize", [&](Document& d) {
            d.mutate(a, [&](Node& n) { n.size = {100.0 + i, 50}; });
        });
        c.settle();
    }
    EXPECT_EQ(scale.boundsComputes(), before) << "nothing is measured for a hidden section";

    c.select({a});
    c.editor.setTool(Tool::scale);
    c.settle();
    ASSERT_TRUE(scale.isVisible());
    EXPECT_GT(scale.boundsComputes(), before) << "measured when it comes up";
    EXPECT_EQ(scale.widthField().options().value, std::optional<double>(104));
    EXPECT_EQ(scale.heightField().options().value, std::optional<double>(50));
    // On show it follows the selection again.
    c.select({b});
    c.settle();
    EXPECT_EQ(scale.widthField().options().value, std::optional<double>(30));
}

TEST(PageSection, BackgroundWrites) {
    Column c;
    c.settle();
    auto& page = c.section<PageSection>(D::page);
    ASSERT_TRUE(page.isVisible());
    ASSERT_NE(page.paintField().textLabel(), nullptr) << "a new page follows the appearance";
    EXPECT_TRUE(page.paintField().textLabel()->isVisible());
    EXPECT_EQ(page.paintField().opacityField(), nullptr) << "no opacity while following";
    EXPECT_FALSE(page.resetButton().isVisible());
    EXPECT_FALSE(page.themeModeButton().isVisible()) << "no collection with two modes: no moon";
    const RGBA light = page.shownColour();
    QPalette dark = page.palette();
    dark.setColor(QPalette::Window, QColor(0x1E, 0x1E, 0x1E));
    page.setPalette(dark);
    const RGBA darkCanvas = page.shownColour();
    EXPECT_LT(darkCanvas.r, light.r) << "the swatch follows the switch to the dark look";
    EXPECT_LT(darkCanvas.r, 0.2);
    page.setPalette(QPalette());
    const NodeID id = c.editor.currentPage();
    c.editor.perform("Half", [&](Document& d) {
        d.mutate(id, [](Node& n) {
            n.background = RGBA{0.2, 0.2, 0.2, 0.5};
            n.customBackground = true;
        });
    });
    c.settle();
    ASSERT_NE(page.paintField().hexField(), nullptr);
    ASSERT_TRUE(page.paintField().hexField()->isVisible());
    std::size_t before = c.steps();
    FieldTextField& hex = *page.paintField().hexField();
    hex.setFocus(Qt::TabFocusReason);
    hex.selectAll();
    QTest::keyClicks(&hex, QStringLiteral("nothing"));
    QTest::keyClick(&hex, Qt::Key_Return);
    c.settle();
    EXPECT_EQ(c.steps(), before) << "text that is no colour writes nothing";
    hex.selectAll();
    QTest::keyClicks(&hex, QStringLiteral("FF0000"));
    QTest::keyClick(&hex, Qt::Key_Return);
    c.settle();
    const RGBA written = c.node(id).background;
    EXPECT_DOUBLE_EQ(written.r, 1);
    EXPECT_DOUBLE_EQ(written.g, 0);
    EXPECT_DOUBLE_EQ(written.a, 0.5) << "a typed colour keeps the page's alpha";
    EXPECT_EQ(c.namesSince(before), std::vector<std::string>{"Page background"});
    before = c.steps();
    QTest::mouseClick(&page.resetButton(), Qt::LeftButton);
    c.settle();
    EXPECT_EQ(c.node(id).customBackground, false);
    EXPECT_EQ(c.node(id).background, Node::defaultPageBackground);
    EXPECT_EQ(c.namesSince(before), std::vector<std::string>{"Page background"});
    ASSERT_NE(page.paintField().textLabel(), nullptr);
    EXPECT_TRUE(page.paintField().textLabel()->isVisible());
}

TEST(PageSection, SwatchOpensTheBackgroundEditorWhoseColourIsOneStep) {
    Column c;
    c.settle();
    auto& page = c.section<PageSection>(D::page);
    const NodeID id = c.editor.currentPage();
    QTest::mouseClick(&page.paintField().swatch(), Qt::LeftButton);
    c.settle();
    ASSERT_TRUE(page.isPickerOpen());
    ASSERT_TRUE(page.pickerHost().isPresented());
    PaintEditor* editor = nullptr;
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* e = dynamic_cast<PaintEditor*>(w); e && e->isVisible()) {
            editor = e;
        }
    }
    ASSERT_NE(editor, nullptr);
    const std::size_t before = c.steps();
    editor->applyDocumentColor(RGBA{0.96, 0.96, 0.96, 1});
    c.settle();
    EXPECT_EQ(c.node(id).customBackground, true) << "the default grey chosen by hand no longer follows";
    EXPECT_EQ(c.node(id).background, (RGBA{0.96, 0.96, 0.96, 1}));
    EXPECT_EQ(c.namesSince(before), std::vector<std::string>{"Page background"});
    EXPECT_NE(page.paintField().hexField(), nullptr) << "\"Default\" gives way to the hex text";
    EXPECT_TRUE(page.resetButton().isVisible());
    c.editor.undo();
    c.settle();
    EXPECT_TRUE(c.node(id).followsAppearance());
    QTest::mouseClick(&page.paintField().swatch(), Qt::LeftButton);
    c.settle();
    EXPECT_FALSE(page.isPickerOpen()) << "a second click closes it";
}

TEST(ThemeModes, TheAppearanceAndPageSectionsCarryTheButtonAndRows) {
    Column c;
    std::string theme;
    std::string dark;
    c.editor.perform("Setup", [&](Document& d) {
        theme = addCollection(d, "Theme");
        updateCollection(d, theme, [](VariableCollection& col) { col.modes.front().name = "Light"; });
        dark = *addMode(d, theme, "Dark");
    });
    const NodeID a = rectAt(c, 0);
    c.select({a});
    AppearanceSection& appearance = c.appearance();
    ASSERT_TRUE(appearance.themeModeButton().isVisible()) << "a collection with two modes shows the moon";
    EXPECT_FALSE(appearance.themeModeRows().isVisible()) << "nothing pinned, no rows";
    EXPECT_FALSE(appearance.themeModeButton().button().options().highlight);
    // Moon, eye and drop side by side at full size in the header.
    const QRect moon(appearance.themeModeButton().mapTo(&c.window, QPoint()), appearance.themeModeButton().size());
    const QRect eye(appearance.visibilityButton().mapTo(&c.window, QPoint()), appearance.visibilityButton().size());
    EXPECT_EQ(moon.width(), 32);
    EXPECT_EQ(eye.width(), 32);
    EXPECT_LE(moon.right(), eye.left()) << "the moon does not overlap the eye";
    const std::size_t before = c.steps();
    commands::setMode(c.editor, dark, theme);
    c.settle();
    EXPECT_EQ(c.namesSince(before), std::vector<std::string>{"Change mode"});
    ASSERT_TRUE(appearance.themeModeRows().isVisible());
    ASSERT_EQ(appearance.themeModeRows().rowCount(), 1);
    EXPECT_EQ(appearance.themeModeRows().rowText(0), QStringLiteral("Theme: Dark"));
    EXPECT_TRUE(appearance.themeModeButton().button().options().highlight);
    IconButton& cross = appearance.themeModeRows().clearButton(0);
    QTest::mouseClick(&cross, Qt::LeftButton);
    c.settle();
    EXPECT_EQ(appearance.themeModeRows().rowCount(), 0) << "the cross unpins, and its row goes after the click";
    EXPECT_EQ(c.node(a).explicitModes.get().count(theme), 0u);

    c.select({});
    auto& page = c.section<PageSection>(D::page);
    ASSERT_TRUE(page.themeModeButton().isVisible());
    page.themeModeButton().openMenu();
    ASSERT_NE(page.themeModeButton().lastMenu(), nullptr);
    const auto actions = page.themeModeButton().lastMenu()->actions();
    ASSERT_FALSE(actions.isEmpty());
    EXPECT_EQ(actions.front()->text(), QStringLiteral("Default")) << "the page's automatic entry";
    page.themeModeButton().lastMenu()->close();
}

} // namespace geometrysections

namespace geometrysections {

TEST(LayoutSection, AMixedSizeShowsItsPlaceholderWhole) {
    Column c;
    const NodeID a = c.add(NodeKind::frame, [](Node& n) { n.size = {100, 40}; });
    const NodeID b = c.add(NodeKind::frame, [](Node& n) {
        n.size = {100, 60};
        n.layout.mode = LayoutMode::vertical;
        n.sizingV = SizingMode::hug;
    });
    c.select({a, b});
    FieldTextField& text = c.layout().heightField().textField();
    ASSERT_EQ(text.placeholderText(), QStringLiteral("Mixed"));
    ASSERT_TRUE(text.text().isEmpty());
    const int needed = QFontMetrics(text.font()).horizontalAdvance(QStringLiteral("Mixed"));
    EXPECT_GE(text.width(), needed) << "the field has room for the whole word, not \"Mi…\"";
    const NumberField& width = c.layout().widthField();
    EXPECT_GE(width.textField().width(), QFontMetrics(text.font()).horizontalAdvance(QStringLiteral("100")));
}

} // namespace geometrysections
