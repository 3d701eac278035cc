#include "app/shell/StrayTransactionGuard.h"
#include "editor/Editor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace pelto {
namespace {

TEST(StrayTransactionGuard, ClicksKeysAndMenusCommitButEscapeAndDragKeysPass) {
    const struct {
        QEvent::Type type;
        int key;
        bool held;
        bool menu;
        bool commits;
    } cases[] = {
        {QEvent::MouseButtonPress, 0, false, false, true},
        {QEvent::KeyPress, Qt::Key_A, false, false, true},
        {QEvent::KeyPress, Qt::Key_Escape, false, false, false},
        {QEvent::KeyPress, Qt::Key_Shift, true, false, false},
        {QEvent::Show, 0, false, true, true},
        {QEvent::Show, 0, false, false, false},
        {QEvent::MouseButtonRelease, 0, false, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrayTransactionGuard::commitsBefore(c.type, c.key, c.held, c.menu), c.commits)
            << c.type << " " << c.key;
}

TEST(StrayTransactionGuard, ALeftOpenEditIsCommittedBeforeTheNextClick) {
    Editor editor{Document()};
    NodeID rect;
    editor.perform("Add", [&](Document& d) { rect = d.create(NodeKind::rectangle, "R", d.pages().front()); });
    editor.updateLive(std::vector<NodeID>{rect}, [](Node& n) { n.opacity = 0.5; });
    ASSERT_TRUE(editor.isEditing());

    StrayTransactionGuard guard([&] { return std::vector<Editor*>{&editor}; });
    QWidget target;
    target.installEventFilter(&guard);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&target, &escape);
    EXPECT_TRUE(editor.isEditing()) << "Escape may cancel the edit itself";

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&target, &press);
    EXPECT_FALSE(editor.isEditing());
    EXPECT_EQ(editor.document().find(rect)->opacity, 0.5) << "committed, not dropped";
}

} // namespace
} // namespace pelto
