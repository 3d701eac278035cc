// Keys typed in a panel of a document window stay in that panel, and the canvas has them back once
// the panel is done: the variables window opened from the View menu, and the fill's token list picked
// from in the inspector. Real key and mouse events through the real window and its menu bar.

#include "ShellTestSupport.h"
#include "app/canvas/CanvasView.h"
#include "app/windows/EditorWindowController.h"
#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/PaintField.h"
#include "ui/controls/PickList.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/InspectorPanel.h"
#include "ui/inspector/PaintSection.h"
#include "ui/inspector/PaintStackView.h"
#include "ui/inspector/StackRows.h"
#include "ui/inspector/VariablesWindow.h"
#include "ui/paint/PaintEditor.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace pelto::panelkeystest {

/// The first widget of type `T` inside `root` (the panels' types carry no meta-object of their own).
template <class T> T* inside(const QWidget& root) {
    for (QWidget* widget : root.findChildren<QWidget*>())
        if (auto* found = dynamic_cast<T*>(widget))
            return found;
    return nullptr;
}

struct PanelKeys : shelltest::ShellApp {
    EditorWindowController* tab = nullptr;
    NodeID frame{};
    std::string token;

    PanelKeys() {
        start();
        tab = &app->shell().newDocument();
        Editor& editor = tab->editor();
        editor.perform("Setup", [&](Document& d) {
            const std::string collection = addCollection(d, "Brand");
            token = *addVariable(d, "Accent", collection, VariableType::color,
                                 VariableValue::makeColor({0.2, 0.4, 0.8, 1}));
            frame = d.create(NodeKind::frame, "Card", d.pages().front(), std::nullopt, [](Node& n) {
                n.transform = AffineTransform::translation(40, 40);
                n.size = {120, 80};
                n.fills.write() = {Paint::solid({1, 1, 1, 1}, 1)};
            });
            // Beside it, not selected: Select all would take it too.
            d.create(NodeKind::frame, "Other", d.pages().front(), std::nullopt, [](Node& n) {
                n.transform = AffineTransform::translation(240, 40);
                n.size = {120, 80};
            });
        });
        editor.select(frame);
        tab->canvas().setFocus();
        QCoreApplication::processEvents();
    }

    QAction* viewItem(const QString& title) const {
        for (QAction* item : bar->menu(QStringLiteral("View"))->actions())
            if (item->text() == title)
                return item;
        return nullptr;
    }

    /// Opens View › Variables… and clicks an empty part of the window; the window it opened.
    QWidget* openVariablesAndClickInside() {
        QAction* variables = viewItem(QStringLiteral("Variables…"));
        EXPECT_NE(variables, nullptr);
        if (variables == nullptr)
            return nullptr;
        variables->trigger();
        QWidget* window = VariablesWindow::window(tab->editor());
        EXPECT_NE(window, nullptr);
        if (window == nullptr || !QTest::qWaitForWindowExposed(window))
            return nullptr;
        // Below the last collection of the sidebar: no control, only the window's own background.
        const QPoint empty(60, window->height() - 30);
        QWidget* under = window->childAt(empty);
        QTest::mouseClick(under ? under : window, Qt::LeftButton, Qt::NoModifier,
                          under ? under->mapFrom(window, empty) : empty);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), window) << "the click brought the window forward";
        return window;
    }

    /// The panels follow the document a turn of the clock later.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            clock->advance(1);
        }
    }

    PaintStackView& fills() const {
        auto* inspector = inside<InspectorPanel>(*tab->rootWidget());
        EXPECT_NE(inspector, nullptr);
        return *static_cast<PaintSection*>(inspector->designTab().slot(DesignSection::fill).content())
                    ->stack();
    }
};

/// Types as the keyboard does: to whatever has the focus, else the active window.
void type(QKeyCombination keys) {
    QTest::keyClick(static_cast<QWidget*>(nullptr), keys.key(), keys.keyboardModifiers());
    QCoreApplication::processEvents();
}

TEST_F(PanelKeys, KeysTypedInTheVariablesWindowLeaveTheCanvasAlone) {
    struct Case {
        const char* name;
        QKeyCombination keys;
    };
    const Case cases[] = {
        {"Backspace", QKeyCombination(Qt::Key_Backspace)},
        {"Delete", QKeyCombination(Qt::Key_Delete)},
        {"Ctrl+A", QKeyCombination(Qt::ControlModifier, Qt::Key_A)},
        {"Ctrl+D", QKeyCombination(Qt::ControlModifier, Qt::Key_D)},
        {"Ctrl+X", QKeyCombination(Qt::ControlModifier, Qt::Key_X)},
        {"a letter with a command of its own (N, zoom to the next frame)", QKeyCombination(Qt::Key_N)},
        {"a tool letter (T)", QKeyCombination(Qt::Key_T)},
        {"Return", QKeyCombination(Qt::Key_Return)},
    };
    Editor& editor = tab->editor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        activate(host());
        editor.select(frame);
        const Node card = *editor.document().find(frame);
        const std::size_t layers = editor.document().children(editor.document().pages().front()).size();
        const Viewport view = editor.viewport();
        const Tool tool = editor.tool();
        QWidget* window = openVariablesAndClickInside();
        ASSERT_NE(window, nullptr);

        type(c.keys);
        if (editor.document().find(frame) == nullptr) {
            ADD_FAILURE() << "the frame is gone";
            editor.undo();
            continue;
        }
        EXPECT_EQ(*editor.document().find(frame), card);
        EXPECT_EQ(editor.document().children(editor.document().pages().front()).size(), layers);
        EXPECT_EQ(editor.selection(), std::vector{frame}) << "the canvas's selection stayed";
        EXPECT_EQ(editor.viewport(), view) << "the canvas did not move";
        EXPECT_EQ(editor.tool(), tool) << "nor change its tool";
        EXPECT_EQ(VariablesWindow::window(editor), window) << "the window stays open";
    }
}

TEST_F(PanelKeys, TheVariablesWindowClosesWithCtrlWAndTheDocumentStays) {
    QWidget* window = openVariablesAndClickInside();
    ASSERT_NE(window, nullptr);
    type(QKeyCombination(Qt::ControlModifier, Qt::Key_W));
    EXPECT_TRUE(QTest::qWaitFor([&] { return VariablesWindow::window(tab->editor()) == nullptr; }))
        << "Ctrl+W closed the window that has the keyboard";
    EXPECT_EQ(host().active(), tab) << "and not the document behind it";
}

TEST_F(PanelKeys, AfterATokenIsPickedFromAFillsListTheCanvasTakesTheKeys) {
    enum class From { swatchTokens, tokenButton };
    struct Case {
        const char* name;
        From from;
        bool staysOpen;
    };
    const Case cases[] = {{"fill swatch › Tokens", From::swatchTokens, true},
                          {"the fill's token button", From::tokenButton, false}};
    Editor& editor = tab->editor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.select(frame);
        editor.setTool(Tool::frame);
        tab->canvas().setFocus();
        tab->canvas().layoutNow();
        settle();

        PaintStackView& stack = fills();
        ASSERT_EQ(stack.rows().count(), 1u);
        PickList* list = nullptr;
        if (c.from == From::swatchTokens) {
            QTest::mouseClick(&stack.field(0).swatch(), Qt::LeftButton);
            settle();
            PaintEditor* paint = stack.paintEditor();
            ASSERT_NE(paint, nullptr);
            auto* tabs = inside<OverlayTabs>(*paint);
            ASSERT_NE(tabs, nullptr);
            QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
            settle();
            list = paint->tokensPage();
        } else {
            QTest::mouseClick(&stack.tokenButton(0), Qt::LeftButton);
            settle();
            list = stack.tokenList();
        }
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->isVisible());
        const std::optional<QRect> row = list->rowRect(QString::fromStdString(token));
        ASSERT_TRUE(row);
        EXPECT_TRUE(list->searchRow().field().hasFocus()) << "the search field takes the keys while it shows";
        QTest::mouseClick(const_cast<QWidget*>(&list->rowsView()), Qt::LeftButton, Qt::NoModifier,
                          row->center());
        settle();
        ASSERT_EQ(editor.document().find(frame)->fills->front().colorVariable,
                  std::optional<std::string>(token));
        EXPECT_EQ(stack.openPaint().has_value() || stack.openTokens().has_value(), c.staysOpen);

        // The next key is the canvas's: T takes the text tool, and nothing is typed into the search.
        const QPointer<PickList> shown(list);
        type(QKeyCombination(Qt::Key_T));
        settle();
        EXPECT_EQ(editor.tool(), Tool::text) << "T reached the canvas";
        if (shown) {
            EXPECT_TRUE(shown->query().isEmpty()) << "nothing went into the search field";
        }

        // One Esc closes what is still open and keeps the selection; the keys stay the canvas's.
        if (c.staysOpen) {
            type(QKeyCombination(Qt::Key_Escape));
            settle();
            EXPECT_FALSE(stack.openPaint().has_value()) << "one Esc closed the paint editor";
            EXPECT_EQ(editor.selection(), std::vector{frame}) << "and left the selection";
        }
        type(QKeyCombination(Qt::Key_R));
        settle();
        EXPECT_EQ(editor.tool(), Tool::rectangle) << "R reached the canvas after the list closed";
    }
}

} // namespace pelto::panelkeystest
