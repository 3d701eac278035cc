// Every command of the library makes one step under its own name, and undo puts the document back
// exactly (every layer, the tree and the page list); redo brings the command's result back.

#include "CommandsFixture.h"

#include "commands/Align.h"
#include "commands/AutoLayoutInference.h"
#include "commands/Clipboard.h"
#include "commands/CommentCommands.h"
#include "commands/ComponentCommands.h"
#include "commands/DeleteDuplicate.h"
#include "commands/Grouping.h"
#include "commands/Hug.h"
#include "commands/Nudge.h"
#include "commands/Order.h"
#include "commands/PageCommands.h"
#include "commands/Paste.h"
#include "commands/PlaceContent.h"
#include "commands/PropertyClipboard.h"
#include "commands/Removal.h"
#include "commands/Renaming.h"
#include "commands/RestoreVersion.h"
#include "commands/Setters.h"
#include "commands/StyleCommands.h"
#include "commands/TextCommands.h"
#include "commands/ThemeCommands.h"
#include "commands/VariableCommands.h"
#include "commands/VectorOps.h"
#include "commands/ViewCommands.h"
#include "core/document/components/InstanceSync.h"
#include "core/document/styles/Bindings.h"
#include "core/document/styles/Comments.h"
#include "core/document/styles/Styles.h"
#include "core/document/styles/Variables.h"
#include "core/model/TokenCategory.h"

#include <functional>

namespace pelto::test {
namespace {

using namespace commands;

struct Scene {
    CommandsFixture f;
    NodeID frame, a, b, group, g1, g2, component, text;
    NodeID instance, other, page2, styled, bound;
    std::string collection, mode, variable, thread;
    Scene() {
        frame = f.add(NodeKind::frame, f.page, {{100, 100}, {400, 300}}, "Frame 1");
        a = f.add(NodeKind::rectangle, frame, {{10.4, 20}, {50, 40}}, "Card 1");
        b = f.add(NodeKind::ellipse, frame, {{120, 60.6}, {30, 30}}, "Card 2");
        group = f.add(NodeKind::group, frame, {{200, 150}, {60, 60}});
        g1 = f.add(NodeKind::rectangle, group, {{0, 0}, {20, 20}});
        g2 = f.add(NodeKind::rectangle, group, {{40, 40}, {20, 20}});
        component = f.add(NodeKind::component, f.page, {{600, 100}, {80, 80}});
        f.change(a, [](Node& n) {
            n.reactions = std::vector<Reaction>{Reaction{}};
            n.strokes = std::vector<Paint>{Paint::solid({0, 0, 1, 1}, 1)};
        });
        f.change(component, [](Node& n) {
            n.layout.mode = LayoutMode::vertical;
            n.sizingV = SizingMode::hug;
        });
        text = f.add(NodeKind::text, f.page, {{800, 100}, {120, 20}}, "Label");
        f.change(text, [](Node& n) {
            n.text = TextData(u"Label\ntext", TextStyle{});
            n.text->write().updateStyle(0, 3, [](TextStyle& style) { style.fontSize = 20; });
        });
        f.change(component, [](Node& n) {
            n.propDefs = std::vector<ComponentPropertyDef>{
                {"Shown", "Shown", ComponentPropertyType::boolean, PropValue::makeBool(true)}};
        });
        instance = *createInstance(f.doc, component, f.page);
        f.change(instance, [](Node& n) { n.opacity = 0.5; });
        other = f.add(NodeKind::component, f.page, {{800, 100}, {40, 40}});
        Style brand("S:0000beef", StyleKind::paint, "Brand");
        brand.paints = {Paint{}};
        addStyle(f.doc, brand);
        styled = f.add(NodeKind::ellipse, f.page, {{900, 0}, {10, 10}});
        pelto::applyStyle(f.doc, brand.id, styled, StyleSlot::fill);
        collection = addCollection(f.doc, "Tokens");
        mode = *addMode(f.doc, collection, "Dense");
        variable =
            *addVariable(f.doc, "size", collection, VariableType::number, VariableValue::makeNumber(24));
        bound = f.add(NodeKind::rectangle, f.page, {{950, 0}, {10, 10}});
        pelto::bindVariable(f.doc, bound, "width", variable);
        thread =
            addComment(f.doc, {120, 120}, f.page, CommentMessage("M1", "Me", "user:ME", false, "Hello", {}));
        reply(f.doc, thread, CommentMessage("M2", "Me", "user:ME", false, "More", {}));
        page2 = f.doc.addPage("Page 2");
        f.add(NodeKind::rectangle, page2, {{0, 0}, {10, 10}});
        f.start();
    }
};

void expectSameDocument(const Document& actual, const Document& expected, const std::string& label) {
    std::vector<NodeID> left = actual.allNodeIDs();
    std::vector<NodeID> right = expected.allNodeIDs();
    std::sort(left.begin(), left.end());
    std::sort(right.begin(), right.end());
    ASSERT_EQ(left, right) << label;
    for (const NodeID id : left)
        EXPECT_EQ(*actual.find(id), *expected.find(id)) << label << " layer " << expected.find(id)->name;
    EXPECT_EQ(actual.pages(), expected.pages()) << label;
    // The document-level tables come back too; images stay stored (undo never drops one).
    EXPECT_TRUE(actual.styles == expected.styles) << label;
    EXPECT_TRUE(actual.collections == expected.collections) << label;
    EXPECT_TRUE(actual.variables == expected.variables) << label;
    EXPECT_TRUE(actual.comments == expected.comments) << label;
}

TEST(UndoTest, EveryCommandIsOneNamedStepThatUndoesExactly) {
    struct Case {
        const char* step;
        std::function<std::vector<NodeID>(Scene&)> selection;
        std::function<void(Editor&, Scene&)> command;
    };
    const auto pair = [](Scene& s) { return std::vector<NodeID>{s.a, s.b}; };
    const auto three = [](Scene& s) { return std::vector<NodeID>{s.a, s.b, s.group}; };
    const auto label = [](Scene& s) { return std::vector<NodeID>{s.text, s.a}; };
    const Case cases[] = {
        {"Resize", pair, [](Editor& e, Scene&) { setSize(e, 70, std::nullopt); }},
        {"Move", pair, [](Editor& e, Scene&) { setPosition(e, 5, 6); }},
        {"Rotate", pair, [](Editor& e, Scene&) { setRotation(e, 30); }},
        {"Hide", pair, [](Editor& e, Scene&) { toggleVisibility(e); }},
        {"Lock", pair, [](Editor& e, Scene&) { toggleLock(e); }},
        {"Rename", pair, [](Editor& e, Scene& s) { rename(e, s.a, "Hero"); }},
        {"Opacity", pair, [](Editor& e, Scene&) { setOpacity(e, 0.4); }},
        {"Delete", pair, [](Editor& e, Scene&) { deleteSelection(e); }},
        {"Duplicate", pair, [](Editor& e, Scene&) { duplicateRenaming(e, DuplicateNames::incremented); }},
        {"Duplicate", [](Scene& s) { return std::vector<NodeID>{s.component}; },
         [](Editor& e, Scene&) { duplicateSelection(e); }},
        {"Group selection", pair, [](Editor& e, Scene&) { groupSelection(e); }},
        {"Frame selection", pair, [](Editor& e, Scene&) { frameSelection(e); }},
        {"Create section", pair, [](Editor& e, Scene&) { sectionSelection(e); }},
        {"Wrap in new section", pair, [](Editor& e, Scene&) { wrapInNewSection(e); }},
        {"Ungroup", [](Scene& s) { return std::vector<NodeID>{s.group}; },
         [](Editor& e, Scene&) { ungroupSelection(e); }},
        {"Convert to frame", [](Scene& s) { return std::vector<NodeID>{s.group}; },
         [](Editor& e, Scene&) { convertSelection(e, NodeKind::frame); }},
        {"Convert to section", [](Scene& s) { return std::vector<NodeID>{s.frame}; },
         [](Editor& e, Scene&) { convertSelection(e, NodeKind::section); }},
        {"Use as mask", pair, [](Editor& e, Scene&) { useAsMask(e); }},
        {"Create frame", pair,
         [](Editor& e, Scene&) {
             (void)createFrame(e, "Desktop", {1440, 1024});
         }},
        {"Resize to preset", pair,
         [](Editor& e, Scene&) {
             resizeSelection(e, {390, 844});
         }},
        {"Bring to front", pair, [](Editor& e, Scene&) { moveInStack(e, StackMove::front); }},
        {"Send to back", [](Scene& s) { return std::vector<NodeID>{s.group}; },
         [](Editor& e, Scene&) { moveInStack(e, StackMove::back); }},
        {"Bring forward", pair, [](Editor& e, Scene&) { moveInStack(e, StackMove::forward); }},
        {"Send backward",
         [](Scene& s) {
             return std::vector<NodeID>{s.b, s.group};
         },
         [](Editor& e, Scene&) { moveInStack(e, StackMove::backward); }},
        {"Move layers", pair,
         [](Editor& e, Scene& s) {
             moveLayers(e, {s.a, s.b}, s.group, s.g2);
         }},
        {"Align", pair, [](Editor& e, Scene&) { align(e, AlignEdge::vCenter); }},
        {"Distribute", three, [](Editor& e, Scene&) { distribute(e, Axis::horizontal); }},
        {"Distribute", three, [](Editor& e, Scene&) { distributeEdges(e, AlignEdge::bottom); }},
        {"Pack vertical", pair, [](Editor& e, Scene&) { pack(e, Axis::vertical); }},
        {"Tidy up", three, [](Editor& e, Scene&) { tidyUp(e); }},
        {"Move", pair, [](Editor& e, Scene&) { nudge(e, 10, 0); }},
        {"Resize", pair, [](Editor& e, Scene&) { nudgeSize(e, 0, -10); }},
        {"Flip vertical", three, [](Editor& e, Scene&) { flip(e, Axis::vertical); }},
        {"Rotate", three, [](Editor& e, Scene&) { rotateSelection(e, 90); }},
        {"Round to pixel", pair, [](Editor& e, Scene&) { roundToPixel(e); }},
        {"Scale", [](Scene& s) { return std::vector<NodeID>{s.frame}; },
         [](Editor& e, Scene&) {
             scaleSelection(e, 1.5, {0.5, 0.5});
         }},
        {"Hug contents", [](Scene& s) { return std::vector<NodeID>{s.frame}; },
         [](Editor& e, Scene&) { hugSelection(e, true, true); }},
        {"Remove fill", pair, [](Editor& e, Scene&) { removeFill(e); }},
        {"Remove stroke", pair, [](Editor& e, Scene&) { removeStroke(e); }},
        {"Swap fill and stroke", pair, [](Editor& e, Scene&) { swapFillAndStroke(e); }},
        {"Remove interactions", [](Scene& s) { return std::vector<NodeID>{s.frame}; },
         [](Editor& e, Scene&) { removeInteractions(e); }},
        {"Delete contents",
         [](Scene& s) {
             return std::vector<NodeID>{s.frame, s.g1};
         },
         [](Editor& e, Scene&) { deleteContents(e); }},
        {"Subtract selection", pair, [](Editor& e, Scene&) { booleanOperation(e, BooleanOp::subtract); }},
        {"Flatten", three, [](Editor& e, Scene&) { flattenSelection(e); }},
        {"Outline stroke", pair, [](Editor& e, Scene&) { outlineStroke(e); }},
        {"Add auto layout", pair, [](Editor& e, Scene&) { addAutoLayout(e); }},
        {"Add auto layout", [](Scene& s) { return std::vector<NodeID>{s.frame}; },
         [](Editor& e, Scene&) { addAutoLayout(e); }},
        {"Suggest auto layout", [](Scene& s) { return std::vector<NodeID>{s.frame}; },
         [](Editor& e, Scene&) { suggestAutoLayout(e); }},
        {"Remove auto layout", [](Scene& s) { return std::vector<NodeID>{s.component}; },
         [](Editor& e, Scene&) { removeAutoLayout(e); }},
        {"Remove all auto layout",
         [](Scene& s) {
             return std::vector<NodeID>{s.component, s.frame};
         },
         [](Editor& e, Scene&) { removeAllAutoLayout(e); }},
        {"Delete", pair, [](Editor& e, Scene&) { (void)cutSelection(e); }},
        {"Paste", pair, [](Editor& e, Scene&) { paste(e, *copyPayload(e)); }},
        {"Paste", pair,
         [](Editor& e, Scene&) {
             paste(e, *copyPayload(e), Point{900, 900}, true);
         }},
        {"Paste", [](Scene& s) { return std::vector<NodeID>{s.component}; },
         [](Editor& e, Scene&) { paste(e, *copyPayload(e)); }},
        {"Paste properties", pair,
         [](Editor& e, Scene& s) {
             Node look = *e.document().find(s.group);
             look.opacity = 0.3;
             look.corners = {1, 2, 3, 4};
             pasteProperties(e, look, true);
         }},
        {"Pick color", pair,
         [](Editor& e, Scene&) {
             setSolidFill(e, {0.2, 0.4, 0.6, 1});
         }},
        {"Bold", label, [](Editor& e, Scene&) { toggleBold(e); }},
        {"Italic", label, [](Editor& e, Scene&) { toggleItalic(e); }},
        {"Underline", label, [](Editor& e, Scene&) { toggleDecoration(e, TextDecoration::underline); }},
        {"Create link", label, [](Editor& e, Scene&) { setLink(e, std::string("https://example.com")); }},
        {"Text case", label, [](Editor& e, Scene&) { setTextCase(e, TextCase::upper); }},
        {"Font size", label, [](Editor& e, Scene&) { adjustFontSize(e, 1); }},
        {"Font weight", label, [](Editor& e, Scene&) { adjustFontWeight(e, 2); }},
        {"Line height", label, [](Editor& e, Scene&) { adjustLineHeight(e, 1); }},
        {"Letter spacing", label, [](Editor& e, Scene&) { adjustLetterSpacing(e, 1); }},
        {"Bulleted list", label, [](Editor& e, Scene&) { toggleList(e, ListType::unordered); }},
        {"Text align", label, [](Editor& e, Scene&) { setTextAlign(e, TextAlignH::center); }},
        {"Hide other layers", pair, [](Editor& e, Scene&) { hideOtherLayers(e); }},
        {"Restore version", pair,
         [](Editor& e, Scene& s) {
             Document version = e.document();
             version.mutate(s.a, [](Node& n) { n.opacity = 0.2; });
             version.remove(s.group);
             (void)version.addPage("Older page");
             restoreVersion(e, version, "Restore version");
         }},
        {"Rename layers", pair,
         [](Editor& e, Scene&) {
             bulkRename(e, {"(\\d)", "$1 of $N", true, 1});
         }},
        {"Paste over selection", pair, [](Editor& e, Scene&) { pasteOverSelection(e, *copyPayload(e)); }},
        {"Paste to replace", pair, [](Editor& e, Scene&) { pasteReplacingSelection(e, *copyPayload(e)); }},
        {"Create component", pair, [](Editor& e, Scene&) { createComponent(e); }},
        {"Combine as variants", [](Scene& s) { return std::vector<NodeID>{s.component}; },
         [](Editor& e, Scene&) { combineAsVariants(e); }},
        {"Insert instance", pair, [](Editor& e, Scene& s) { (void)insertInstance(e, s.component); }},
        {"Detach instance", [](Scene& s) { return std::vector<NodeID>{s.instance}; },
         [](Editor& e, Scene&) { detachInstances(e); }},
        {"Swap instance", [](Scene& s) { return std::vector<NodeID>{s.instance}; },
         [](Editor& e, Scene& s) { swapInstance(e, s.other); }},
        {"Reset all changes", [](Scene& s) { return std::vector<NodeID>{s.instance}; },
         [](Editor& e, Scene&) { resetOverrides(e); }},
        {"Change property", [](Scene& s) { return std::vector<NodeID>{s.instance}; },
         [](Editor& e, Scene&) { setComponentProperty(e, "Shown", PropValue::makeBool(false)); }},
        {"Add page", pair, [](Editor& e, Scene&) { (void)addPage(e); }},
        {"Duplicate page", pair, [](Editor& e, Scene& s) { (void)duplicatePage(e, s.f.page); }},
        {"Rename page", pair, [](Editor& e, Scene& s) { renamePage(e, s.f.page, "Cover"); }},
        {"Reorder pages", pair, [](Editor& e, Scene& s) { movePage(e, s.f.page, 2); }},
        {"Delete page", pair, [](Editor& e, Scene& s) { deletePage(e, s.page2); }},
        {"Create style", pair, [](Editor& e, Scene&) { (void)createStyle(e, StyleSlot::fill, "Brand"); }},
        {"Create style", pair,
         [](Editor& e, Scene&) {
             (void)createStyle(e, StyleSlot::text, "Body", "Running text", std::nullopt);
         }},
        {"Apply style", pair, [](Editor& e, Scene&) { applyStyle(e, "S:0000beef", StyleSlot::fill); }},
        {"Detach style", [](Scene& s) { return std::vector<NodeID>{s.styled}; },
         [](Editor& e, Scene&) { applyStyle(e, std::nullopt, StyleSlot::fill); }},
        {"Edit style", pair,
         [](Editor& e, Scene&) {
             updateStyle(e, "S:0000beef", [](Style& st) { st.paints[0].opacity = 0.5; });
         }},
        {"Delete style", pair, [](Editor& e, Scene&) { removeStyle(e, "S:0000beef"); }},
        {"Apply token", pair, [](Editor& e, Scene& s) { bindVariable(e, s.variable, {"width", "opacity"}); }},
        {"Apply token", pair,
         [](Editor& e, Scene& s) {
             bindVariable(e, s.variable, {"height"}, std::vector<NodeID>{s.g1});
         }},
        {"Detach token", [](Scene& s) { return std::vector<NodeID>{s.bound}; },
         [](Editor& e, Scene&) { bindVariable(e, std::nullopt, {"width"}); }},
        {"Change mode", pair, [](Editor& e, Scene& s) { setMode(e, s.mode, s.collection); }},
        {"Change mode", [](Scene&) { return std::vector<NodeID>{}; },
         [](Editor& e, Scene& s) { setMode(e, s.mode, s.collection); }},
        {"Place image", pair,
         [](Editor& e, Scene&) {
             const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13,
                                                 'I',  'H', 'D', 'R', 0,    0,    0,    20,   0, 0, 0, 10};
             (void)placeImage(e, png, "Photo", [](std::span<const std::uint8_t>) { return true; });
         }},
        {"Insert text", pair, [](Editor& e, Scene&) { (void)insertText(e, "Hello"); }},
        {"Add comment", pair,
         [](Editor& e, Scene&) {
             beginComment(e, {150, 150});
             (void)postComment(e, {"Me", "user:ME"}, "Hi");
         }},
        {"Reply to comment", pair, [](Editor& e, Scene& s) { replyToComment(e, {"Me", "user:ME"}, s.thread, "Yes"); }},
        {"Resolve comment", pair, [](Editor& e, Scene& s) { setCommentResolved(e, s.thread, true); }},
        {"Edit comment", pair,
         [](Editor& e, Scene& s) {
             editCommentMessage(e, {"Me", "user:ME"}, s.thread, "M1", "Edited");
         }},
        {"Delete comment", pair,
         [](Editor& e, Scene& s) {
             deleteCommentMessage(e, {"Me", "user:ME"}, s.thread, "M2");
         }},
        {"Delete comment", pair, [](Editor& e, Scene& s) { deleteComment(e, {"Me", "user:ME"}, s.thread); }},
        {"Move comment", pair, [](Editor& e, Scene& s) { moveComment(e, s.thread, {700, 120}); }},
        {"Create token", pair, [](Editor& e, Scene&) { (void)createToken(e, TokenCategory::spacing, "brand"); }},
        {"Use starter theme", pair, [](Editor& e, Scene&) { applyStarterTheme(e); }},
        {"Edit token", pair,
         [](Editor& e, Scene& s) {
             setTokenValue(e, s.variable, s.mode, VariableValue::makeNumber(3), false);
             setTokenValue(e, s.variable, s.mode, VariableValue::makeNumber(5), true);
         }},
        {"Rename token", pair, [](Editor& e, Scene& s) { renameToken(e, s.variable, "gap"); }},
        {"Duplicate token", pair, [](Editor& e, Scene& s) { (void)duplicateToken(e, s.variable); }},
        {"Delete token", pair, [](Editor& e, Scene& s) { deleteTokens(e, {s.variable}); }},
        {"Delete tokens", pair,
         [](Editor& e, Scene& s) {
             deleteTokens(e, {s.variable, "V:missing"});
         }},
        {"Add mode", pair, [](Editor& e, Scene&) { (void)addThemeMode(e, "Compact"); }},
        {"Add dark mode", pair, [](Editor& e, Scene&) { (void)addDarkMode(e); }},
        {"Switch theme mode", pair, [](Editor& e, Scene& s) { setThemeMode(e, s.mode); }},
        {"Rename mode", pair, [](Editor& e, Scene& s) { renameThemeMode(e, s.mode, "Roomy"); }},
        {"Delete mode", pair, [](Editor& e, Scene& s) { deleteThemeMode(e, s.mode); }},
        {"Rename variables", pair,
         [](Editor& e, Scene& s) {
             editVariables(e, "Rename variables", [&](Document& d) {
                 setVariableValue(d, s.variable, s.mode, VariableValue::makeNumber(7));
             });
         }},
    };
    for (const Case& c : cases) {
        Scene s;
        Editor& e = s.f.editor();
        e.select(c.selection(s));
        const Document before = e.document();
        c.command(e, s);
        ASSERT_EQ(s.f.steps(), 1u) << c.step;
        EXPECT_EQ(s.f.lastStep(), c.step);
        const Document after = e.document();
        e.undo();
        expectSameDocument(e.document(), before, std::string("undo of ") + c.step);
        e.redo();
        expectSameDocument(e.document(), after, std::string("redo of ") + c.step);
    }
}

TEST(UndoTest, NamedCommandsNeverPreviewAndLiveEditsDo) {
    CommandsFixture f;
    const NodeID a = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}});
    Editor& e = f.start();
    e.setCollaborating(true);
    int previews = 0;
    QObject::connect(&e, &Editor::previewChanged, [&] { ++previews; });
    e.select(std::vector<NodeID>{a});
    nudge(e, 5, 0);
    setOpacity(e, 0.5);
    groupSelection(e);
    EXPECT_EQ(previews, 0);
    setPosition(e, 40, std::nullopt, std::vector<NodeID>{a}, EditMode::live);
    EXPECT_EQ(previews, 1);
    e.commit("Move", false);
}

} // namespace
} // namespace pelto::test
