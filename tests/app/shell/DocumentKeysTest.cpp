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

TEST_F(DocumentKeys, EscAfterAClickOnAConnectionClosesItsInteractionEditorAndKeepsTheSelection) {
    Editor& editor = tab->editor();
    NodeID button{}, screen{};
    editor.perform("Screens", [&](Document& d) {
        const NodeID page = d.pages().front();
        const NodeID home = d.create(NodeKind::frame, "Home", page, std::nullopt, [](Node& n) {
            n.transform = AffineTransform::translation(40, 40);
            n.size = {260, 320};
        });
        button = d.create(NodeKind::frame, "Button", home, std::nullopt, [](Node& n) {
            n.transform = AffineTransform::translation(60, 100);
            n.size = {100, 40};
        });
        screen = d.create(NodeKind::frame, "Next", page, std::nullopt, [](Node& n) {
            n.transform = AffineTransform::translation(600, 40);
            n.size = {260, 320};
        });
    });
    ASSERT_TRUE(prototype::addPrototypeConnection(editor, button, screen));
    app->startInteractionPanel(); // as the normal start does
    editor.setViewport(Viewport{1, {0, 0}});
    editor.setPrototypeMode(true);
    editor.select(button);
    tab->canvas().layoutNow();
    QCoreApplication::processEvents();

    // A click halfway along the curve the canvas draws (in view points).
    const std::vector<PrototypeOverlay::Route>& routes = tab->canvas().prototypeOverlay().routes();
    ASSERT_EQ(routes.size(), 1u);
    const Point onCurve = routes.front().route.point(0.5);
    const QPoint at(static_cast<int>(std::lround(onCurve.x)), static_cast<int>(std::lround(onCurve.y)));
    QTest::mouseClick(&tab->canvas(), Qt::LeftButton, Qt::NoModifier, at);
    tab->canvas().layoutNow();
    QCoreApplication::processEvents();
    ASSERT_NE(app->interactionPanel(), nullptr);
    ASSERT_TRUE(app->interactionPanel()->openInteraction(editor).has_value())
        << "the click opened the editor";

    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(app->interactionPanel()->openInteraction(editor).has_value()) << "Esc closed the editor";
    EXPECT_EQ(editor.selection(), std::vector{button}) << "and left the selection where it was";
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

/// Runs `open` and answers the file dialog it shows: notes the folder the dialog opened in, then
/// picks `choose` (a file, or a folder for a folder dialog) or cancels when `choose` is empty.
/// The folder is empty when no dialog came.
QString dialogFolder(const std::function<void()>& open, const QString& choose = {}) {
    QString folder;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !folder.isEmpty())
            return;
        folder = dialog->directory().absolutePath();
        if (choose.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(choose);
        static_cast<QDialog*>(dialog)->accept(); // the file dialog's own check of the choice runs
    });
    watch.start(0);
    open();
    QCoreApplication::processEvents();
    return folder;
}

TEST_F(DocumentKeys, FileDialogsOpenInTheFolderOfTheirKindThenWhereTheLastOneWasAnswered) {
    const QDir home = QDir::home();
    for (const char* folder : {"Documents", "Pictures", "Copies", "Exports"})
        ASSERT_TRUE(home.mkpath(QString::fromLatin1(folder)));
    tab->editor().perform("Box", [](Document& d) {
        d.create(NodeKind::rectangle, "Box", d.pages().front(), std::nullopt, [](Node& n) {
            n.size = {40, 30};
        });
    });
    struct Case {
        const char* item;
        Qt::Key key;
        QString opensIn; // the kind's standard folder, or where its last dialog was answered
        QString chosen;  // what the person picks, whose folder the next dialog of the kind opens in
    };
    const QString documents = home.filePath(QStringLiteral("Documents"));
    const Case cases[] = {
        {"Save local copy (⇧⌘S)", Qt::Key_S, documents,
         home.filePath(QStringLiteral("Copies/Board copy.pelt"))},
        {"Place image (⇧⌘K)", Qt::Key_K, home.filePath(QStringLiteral("Pictures")), {}},
        // A document dialog: it opens where the local copy was saved.
        {"Export (⇧⌘E)", Qt::Key_E, home.filePath(QStringLiteral("Copies")),
         home.filePath(QStringLiteral("Exports"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        tab->canvas().setFocus();
        const QString first =
            dialogFolder([&] { press(c.key, Qt::ControlModifier | Qt::ShiftModifier); }, c.chosen);
        EXPECT_EQ(first.toStdString(), c.opensIn.toStdString());
        EXPECT_NE(first, QDir::currentPath()) << "the process's working folder";
        if (c.chosen.isEmpty())
            continue;
        const QString next = dialogFolder([&] { press(c.key, Qt::ControlModifier | Qt::ShiftModifier); });
        const QFileInfo chosen(c.chosen);
        EXPECT_EQ(next.toStdString(),
                  (chosen.isDir() ? chosen.absoluteFilePath() : chosen.absolutePath()).toStdString())
            << "the key works again after a dialog, and opens where the last one was answered";
    }
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("Copies/Board copy.pelt"))))
        << "the local copy was written where it was asked for";
}

} // namespace
} // namespace pelto
