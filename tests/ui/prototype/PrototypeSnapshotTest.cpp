// The Prototype tab's snapshot, summaries and edits, and the page settings' snapshot and edits, on
// real editors.

#include "PrototypeFixture.h"

#include "ui/foundation/PrototypeCenter.h"
#include "ui/prototype/PrototypeSnapshot.h"

#include <gtest/gtest.h>

namespace pelto {
namespace {

using prototest::EditorFixture;
using prototest::navigateTo;

PrototypeSnapshot snapOf(Editor& editor, const std::vector<NodeID>& selection) {
    editor.select(selection);
    return PrototypeSnapshot::make(editor);
}

TEST(PrototypeSnapshot, SelectionTable) {
    EditorFixture f;
    const NodeID top = f.add(NodeKind::frame, "Top");
    const NodeID top2 = f.add(NodeKind::frame, "Top 2", [](Node& n) { n.flowName = "Flow 1"; });
    const NodeID section = f.add(NodeKind::section, "Section");
    const NodeID nested = f.add(NodeKind::frame, "Nested", {}, top);
    const NodeID rect = f.add(NodeKind::rectangle, "Rect", {}, top);
    const NodeID group = f.add(NodeKind::group, "Group");
    Editor& editor = f.start();

    const PrototypeSnapshot empty = snapOf(editor, {});
    EXPECT_EQ(empty.count, 0u);
    EXPECT_FALSE(empty.allFrames);
    EXPECT_FALSE(empty.allNested);
    EXPECT_TRUE(empty.frames.empty()) << "even with frames on the page";
    EXPECT_EQ(empty.reactions, Mixed<std::vector<Reaction>>());

    struct Case {
        const char* label;
        std::vector<NodeID> selection;
        bool canFlow, flowFrame, allFrames, allNested;
    };
    const Case cases[] = {
        {"one top-level frame", {top}, true, true, true, false},
        {"two top-level frames", {top, top2}, true, false, true, false},
        {"a frame and a section", {top, section}, false, false, false, false},
        {"a nested frame", {nested}, false, false, true, true},
        {"a rectangle in a frame", {rect}, false, false, false, true},
        {"a group", {group}, false, false, false, false},
    };
    for (const Case& c : cases) {
        const PrototypeSnapshot s = snapOf(editor, c.selection);
        EXPECT_EQ(s.canFlow, c.canFlow) << c.label;
        EXPECT_EQ(s.flowFrame.has_value(), c.flowFrame) << c.label;
        EXPECT_EQ(s.allFrames, c.allFrames) << c.label;
        EXPECT_EQ(s.allNested, c.allNested) << c.label;
        EXPECT_EQ(s.firstID, c.selection.front()) << c.label;
    }
    EXPECT_TRUE(snapOf(editor, {top, top2}).flowName.isMixed());
    EXPECT_EQ(snapOf(editor, {top, nested}).flowName, Mixed<std::optional<std::string>>::of(std::nullopt));
    EXPECT_EQ(snapOf(editor, {top, nested}).reactions, Mixed<std::vector<Reaction>>::of({}));
    const PrototypeSnapshot frames = snapOf(editor, {top});
    ASSERT_EQ(frames.frames.size(), 3u) << "frames and the section, not the group";
    EXPECT_EQ(frames.frames[0].id, section);
    EXPECT_EQ(frames.frames[2].id, top);
}

TEST(PrototypeSnapshot, FoldingStopsAtTwoThousandLayers) {
    EditorFixture f;
    std::vector<NodeID> ids;
    for (int i = 0; i < 2001; ++i)
        ids.push_back(f.add(NodeKind::frame, "F", [&](Node& n) {
            if (i == 2000)
                n.reactions.write().push_back(navigateTo(std::nullopt));
        }));
    Editor& editor = f.start();
    const PrototypeSnapshot s = snapOf(editor, ids);
    EXPECT_EQ(s.count, 2001u);
    EXPECT_EQ(s.reactions, Mixed<std::vector<Reaction>>::of({})) << "the 2001st is not looked at";
    EXPECT_EQ(s.frames.size(), 500u);
    EXPECT_EQ(s.frames.front().id, ids.back());
    PrototypeSnapshot other = s;
    EXPECT_EQ(other, s);
    other.frames[0].name = "Renamed";
    EXPECT_NE(other, s);
}

TEST(PrototypeSnapshot, SummariesAndOpenOnCanvas) {
    EditorFixture f;
    const NodeID a = f.add(NodeKind::frame, "A");
    const NodeID elsewhere = f.doc.create(NodeKind::frame, "Far", f.doc.addPage("Two"), std::nullopt, {});
    Editor& editor = f.start();
    const Document& doc = editor.document();
    Reaction r;
    EXPECT_EQ(PrototypeTabEdits::summary(doc, r, {}), "None");
    r = navigateTo(std::nullopt);
    EXPECT_EQ(PrototypeTabEdits::summary(doc, r, {}), "None");
    r = navigateTo(elsewhere);
    EXPECT_EQ(PrototypeTabEdits::summary(doc, r, {}), "Far") << "a frame on another page by its name";
    r.actions[0].kind = ActionKind::openURL;
    EXPECT_EQ(PrototypeTabEdits::summary(doc, r, {}), "Open link");
    r.actions[0].url = "";
    EXPECT_EQ(PrototypeTabEdits::summary(doc, r, {}), "");
    r.actions[0].kind = ActionKind::closeOverlay;
    EXPECT_EQ(PrototypeTabEdits::summary(doc, r, {}), "Close overlay");

    InteractionPanelState panel;
    Editor other(Document{}, f.clock);
    editor.select(std::vector{a});
    panel.setOpen(InteractionPanelState::Key{&editor, a, 1});
    EXPECT_TRUE(PrototypeTabEdits::isOpenOnCanvas(panel, editor, 1));
    EXPECT_FALSE(PrototypeTabEdits::isOpenOnCanvas(panel, editor, 0)) << "another index";
    EXPECT_FALSE(PrototypeTabEdits::isOpenOnCanvas(panel, other, 1)) << "another editor";
    editor.clearSelection();
    EXPECT_FALSE(PrototypeTabEdits::isOpenOnCanvas(panel, editor, 1)) << "no longer selected";
}

TEST(PrototypeTabEdits, FlowNamesAndFlowSteps) {
    const std::pair<std::vector<const char*>, const char*> names[] = {
        {{}, "Flow 1"}, {{"Checkout", "Signup"}, "Flow 3"}, {{"Flow 1"}, "Flow 2"}, {{"Flow 2"}, "Flow 3"}};
    for (const auto& [existing, expected] : names) {
        EditorFixture f;
        for (const char* name : existing)
            f.add(NodeKind::frame, name, [name](Node& n) { n.flowName = name; });
        const NodeID fresh = f.add(NodeKind::frame, "Fresh");
        Editor& editor = f.start();
        editor.select(std::vector{fresh});
        PrototypeTabEdits::addFlowStart(editor);
        EXPECT_EQ(f.node(fresh).flowName, std::optional<std::string>(expected));
        EXPECT_EQ(editor.undoName(), "Add starting point");
    }
    EditorFixture f;
    const NodeID a = f.add(NodeKind::frame, "A", [](Node& n) { n.flowName = "Main"; });
    const NodeID b = f.add(NodeKind::frame, "B");
    Editor& editor = f.start();
    editor.select(std::vector{a, b});
    PrototypeTabEdits::renameFlow(editor, "  New name\t");
    EXPECT_EQ(f.node(a).flowName, std::optional<std::string>("New name"));
    EXPECT_EQ(f.node(b).flowName, std::optional<std::string>("New name"));
    EXPECT_EQ(editor.undoName(), "Rename flow");
    PrototypeTabEdits::renameFlow(editor, QString::fromUtf8("\u00A0Kept\u00A0 "));
    EXPECT_EQ(f.node(a).flowName, std::optional<std::string>("\u00A0Kept\u00A0"));
    PrototypeTabEdits::renameFlow(editor, "New name");
    PrototypeTabEdits::renameFlow(editor, "   ");
    EXPECT_EQ(f.node(a).flowName, std::optional<std::string>("New name"));
    editor.update("Only A", std::vector{b}, [](Node& n) { n.flowName.reset(); });

    const PrototypeSnapshot s = snapOf(editor, {a});
    const std::size_t steps = editor.undoStack().size();
    PrototypeTabEdits::moveFlowStart(editor, s, b);
    EXPECT_EQ(editor.undoStack().size(), steps + 1) << "one step";
    EXPECT_EQ(editor.undoName(), "Move starting point");
    EXPECT_FALSE(f.node(a).flowName);
    EXPECT_EQ(f.node(b).flowName, std::optional<std::string>("New name"));
    EXPECT_EQ(editor.selection(), std::vector{b});
    editor.undo();
    EXPECT_EQ(f.node(a).flowName, std::optional<std::string>("New name"));
    EXPECT_FALSE(f.node(b).flowName);
    PrototypeTabEdits::moveFlowStart(editor, snapOf(editor, {a}), a);
    EXPECT_EQ(editor.undoName(), "Only A") << "onto itself: nothing";
    editor.select(std::vector{a});
    PrototypeTabEdits::removeFlowStart(editor);
    EXPECT_FALSE(f.node(a).flowName);
    EXPECT_EQ(editor.undoName(), "Remove starting point");
}

TEST(PrototypeTabEdits, InteractionsAddReplaceAndRemove) {
    EditorFixture f;
    const NodeID a = f.add(NodeKind::frame, "A", [](Node& n) { n.reactions.write().push_back(navigateTo(std::nullopt)); });
    const NodeID b = f.add(NodeKind::frame, "B");
    const NodeID only = f.add(NodeKind::frame, "C");
    Editor& editor = f.start();
    // Mixed interactions are replaced by the one new interaction, whose editor opens at 0.
    const PrototypeSnapshot mixed = snapOf(editor, {a, b});
    ASSERT_TRUE(mixed.reactions.isMixed());
    EXPECT_EQ(PrototypeTabEdits::addInteraction(editor, mixed), 0);
    EXPECT_EQ(f.reactions(a).size(), 1u);
    EXPECT_EQ(f.reactions(b).size(), 1u);
    EXPECT_EQ(f.reactions(a)[0].actions[0].destination, only) << "the topmost frame not selected";
    EXPECT_EQ(editor.undoName(), "Add interaction");
    const PrototypeSnapshot same = snapOf(editor, {a, b});
    EXPECT_EQ(PrototypeTabEdits::addInteraction(editor, same), 1);
    EXPECT_EQ(f.reactions(a).size(), 2u);
    const Reaction& added = f.reactions(a)[1];
    EXPECT_EQ(added.trigger, TriggerKind::onClick);
    EXPECT_TRUE(added.actions[0].preserveScroll);
    EXPECT_EQ(added.actions[0].transition.kind, TransitionKind::instant);
    PrototypeTabEdits::removeInteraction(editor, 0);
    EXPECT_EQ(f.reactions(a).size(), 1u);
    EXPECT_EQ(editor.undoName(), "Remove interaction");

    EditorFixture lone;
    const NodeID frame = lone.add(NodeKind::frame, "Lone");
    Editor& e2 = lone.start();
    PrototypeTabEdits::addInteraction(e2, snapOf(e2, {frame}));
    EXPECT_FALSE(lone.reactions(frame)[0].actions[0].destination);
    EXPECT_EQ(PrototypeTabEdits::summary(e2.document(), lone.reactions(frame)[0], {}), "None");
}

TEST(PrototypeTabEdits, ScrollSettings) {
    EditorFixture f;
    const NodeID top = f.add(NodeKind::frame, "Top");
    const NodeID nested = f.add(NodeKind::frame, "Nested", {}, top);
    const NodeID group = f.add(NodeKind::rectangle, "Rect");
    Editor& editor = f.start();
    editor.select(std::vector{top, nested, group});
    PrototypeTabEdits::setOverflow(editor, OverflowDirection::vertical);
    EXPECT_EQ(f.node(top).overflow, OverflowDirection::vertical);
    EXPECT_EQ(f.node(nested).overflow, OverflowDirection::vertical);
    EXPECT_EQ(f.node(group).overflow, OverflowDirection::none) << "frame-like layers only";
    EXPECT_EQ(editor.undoName(), "Overflow scrolling");
    PrototypeTabEdits::setScrollBehavior(editor, ScrollBehavior::sticky);
    EXPECT_EQ(f.node(group).scrollBehavior, ScrollBehavior::sticky);
    EXPECT_EQ(editor.undoName(), "Scroll position");
}

TEST(PrototypeTabEdits, PresentFlowAsksThePlayer) {
    EditorFixture f;
    const NodeID a = f.add(NodeKind::frame, "A");
    Editor& editor = f.start();
    std::optional<NodeID> asked;
    QObject context;
    QObject::connect(&PrototypeCenter::instance(), &PrototypeCenter::presentFlow, &context,
                     [&](Editor* e, const FlowRequest& r) {
                         if (e == &editor)
                             asked = r.frame;
                     });
    PrototypeTabEdits::presentFlow(editor, a);
    EXPECT_EQ(asked, a);
}

TEST(PrototypeSettings, SnapshotAndDeviceSteps) {
    EditorFixture f;
    const NodeID one = f.add(NodeKind::frame, "One", [](Node& n) { n.flowName = "First"; });
    f.add(NodeKind::frame, "Plain");
    const NodeID two = f.add(NodeKind::frame, "Two", [](Node& n) { n.flowName = "Second"; });
    Editor& editor = f.start();
    PrototypeSettingsSnapshot s = PrototypeSettingsSnapshot::make(editor);
    EXPECT_EQ(s.device, PrototypeDevice{});
    EXPECT_EQ(s.device.preset, "No device");
    EXPECT_FALSE(s.hasDeviceFrame());
    ASSERT_EQ(s.flows.size(), 2u);
    EXPECT_EQ(s.flows[0], (PrototypeSettingsSnapshot::Flow{one, "First"}));
    EXPECT_EQ(s.flows[1].id, two);

    const NodeID page = s.page;
    PrototypeSettingsEdits::chooseDevice(editor, page, "iPhone 14");
    EXPECT_EQ(editor.undoName(), "Prototype device");
    s = PrototypeSettingsSnapshot::make(editor);
    EXPECT_TRUE(s.hasDeviceFrame());
    EXPECT_EQ(s.device.size.width, 390);
    PrototypeSettingsEdits::chooseOrientation(editor, page, true);
    EXPECT_EQ(editor.undoName(), "Landscape");
    PrototypeSettingsEdits::chooseOrientation(editor, page, false);
    EXPECT_EQ(editor.undoName(), "Portrait");
    PrototypeSettingsEdits::chooseModel(editor, page, "Blue");
    EXPECT_EQ(editor.undoName(), "Device model");

    const std::size_t steps = editor.undoStack().size();
    for (double w : {392.0, 396.0})
        PrototypeSettingsEdits::editWidth(editor, page, NumberEdit::to(NumberEdit::Phase::live, w));
    EXPECT_EQ(PrototypeSettingsSnapshot::make(editor).device.size.width, 396) << "live";
    PrototypeSettingsEdits::editWidth(editor, page, NumberEdit::to(NumberEdit::Phase::commit, 400));
    EXPECT_EQ(editor.undoStack().size(), steps + 1);
    EXPECT_EQ(editor.undoName(), "Device width");
    editor.undo();
    EXPECT_EQ(PrototypeSettingsSnapshot::make(editor).device.size.width, 390);

    EXPECT_FALSE(PrototypeSettingsEdits::setBackground(editor, page, "not a colour"));
    EXPECT_EQ(editor.undoName(), "Device model");
    EXPECT_TRUE(PrototypeSettingsEdits::setBackground(editor, page, "#33669980"));
    EXPECT_EQ(editor.undoName(), "Prototype background");
    const RGBA stored = PrototypeSettingsSnapshot::make(editor).device.background;
    EXPECT_EQ(stored.a, 1) << "stored opaque";
    EXPECT_NEAR(stored.r, 0.2, 1e-6);

    const auto& options = PrototypeSettingsEdits::deviceOptions();
    ASSERT_EQ(options.size(), 53u);
    EXPECT_FALSE(options[0].dividerBefore);
    EXPECT_TRUE(options[1].dividerBefore);
    EXPECT_EQ(options[3].detail, "402×874");
}

TEST(PrototypeSettings, AViewOnlyDocumentKeepsItsDevice) {
    EditorFixture f;
    Editor& editor = f.start();
    editor.setCanEdit(false);
    PrototypeSettingsEdits::chooseDevice(editor, editor.currentPage(), "iPhone 14");
    EXPECT_FALSE(editor.pageNode()->prototypeDevice);
}

} // namespace
} // namespace pelto
