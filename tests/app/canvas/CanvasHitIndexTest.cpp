// Pointing at layers on a long page after one was added or deleted by the user's own keys and undone
// or redone: every click selects the layer drawn there, so the index the hit test reads behind it
// follows each of those edits.

#include "app/canvas/CanvasSession.h"
#include "app/canvas/CanvasView.h"

#include "commands/DeleteDuplicate.h"
#include "editor/Editor.h"

#include <QTest>

#include <gtest/gtest.h>

namespace pelto::canvashitindextest {

using namespace canvastest;

/// A page of 400 squares of 20 points, 30 apart in rows of 20, seen at 100 %.
struct Squares : CanvasSession {
    std::vector<NodeID> squares;

    Squares() {
        Document doc;
        const NodeID page = doc.pages().front();
        for (int i = 0; i < 400; ++i)
            squares.push_back(doc.create(NodeKind::rectangle, std::nullopt, page, std::nullopt, [&](Node& n) {
                n.transform = AffineTransform::translation((i % 20) * 30.0, (i / 20) * 30.0);
                n.size = {20, 20};
                n.fills = std::vector<Paint>{Paint::solid(RGBA{0.2, 0.4, 0.8, 1}, 1)};
            }));
        open(std::move(doc), std::make_shared<RecordingRenderer>(), {});
        editor->setViewport({1, {0, 0}});
        settle();
    }
    static QPoint centre(int square) { return {(square % 20) * 30 + 10, (square / 20) * 30 + 10}; }
    /// What a click at the middle of `square`'s place selects.
    std::vector<NodeID> clickAt(int square) {
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre(square));
        settle();
        return editor->selection();
    }
    void key(Qt::Key k) {
        QTest::keyClick(view.get(), k);
        settle();
    }
};

TEST(CanvasHitIndex, ClicksFindTheLayersAfterAddDeleteUndoAndRedo) {
    Squares s;
    using Ids = std::vector<NodeID>;
    const NodeID chosen = s.squares[205];
    ASSERT_EQ(s.clickAt(205), Ids{chosen});

    s.key(Qt::Key_Backspace);
    ASSERT_FALSE(s.editor->document().contains(chosen));
    EXPECT_EQ(s.clickAt(205), Ids{}) << "deleted: nothing there";
    EXPECT_EQ(s.clickAt(206), Ids{s.squares[206]}) << "the next square, one place earlier in the list";

    s.editor->undo();
    s.settle();
    EXPECT_EQ(s.clickAt(205), Ids{chosen}) << "undone: back in its place";
    s.editor->redo();
    s.settle();
    EXPECT_EQ(s.clickAt(205), Ids{}) << "redone";
    EXPECT_EQ(s.clickAt(399), Ids{s.squares[399]});
    s.editor->undo();
    s.settle();

    // What ⌘D does: a copy in front of the square, in the same place.
    ASSERT_EQ(s.clickAt(205), Ids{chosen});
    commands::duplicateSelection(*s.editor);
    s.settle();
    const Ids copies = s.editor->selection();
    ASSERT_EQ(copies.size(), 1u);
    ASSERT_NE(copies.front(), chosen);
    EXPECT_EQ(s.clickAt(204), Ids{s.squares[204]});
    EXPECT_EQ(s.clickAt(205), copies) << "the copy lies in front";
    EXPECT_EQ(s.clickAt(206), Ids{s.squares[206]}) << "the next square, one place later in the list";

    ASSERT_EQ(s.clickAt(205), copies);
    s.key(Qt::Key_Backspace);
    EXPECT_EQ(s.clickAt(206), Ids{s.squares[206]});
    EXPECT_EQ(s.clickAt(205), Ids{chosen}) << "the copy deleted: the square shows again";
    s.editor->undo();
    s.settle();
    EXPECT_EQ(s.clickAt(205), copies) << "the copy's delete undone";
    EXPECT_EQ(s.clickAt(0), Ids{s.squares[0]});
}

} // namespace pelto::canvashitindextest
