// Document commands as a person reaches them from the canvas: the key pressed over the real window,
// through the menu bar's bindings, and what the document holds afterwards.

#include "ShellTestSupport.h"
#include "app/canvas/CanvasView.h"
#include "app/canvas/PrototypeOverlay.h"
#include "app/windows/EditorWindowController.h"
#include "core/document/components/ComponentLinks.h"
#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "core/model/RectAlgebra.h"
#include "editor/Editor.h"
#include "interaction/PrototypeConnections.h"
#include "ui/controls/FieldTextField.h"
#include "ui/inspector/VariablesWindow.h"
#include "ui/prototype/InteractionPanel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace pelto {
namespace {

struct DocumentKeys : shelltest::ShellApp {
    EditorWindowController* tab = nullptr;

    DocumentKeys() {
        start();
        tab = &app->shell().newDocument();
        tab->canvas().setFocus();
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(&tab->canvas(), key, modifiers);
        QCoreApplication::processEvents();
    }
};

/// A set of two variants, "Default" and "Variant2", one above the other as combining leaves them.
NodeID addCardSet(Editor& editor) {
    std::optional<NodeID> set;
    editor.perform("Cards", [&](Document& d) {
        const NodeID page = d.pages().front();
        std::vector<NodeID> cards;
        for (const double y : {0.0, 80.0})
            cards.push_back(d.create(NodeKind::component, "Card", page, std::nullopt, [&](Node& n) {
                n.size = {120, 60};
                n.transform = AffineTransform::translation(40, 40 + y);
            }));
        set = combineAsVariants(d, cards);
    });
    EXPECT_TRUE(set.has_value());
    return *set;
}

TEST_F(DocumentKeys, CtrlDOnAVariantAddsAVariantOfItsOwnThatTheSetShows) {
    struct Case {
        const char* source;
        std::string value; // the copy's value of "Property 1"
    };
    for (const Case& c : {Case{"Default", "Variant3"}, Case{"Variant2", "Variant3"}}) {
        SCOPED_TRACE(c.source);
        Editor& editor = tab->editor();
        const NodeID set = addCardSet(editor);
        std::optional<NodeID> source;
        for (const NodeID child : editor.document().children(set))
            if (editor.document().find(child)->variantProps->at("Property 1") == c.source)
                source = child;
        ASSERT_TRUE(source);
        editor.select(*source);
        press(Qt::Key_D, Qt::ControlModifier);

        const Document& doc = editor.document();
        const std::vector<NodeID> variants = doc.children(set);
        ASSERT_EQ(variants.size(), 3u);
        ASSERT_EQ(editor.selection().size(), 1u);
        const NodeID copy = editor.selection().front();
        const Node& made = *doc.find(copy);
        EXPECT_EQ(made.kind, NodeKind::component);
        EXPECT_EQ(made.variantProps->at("Property 1"), c.value);
        EXPECT_EQ(made.name, "Property 1=" + c.value) << "the name spells the value";
        const std::vector<std::string> options = doc.find(set)->propDefs->front().options;
        EXPECT_EQ(options, (std::vector<std::string>{"Default", "Variant2", c.value}));

        // In sight: over no other variant, and the set reaches 16 past it on every side.
        const Rect placed = made.frameInParent();
        for (const NodeID other : variants) {
            if (other != copy) {
                EXPECT_FALSE(RectAlgebra::intersects(placed, doc.find(other)->frameInParent()));
            }
        }
        const Node& holder = *doc.find(set);
        EXPECT_GE(placed.minX(), combinedSetMargin);
        EXPECT_GE(placed.minY(), combinedSetMargin);
        EXPECT_LE(placed.maxX(), holder.size.width - combinedSetMargin);
        EXPECT_LE(placed.maxY(), holder.size.height - combinedSetMargin);
        EXPECT_EQ(doc.absoluteBounds(*source).origin,
                  (Point{40, c.source == std::string("Default") ? 40. : 120.}))
            << "the variants already there keep their place on the page";

        editor.perform("Clear", [&](Document& d) { d.remove(set); });
    }
}

TEST_F(DocumentKeys, KeysTypedAfterAClickInTheVariablesWindowAreItsOwn) {
    Editor& editor = tab->editor();
    std::string collection;
    NodeID frame{};
    editor.perform("Setup", [&](Document& d) {
        collection = addCollection(d, "Brand");
        frame = d.create(NodeKind::frame, "Card", d.pages().front(), std::nullopt, [](Node& n) {
            n.size = {80, 60};
        });
    });
    const std::string mode = pelto::collection(editor.document(), collection)->defaultMode;
    QAction* variables = nullptr;
    for (QAction* item : bar->menu(QStringLiteral("View"))->actions())
        if (item->text() == QStringLiteral("Variables…"))
            variables = item;
    ASSERT_NE(variables, nullptr);
    variables->trigger();
    QWidget* window = VariablesWindow::window(editor);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const Node card = *editor.document().find(frame);

    // The person works on the canvas, then double-clicks beside the mode's title in the window.
    activate(host());
    QTest::mouseClick(&tab->canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(500, 400));
    ASSERT_EQ(QApplication::activeWindow(), &host());
    auto* header = window->findChild<QWidget*>(QString::fromStdString(mode));
    ASSERT_NE(header, nullptr);
    QTest::mouseDClick(header, Qt::LeftButton, Qt::NoModifier,
                       QPoint(header->width() - 12, header->height() / 2));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), window) << "the click brought the window forward";

    // Typed as the keyboard sends them: to whatever has the focus.
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(static_cast<QWidget*>(nullptr), QStringLiteral("Dark"));
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(editor.selection().empty()) << "Ctrl+A did not select the canvas's layers";
    EXPECT_EQ(*editor.document().find(frame), card) << "nor did the letters change the frame";
    EXPECT_EQ(pelto::collection(editor.document(), collection)->modes.front().name, "Dark")
        << "the typing renamed the mode";

    // The collection's rename ends on Return even with its name unchanged, leaving no field selected.
    auto* row = window->findChild<QWidget*>(QString::fromStdString(collection));
    ASSERT_NE(row, nullptr);
    QTest::mouseDClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(row->width() - 40, row->height() / 2));
    QCoreApplication::processEvents();
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    for (const FieldTextField* field : window->findChildren<FieldTextField*>()) {
        if (field->isVisible()) {
            EXPECT_TRUE(field->selectedText().isEmpty() || field->hasFocus())
                << "a field left selected: " << field->text().toStdString();
        }
    }
    const QList<FieldTextField*> left = row->findChildren<FieldTextField*>();
    EXPECT_TRUE(std::none_of(left.begin(), left.end(), [](const FieldTextField* f) {
        return f->isVisible();
    })) << "the row shows its name again";
}

} // namespace
} // namespace pelto
