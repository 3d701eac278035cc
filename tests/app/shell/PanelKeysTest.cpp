// Keys typed in a panel of a document window stay in that panel, and the canvas has them back once
// the panel is done: the variables window opened from the View menu and the fill's token list picked
// from in the inspector. Real key and mouse events through the real window and its menu bar.

#include "PanelKeysTesting.h"

#include "ui/controls/FormTextField.h"

namespace pelto::panelkeystest {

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

TEST_F(PanelKeys, RenamedMenusStillDecideWhichKeysPass) {
    QWidget* window = openVariablesAndClickInside();
    ASSERT_NE(window, nullptr);
    // The menus about windows and files are known by a mark, not by their titles.
    for (QAction* item : bar->bar().actions())
        item->setText(QStringLiteral("«") + item->text() + QStringLiteral("»"));
    type(QKeyCombination(Qt::Key_Backspace));
    ASSERT_NE(tab->editor().document().find(frame), nullptr) << "Backspace stays in the window";
    type(QKeyCombination(Qt::ControlModifier, Qt::Key_W));
    EXPECT_TRUE(QTest::qWaitFor([&] { return VariablesWindow::window(tab->editor()) == nullptr; }))
        << "Ctrl+W of the renamed File menu closed the window that has the keyboard";
    EXPECT_EQ(host().active(), tab) << "and not the document behind it";
}

} // namespace pelto::panelkeystest
