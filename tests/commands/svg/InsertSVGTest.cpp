#include "commands/svg/InsertSVG.h"

#include "commands/svg/SVGTree.h"
#include "core/document/tree/Document.h"
#include "core/document/tree/TreeError.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace pelto::commands {
namespace {

const std::string icon = R"svg(<svg width="100" height="50">
    <g id="shapes"><rect width="40" height="20" fill="red"/><circle cx="70" cy="25" r="10"/></g></svg>)svg";

struct Desk {
    Document doc;
    NodeID page = doc.pages().front();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<Editor> editor;

    NodeID addFrame(NodeID parent, Rect frame) {
        return doc.create(NodeKind::frame, std::nullopt, parent, std::nullopt, [&](Node& n) {
            n.transform = AffineTransform::translation(frame.origin.x, frame.origin.y);
            n.size = frame.size;
        });
    }
    Editor& open() {
        (void)doc.takeChanges();
        editor = std::make_unique<Editor>(doc, clock);
        return *editor;
    }
};

TEST(InsertSVG, PlacesOneFrameAsOneUndoStep) {
    Desk desk;
    Editor& editor = desk.open();
    const Document before = editor.document();

    const std::optional<NodeID> frame = insertSVG(editor, icon, "icon", Point{300, 200});
    ASSERT_TRUE(frame);
    const Node placed = *editor.document().node(*frame);
    EXPECT_EQ(placed.name, "icon");
    EXPECT_EQ(placed.parent, desk.page);
    EXPECT_EQ(placed.transform, AffineTransform::translation(250, 175));
    EXPECT_EQ(editor.document().descendants(*frame).size(), 3u);
    EXPECT_EQ(editor.selection(), std::vector<NodeID>{*frame});
    EXPECT_EQ(editor.undoStack().size(), 1u);
    EXPECT_EQ(editor.undoName(), "Paste SVG");

    editor.undo();
    EXPECT_FALSE(editor.document().contains(*frame));
    std::vector<NodeID> ids = editor.document().allNodeIDs();
    std::vector<NodeID> idsBefore = before.allNodeIDs();
    std::sort(ids.begin(), ids.end());
    std::sort(idsBefore.begin(), idsBefore.end());
    ASSERT_EQ(ids, idsBefore);
    for (NodeID id : ids)
        EXPECT_EQ(editor.document().node(id), before.node(id));

    editor.redo();
    EXPECT_EQ(editor.document().node(*frame), placed);
    EXPECT_EQ(editor.document().descendants(*frame).size(), 3u);
}

TEST(InsertSVG, CentresOnTheVisibleCanvasAndEntersContainers) {
    Desk desk;
    const NodeID board = desk.addFrame(desk.page, {{1000, 1000}, {400, 400}});
    Editor& editor = desk.open();

    // The view is 1200 × 800 at zoom 1 from the origin: its centre is (600, 400). A 101 × 51 frame
    // starts at (549.5, 374.5), rounded away from zero.
    const std::optional<NodeID> pasted =
        insertSVG(editor, "<svg width=\"101\" height=\"51\"><rect width=\"1\" height=\"1\"/></svg>", "svg");
    ASSERT_TRUE(pasted);
    EXPECT_EQ(editor.document().node(*pasted)->name, "svg");
    EXPECT_EQ(editor.document().node(*pasted)->transform, AffineTransform::translation(550, 375));

    const std::optional<NodeID> dropped = insertSVG(editor, icon, "dropped", Point{1200, 1100});
    ASSERT_TRUE(dropped);
    EXPECT_EQ(editor.document().node(*dropped)->parent, board);
    EXPECT_EQ(editor.document().node(*dropped)->transform, AffineTransform::translation(150, 75));
}

TEST(InsertSVG, NothingToImportOrNoRightToEditMakesNoStep) {
    Desk desk;
    Editor& editor = desk.open();
    EXPECT_FALSE(insertSVG(editor, "<html><svg></svg></html>", "svg"));
    EXPECT_FALSE(insertSVG(editor, "", "svg"));
    EXPECT_TRUE(editor.undoStack().empty());

    editor.setCanEdit(false);
    const std::int64_t refusals = editor.refusals();
    EXPECT_FALSE(insertSVG(editor, icon, "svg"));
    EXPECT_EQ(editor.refusals(), refusals + 1);
    EXPECT_TRUE(editor.undoStack().empty());
}

TEST(InsertSVG, RefusedDocumentsAndFailedWritesLeaveTheDocumentAlone) {
    Desk desk;
    // Containers nested close to the deepest a layer may sit, each under the next at the same place.
    NodeID inner = desk.page;
    for (int i = 0; i < 190; ++i)
        inner = desk.addFrame(inner, {{0, 0}, {100, 100}});
    Editor& editor = desk.open();
    const std::int64_t nodes = editor.document().nodeCount();

    EXPECT_THROW(
        insertSVG(editor, "<!DOCTYPE svg [<!ENTITY x SYSTEM \"/etc/passwd\">]><svg>&x;</svg>", "svg"),
        SVGImport::SVGImportError);

    // Twenty levels of groups do not fit inside the innermost container: nothing is inserted.
    std::string deep = "<svg>";
    for (int i = 0; i < 20; ++i)
        deep += "<g>";
    deep += "<rect width=\"1\" height=\"1\"/>";
    for (int i = 0; i < 20; ++i)
        deep += "</g>";
    EXPECT_THROW(insertSVG(editor, deep + "</svg>", "svg", Point{50, 50}), TreeError);

    EXPECT_EQ(editor.document().nodeCount(), nodes);
    EXPECT_TRUE(editor.undoStack().empty());
    EXPECT_FALSE(editor.isEditing());
    EXPECT_TRUE(editor.selection().empty());
}

} // namespace
} // namespace pelto::commands
