#include "app/shell/MenuBar.h"
#include "../windows/WindowTestSupport.h"
#include "ShellTestSupport.h"
#include "app/canvas/CanvasView.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/CommandItem.h"
#include "app/shell/MenuWalker.h"
#include "app/shell/TypingObserver.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/PanelHostView.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowAlert.h"
#include "app/windows/WindowShell.h"
#include "editor/Editor.h"
#include "services/KeySpec.h"
#include "services/Preferences.h"
#include "services/SettingsStore.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/NumberField.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace pelto {
namespace {

namespace fs = std::filesystem;

/// Every item under `menu`, submenus included, depth first in menu order.
void everyItem(QMenu& menu, std::vector<QAction*>& out) {
    for (QAction* item : menu.actions()) {
        out.push_back(item);
        if (QMenu* sub = item->menu())
            everyItem(*sub, out);
    }
}

struct MenuFixture : shelltest::ShellApp {
    MenuFixture() { start(); }

    EditorWindowController& newTab() {
        EditorWindowController& tab = app->shell().newDocument();
        tab.canvas().setFocus();
        return tab;
    }

    QMenu& menu(const char* title) const {
        QMenu* found = bar->menu(QString::fromUtf8(title));
        EXPECT_NE(found, nullptr) << title;
        return *found;
    }

    /// The item titled `title` in `menu` or its submenus (the first visible one when several share it).
    CommandItem& item(const char* menuTitle, const char* title) const {
        std::vector<QAction*> all;
        everyItem(menu(menuTitle), all);
        // Items with a title closure ("Undo") keep the title they last showed, which starts with theirs.
        const QString wanted = QString::fromUtf8(title);
        for (QAction* each : all)
            if ((each->text() == wanted || each->text().startsWith(wanted + QLatin1Char(' '))) &&
                !isHiddenItem(each))
                if (auto* command = qobject_cast<CommandItem*>(each))
                    return *command;
        std::string titles;
        for (QAction* each : all)
            titles += each->text().toStdString() + ", ";
        ADD_FAILURE() << "no item " << title << " among " << titles;
        static CommandItem none(QString{}, {});
        return none;
    }

    std::vector<QAction*> allItems() const {
        std::vector<QAction*> out;
        for (QAction* top : bar->bar().actions())
            if (QMenu* sub = top->menu())
                everyItem(*sub, out);
        return out;
    }
};

// ---- The tables

/// One row as a menu table writes it: "—" for a separator, a title with its key spec, hidden or not.
/// Alias twins are not written: each spec's shifted-symbol twins are expected right after their row.
struct Row {
    const char* title;
    const char* spec = "";
    bool hidden = false;
};
constexpr const char* sep = "—";

std::vector<std::string> expectedLines(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const Row& row : rows) {
        if (std::string(row.title) == sep) {
            out.push_back(sep);
            continue;
        }
        const std::vector<QKeyCombination> keys = KeySpec::shortcuts(row.spec);
        const auto line = [&](std::size_t i, bool hidden) {
            const QString shortcut = i < keys.size() ? QKeySequence(keys[i]).toString() : QString();
            return std::string(hidden ? "(hidden) " : "") + row.title + " [" + shortcut.toStdString() + "]";
        };
        out.push_back(line(0, row.hidden));
        for (std::size_t i = 1; i < keys.size(); ++i)
            out.push_back(line(i, true));
    }
    return out;
}

std::vector<std::string> actualLines(QMenu& menu) {
    std::vector<std::string> out;
    for (QAction* item : menu.actions()) {
        if (item->isSeparator()) {
            out.push_back(sep);
            continue;
        }
        out.push_back(std::string(isHiddenItem(item) ? "(hidden) " : "") + item->text().toStdString() + " [" +
                      item->shortcut().toString().toStdString() + "]");
    }
    return out;
}

const std::map<std::string, std::vector<Row>>& tables() {
    static const std::map<std::string, std::vector<Row>> t = {
        {"Pelto",
         {{"About Pelto"},
          {"Check for Updates…"},
          {sep},
          {"Actions…", "⌘K"},
          {"Actions…", "⌘,", true},
          {"Actions…", "⌘/", true},
          {"Preferences"},
          {sep},
          {"Hide Pelto", "⌘H"},
          {"Hide Others", "⌥⌘H"},
          {"Show All"},
          {sep},
          {"Quit Pelto", "⌘Q"}}},
        {"File",
         {{"New design", "⌘N"},
          {"Open…", "⌘O"},
          {"Import from Figma…"},
          {"Open Shared Link…"},
          {"Copy link", "⌘L"},
          {sep},
          {"Place image/video…", "⇧⌘K"},
          {"Place Photos album"},
          {sep},
          {"Duplicate"},
          {"Rename"},
          {"Move file…"},
          {"Go to folder"},
          {"Add to sidebar"},
          {"Move to trash"},
          {sep},
          {"Save", "⌘S"},
          {"Save local copy…", "⇧⌘S"},
          {"Save to version history…", "⌥⌘S"},
          {"Show version history"},
          {sep},
          {"Export…", "⇧⌘E"},
          {"Export frames to PDF…"},
          {sep},
          {"Close tab", "⌘W"}}},
        {"Add to sidebar", {{"Starred"}}},
        {"Edit",
         {{"Undo", "⌘Z"},
          {"Redo", "⇧⌘Z"},
          {"Cut", "⌘X", true},
          {"Copy", "⌘C", true},
          {"Paste", "⌘V", true},
          {sep},
          {"Copy as"},
          {"Paste over selection", "⇧⌘V"},
          {"Paste to replace", "⇧⌘R"},
          {"Duplicate", "⌘D"},
          {"Delete", "⌫"},
          {sep},
          {"Find", "⌘F"},
          {"Find next", "⇧⌘F"},
          {"Find previous", "⇧⌘D"},
          {"Find and replace…"},
          {sep},
          {"Set default properties"},
          {"Copy properties", "⌥⌘C"},
          {"Paste properties", "⌥⌘V"},
          {sep},
          {"Pick color", "⌥C"},
          {"Pick color (eyedropper)", "I", true},
          {sep},
          {"Select all", "⌘A"},
          {"Select matching layers", "⌥⌘A"},
          {"Select none", "Esc"},
          {"Select inverse", "⇧⌘A"},
          {"Select all with"},
          {"Rename", "⌘R", true},
          {"Add page", "", true}}},
        {"Copy as", {{"Copy as PNG", "⇧⌘C"}, {"Copy as SVG"}, {"Copy as CSS"}}},
        {"Select all with",
         {{"Same fill"},
          {"Same stroke"},
          {"Same effect"},
          {"Same text properties"},
          {"Same font"},
          {"Same instance"},
          {"Same properties"}}},
        {"View",
         {{"Pixel grid", "⇧'"},
          {"Layout guides", "⇧G"},
          {"Rulers", "⇧R"},
          {"Show slices"},
          {"Outlines"},
          {"Mask outlines"},
          {"Frame outlines"},
          {"Animate shaders"},
          {"Memory usage"},
          {"GPU renderer (beta)"},
          {"Variables…"},
          {sep},
          {"Minimize UI", "⇧⌘\\"},
          {"Show/Hide UI", "⌘\\"},
          {"Show/Hide UI", "⌘.", true},
          {sep},
          {"Zoom in", "⌘+"},
          {"Zoom in", "⌘=", true},
          {"Zoom out", "⌘-"},
          {"Zoom to 100%", "⌘0"},
          {"Zoom to 100%", "⇧0", true},
          {"Zoom to fit", "⇧1"},
          {"Zoom to selection", "⇧2"},
          {sep},
          {"Previous page", "PgUp"},
          {"Next page", "PgDn"},
          {"Zoom to previous frame", "⇧N"},
          {"Zoom to next frame", "N"},
          {"Find previous frame", "Home"},
          {"Find next frame", "End"},
          {sep},
          {"Present", "⌥⌘Return"},
          {"Preview", "⇧Space"}}},
        {"Outlines", {{"Show outlines", "⇧⌘O"}}},
        {"Window",
         {{"Minimize", "⌘M"},
          {"Zoom"},
          {"Enter Full Screen", "F11"},
          {sep},
          {"Home"},
          {"Show next tab", "⌘⇥"},
          {"Show previous tab", "⇧⌘⇥"}}},
        {"Help", {{"Keyboard shortcuts", "⌘?"}, {"Actions…"}, {sep}, {"About Pelto"}}},
        {"Preferences",
         {{"Profile…"},
          {"File Storage…"},
          {"Sharing Account…"},
          {sep},
          {"Snapping"},
          {"Canvas"},
          {"Editing"},
          {"Zoom and mouse"},
          {sep},
          {"Theme"},
          {"Nudge amount…"},
          {sep},
          {"Updates"}}},
        {"Snapping",
         {{"Snap to geometry"},
          {"Snap to objects"},
          {"Snap to pixel grid", "⇧⌘'"},
          {"Snap to layout guides"}}},
    };
    return t;
}

TEST_F(MenuFixture, TheBarHoldsTheApplicationMenuTheSevenDocumentMenusWindowAndHelp) {
    std::vector<std::string> titles;
    for (QAction* top : bar->bar().actions())
        titles.push_back(top->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Pelto", "File", "Edit", "View", "Object", "Text", "Arrange",
                                                "Vector", "Window", "Help"}));
    EXPECT_EQ(bar->bar().parentWidget(), &host()) << "the bar is the window's own";
}

TEST_F(MenuFixture, NoKeyNeedsTheSuperKeyWhichTheDesktopKeepsForItself) {
    newTab();
    for (QAction* item : allItems()) {
        for (const QKeySequence& keys : item->shortcuts())
            for (int i = 0; i < keys.count(); ++i)
                EXPECT_FALSE(keys[i].keyboardModifiers() & Qt::MetaModifier)
                    << item->text().toStdString() << " " << keys.toString().toStdString();
    }
    EXPECT_EQ(bar->dumpText().find("⌃"), std::string::npos);
}

TEST_F(MenuFixture, EachMenuHoldsItsRowsInOrderWithTheirKeysHiddenItemsAndAliases) {
    newTab();
    std::map<std::string, QMenu*> menus;
    for (QAction* item : allItems())
        if (QMenu* sub = item->menu())
            menus[item->text().toStdString()] = sub;
    for (QAction* top : bar->bar().actions())
        menus[top->text().toStdString()] = top->menu();
    for (const auto& [title, rows] : tables()) {
        SCOPED_TRACE(title);
        ASSERT_TRUE(menus.contains(title));
        EXPECT_EQ(actualLines(*menus[title]), expectedLines(rows));
    }
}

TEST_F(MenuFixture, AliasTwinsAreHiddenMarkedAndShareTheirItemsBehaviourAndState) {
    EditorWindowController& tab = newTab();
    std::vector<QAction*> all;
    everyItem(menu("View"), all);
    // "Zoom to selection" (⇧2) answers "@" too through its twin; both are disabled without a selection.
    std::vector<CommandItem*> zoomToSelection;
    for (QAction* each : all)
        if (each->text() == QStringLiteral("Zoom to selection"))
            zoomToSelection.push_back(qobject_cast<CommandItem*>(each));
    ASSERT_EQ(zoomToSelection.size(), 2u);
    EXPECT_FALSE(zoomToSelection[0]->isAlias());
    EXPECT_TRUE(zoomToSelection[1]->isAlias());
    EXPECT_TRUE(isHiddenItem(zoomToSelection[1]));
    EXPECT_EQ(MenuWalker::shortcut(*zoomToSelection[1]), "⇧@");
    EXPECT_FALSE(zoomToSelection[0]->validate());
    EXPECT_FALSE(zoomToSelection[1]->validate());
    const NodeID layer = tab.editor().document().pages().front();
    (void)layer;
    // The twin of "Pixel grid" switches the same flag and has no check mark of its own.
    CommandItem* pixelTwin = nullptr;
    for (QAction* each : all)
        if (each->text() == QStringLiteral("Pixel grid") && isHiddenItem(each))
            pixelTwin = qobject_cast<CommandItem*>(each);
    ASSERT_NE(pixelTwin, nullptr);
    EXPECT_FALSE(pixelTwin->isCheckedFor);
    const bool before = tab.editor().showPixelGrid();
    pixelTwin->fire();
    EXPECT_NE(tab.editor().showPixelGrid(), before);
}

TEST_F(MenuFixture, WithOnlyHomeEveryDocumentCommandIsDisabledAndUncheckedAndEveryAppCommandEnabled) {
    // A document tab first, so check marks and titles have been shown once, then Home.
    EditorWindowController& tab = newTab();
    for (QAction* each : allItems())
        if (auto* command = qobject_cast<CommandItem*>(each))
            command->validate();
    const QString shownUndo = item("Edit", "Undo").text();
    (void)tab;
    host().showHome();
    int documentCommands = 0;
    for (QAction* each : allItems()) {
        auto* command = qobject_cast<CommandItem*>(each);
        if (!command)
            continue;
        SCOPED_TRACE(each->text().toStdString());
        const bool enabled = command->validate();
        EXPECT_EQ(enabled, !command->needsDocument);
        // Qt keeps an invisible action disabled; hidden items answer through `validate` alone.
        if (!isHiddenItem(each)) {
            EXPECT_EQ(each->isEnabled(), !command->needsDocument);
        }
        if (command->needsDocument) {
            ++documentCommands;
            EXPECT_FALSE(each->isChecked());
        }
    }
    EXPECT_GT(documentCommands, 0);
    EXPECT_EQ(item("Edit", "Undo").text(), shownUndo) << "the title it last had stays";
    EXPECT_TRUE(item("File", "New design").isEnabled());
    EXPECT_FALSE(item("File", "Starred").isChecked());
}

TEST_F(MenuFixture, NoShortcutIsBoundTwiceAcrossTheBar) {
    std::map<QString, QString> owner;
    for (QAction* each : allItems()) {
        if (each->shortcut().isEmpty())
            continue;
        const QString keys = each->shortcut().toString();
        const auto [it, inserted] = owner.emplace(keys, each->text());
        EXPECT_TRUE(inserted) << keys.toStdString() << " is bound by " << it->second.toStdString() << " and "
                              << each->text().toStdString();
    }
    std::vector<std::pair<std::string, std::string>> specs;
    for (const auto& [title, rows] : tables())
        for (const Row& row : rows)
            if (std::string(row.spec).size() > 0)
                specs.emplace_back(title + " › " + row.title + (row.hidden ? " (hidden)" : ""), row.spec);
    EXPECT_TRUE(KeySpec::clashes(specs).empty());
}

// ---- Enablement and check marks with a document in front

TEST_F(MenuFixture, DocumentPredicatesFollowTheFrontDocument) {
    EditorWindowController& tab = newTab();
    Editor& editor = tab.editor();
    struct Case {
        const char* menu;
        const char* title;
        bool enabled;
    };
    const Case empty[] = {
        {"File", "Copy link", true},
        {"File", "Move file…", false},
        {"File", "Go to folder", false},
        {"File", "Move to trash", false},
        {"File", "Starred", false},
        {"File", "Export frames to PDF…", false},
        {"Edit", "Duplicate", false},
        {"Edit", "Delete", false},
        {"Edit", "Find next", false},
        {"Edit", "Set default properties", false},
        {"View", "Previous page", false},
        {"View", "Next page", false},
        {"View", "Zoom to next frame", false},
        {"View", "Present", false},
        {"Edit", "Find", true},
    };
    for (const Case& c : empty)
        EXPECT_EQ(item(c.menu, c.title).validate(), c.enabled) << c.title;

    NodeID first = editor.document().pages().front();
    NodeID a, b;
    editor.perform("Add", [&](Document& d) {
        a = d.create(NodeKind::rectangle, "A", first);
        b = d.create(NodeKind::frame, "B", first);
        (void)d.addPage("Page 2");
    });
    editor.select(std::vector<NodeID>{a, b});
    const Case selected[] = {
        {"Edit", "Duplicate", true},
        {"Edit", "Delete", true},
        {"Edit", "Set default properties", true},
        {"View", "Next page", true},
        {"View", "Previous page", false},
        {"View", "Zoom to next frame", true},
        {"File", "Export frames to PDF…", true},
        {"Edit", "Same fill", true},
    };
    for (const Case& c : selected)
        EXPECT_EQ(item(c.menu, c.title).validate(), c.enabled) << c.title;
    // Several selected: the last one gives the look.
    editor.perform("Look", [&](Document& d) {
        d.mutate(a, [](Node& n) { n.opacity = 0.5; });
        d.mutate(b, [](Node& n) { n.opacity = 0.25; });
    });
    item("Edit", "Set default properties").trigger();
    ASSERT_TRUE(app->preferences().defaultShape());
    EXPECT_DOUBLE_EQ(app->preferences().defaultShape()->opacity, 0.25);
    editor.select(std::optional<NodeID>(a));
    EXPECT_TRUE(item("Edit", "Set default properties").validate());
}

TEST_F(MenuFixture, CheckMarksShowTheFlagsOfTheFrontDocumentOnly) {
    EditorWindowController& first = newTab();
    EditorWindowController& second = newTab();
    CommandItem& rulers = item("View", "Rulers");
    const bool before = second.editor().showRulers();
    rulers.trigger();
    EXPECT_NE(second.editor().showRulers(), before);
    EXPECT_EQ(first.editor().showRulers(), before) << "the other tab keeps its rulers";
    rulers.validate();
    EXPECT_EQ(rulers.isChecked(), second.editor().showRulers());
    host().activate(&first);
    rulers.validate();
    EXPECT_EQ(rulers.isChecked(), first.editor().showRulers());
}

TEST_F(MenuFixture, UndoTitleNamesTheStepWhileADocumentIsInFront) {
    EditorWindowController& tab = newTab();
    CommandItem& undo = item("Edit", "Undo");
    CommandItem& redo = item("Edit", "Redo");
    EXPECT_FALSE(undo.validate()) << "nothing to undo";
    EXPECT_FALSE(undo.isEnabled());
    EXPECT_EQ(undo.text(), QStringLiteral("Undo"));
    EXPECT_FALSE(redo.validate()) << "nothing to redo";
    tab.editor().perform("Group selection", [](Document& d) { d.name = "Renamed"; });
    EXPECT_TRUE(undo.validate());
    EXPECT_EQ(undo.text(), QStringLiteral("Undo group selection"));
    EXPECT_FALSE(redo.validate());
    undo.trigger();
    EXPECT_NE(tab.editor().document().name, "Renamed");
    EXPECT_FALSE(undo.validate()) << "the one step is undone";
    EXPECT_TRUE(redo.validate());
    EXPECT_EQ(redo.text(), QStringLiteral("Redo group selection"));
}

TEST_F(MenuFixture, ACommandIsCheckedAgainWhenFiredSoAStaleEnabledStateNeverRunsIt) {
    bool allowed = true;
    int runs = 0;
    newTab();
    MenuItems items = cmd(
        "Probe", "", [&](EditorWindowController&) { return allowed; }, {}, {},
        [&](EditorWindowController&) { ++runs; });
    std::unique_ptr<QAction> probe(items.front());
    auto& command = static_cast<CommandItem&>(*probe);
    EXPECT_TRUE(command.validate());
    allowed = false;
    command.trigger(); // still enabled from the last validation
    EXPECT_EQ(runs, 0);
    allowed = true;
    command.validate();
    command.trigger();
    EXPECT_EQ(runs, 1);
    host().showHome();
    command.fire();
    EXPECT_EQ(runs, 1) << "no document in front";
}

TEST_F(MenuFixture, DuplicateOpensACopyNamedAfterTheDocumentInANewTab) {
    EditorWindowController& tab = newTab();
    tab.editor().perform("Name", [](Document& d) { d.name = "Board"; });
    item("File", "Duplicate").trigger();
    ASSERT_EQ(host().tabs().size(), 2u);
    auto* copy = dynamic_cast<EditorWindowController*>(host().active());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &tab);
    EXPECT_EQ(copy->editor().document().name, "Board (Copy)");
    EXPECT_FALSE(copy->editor().filePath().has_value());
}

// ---- The keyboard guard, through real key events

struct KeyFixture : MenuFixture {
    EditorWindowController* tab = nullptr;
    QLineEdit* field = nullptr;

    KeyFixture() {
        tab = &newTab();
        // A text field where the window has them: in a panel beside the canvas.
        field = new QLineEdit(&tab->rightHost());
        field->show();
    }
};

TEST_F(KeyFixture, PlainKeysRunCommandsOnlyWhileNothingIsTyped) {
    Editor& editor = tab->editor();
    const bool rulers = editor.showRulers();
    tab->canvas().setFocus();
    QTest::keyClick(&tab->canvas(), Qt::Key_R, Qt::ShiftModifier);
    EXPECT_NE(editor.showRulers(), rulers) << "⇧R with the canvas focused";

    field->setFocus();
    const bool before = editor.showRulers();
    QTest::keyClick(field, 'R', Qt::ShiftModifier);
    QTest::keyClick(field, 'n');
    EXPECT_EQ(editor.showRulers(), before) << "⇧R typed into a field";
    EXPECT_EQ(field->text(), QStringLiteral("Rn"));

    EXPECT_TRUE(bar->plainKeysBlocked());
    // ⌘⇥ (Ctrl+Tab) shows the next tab from a field as well as from the canvas.
    TabController* front = host().active();
    tab->canvas().setFocus();
    QTest::keyClick(&tab->canvas(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_NE(host().active(), front) << "⌘⇥ from the canvas shows the next tab";

    host().showHome();
    tab->canvas().setFocus();
    EXPECT_TRUE(bar->plainKeysBlocked()) << "Home in front";
}

TEST_F(KeyFixture, ReturnOrEscapeInAnInspectorFieldHandsTheKeysBackToTheCanvas) {
    Editor& editor = tab->editor();
    editor.perform("Add", [](Document& d) {
        d.create(NodeKind::rectangle, "Box", d.pages().front(), std::nullopt, [](Node& n) {
            n.size = {40, 30};
        });
    });
    editor.select(editor.document().children(editor.currentPage()).front());
    clock->advance(1); // the inspector shows the selection a turn later
    QCoreApplication::processEvents();
    for (const Qt::Key end : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(end == Qt::Key_Return ? "Return" : "Escape");
        FieldTextField* field = nullptr;
        for (FieldTextField* each : tab->rightHost().findChildren<FieldTextField*>())
            if (each->isVisible() && each->isEnabled() && !each->isReadOnly()) {
                field = each;
                break;
            }
        ASSERT_NE(field, nullptr);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_5);
        QTest::keyClick(field, end);
        QCoreApplication::processEvents();
        EXPECT_TRUE(tab->canvas().hasFocus());
        editor.setTool(Tool::move);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_F);
        EXPECT_EQ(editor.tool(), Tool::frame) << "F picks the frame tool, not typed into the field";
    }
}

TEST_F(KeyFixture, NumberFieldsStepByTheNudgeAmounts) {
    // The tab made by the fixture took the application's preferences; a plain number field (no unit)
    // steps by the nudges the person chose, as the arrow keys on the canvas do.
    app->preferences().setSmallNudge(8);
    app->preferences().setBigNudge(40);
    double value = 100;
    NumberField field(
        {.value = 100., .range = {-1e9, 1e9}, .onEdit = [&](const NumberEdit& edit) { value = edit(value); }},
        host().container());
    field.show();
    field.textField().setFocus();
    QTest::keyClick(&field.textField(), Qt::Key_Up);
    EXPECT_DOUBLE_EQ(value, 108) << "the small nudge";
    QTest::keyClick(&field.textField(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(value, 148) << "and the big one";
}

TEST_F(KeyFixture, AKeyNoPanelControlTakesGoesToTheCanvas) {
    Editor& editor = tab->editor();
    // A control of the inspector that takes the focus on a click, but no letters.
    QWidget* control = nullptr;
    for (QWidget* each : tab->rightHost().findChildren<QWidget*>())
        if (each->isVisible() && (each->focusPolicy() & Qt::ClickFocus) && !qobject_cast<QLineEdit*>(each)) {
            control = each;
            break;
        }
    ASSERT_NE(control, nullptr);
    control->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(control->hasFocus());
    QTest::keyClick(control, Qt::Key_R);
    EXPECT_EQ(editor.tool(), Tool::rectangle);
    EXPECT_TRUE(tab->canvas().hasFocus()) << "the next keys go to the canvas directly";
}

TEST_F(KeyFixture, CtrlShortcutsRunWhileAFieldHasFocus) {
    Editor& editor = tab->editor();
    field->setFocus();
    const bool shown = editor.showUI();
    QTest::keyClick(field, Qt::Key_Backslash, Qt::ControlModifier);
    EXPECT_NE(editor.showUI(), shown) << "⌘\\ from a field";
    QTest::keyClick(field, Qt::Key_Period, Qt::ControlModifier);
    EXPECT_EQ(editor.showUI(), shown) << "the hidden ⌘. runs as well";
}

TEST_F(KeyFixture, NoPlainKeyRunsUnderADialog) {
    Editor& editor = tab->editor();
    tab->canvas().setFocus();
    QDialog dialog(&host());
    dialog.setModal(true);
    dialog.show();
    activate(dialog);
    const bool before = editor.showRulers();
    QTest::keyClick(&dialog, Qt::Key_R, Qt::ShiftModifier);
    EXPECT_EQ(editor.showRulers(), before);
    EXPECT_TRUE(bar->plainKeysBlocked());
}

TEST_F(KeyFixture, HiddenItemsAndAliasesAnswerTheirKeys) {
    Editor& editor = tab->editor();
    tab->canvas().setFocus();
    const double zoom = editor.viewport().zoom;
    QTest::keyClick(&tab->canvas(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_GT(editor.viewport().zoom, zoom) << "the hidden ⌘= zooms in";
    const bool grid = editor.showPixelGrid();
    QTest::keyClick(&tab->canvas(), Qt::Key_QuoteDbl, Qt::ShiftModifier);
    EXPECT_NE(editor.showPixelGrid(), grid) << "the alias of ⇧' answers ⇧\"";
}

TEST_F(KeyFixture, UndoFollowsTheNewerOfTypingAndEditing) {
    Editor& editor = tab->editor();
    editor.perform("Rename", [](Document& d) { d.name = "Edited"; });
    clock->advance(1);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("ab"));
    ASSERT_EQ(field->text(), QStringLiteral("ab"));

    // The keystrokes are newer than the document's step: Undo goes to the field.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(editor.document().name, "Edited");
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(field->text(), QStringLiteral("ab")) << "Redo follows Undo into the field";

    // A document step after the typing: Undo goes to the document although the field has focus.
    clock->advance(1);
    editor.perform("Rename again", [](Document& d) { d.name = "Later"; });
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.document().name, "Edited");
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
}

TEST_F(MenuFixture, DumpMenusChecksTheTabsAndPrintsEveryMenu) {
    std::ostringstream out;
    EXPECT_EQ(app->dumpMenus(out), 0);
    const std::string text = out.str();
    EXPECT_EQ(text.rfind("tabs: OK\n", 0), 0u) << text.substr(0, 80);
    for (const char* line :
         {"=== Menu bar ===\n", "=== ☰ main menu ===\n", "=== File name menu ===\n", "  File  ›\n",
          "    New design    [⌘N]\n", "  (hidden) Cut  ⌘X\n", "    Preferences  ›\n",
          "      ✓ Snap to pixel grid    [⇧⌘']\n", "\n  Preferences  ›\n", "\n    Nudge amount…\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(MenuFixture, ThePopupMenuHasItsOwnItemsInItsOrder) {
    const std::unique_ptr<QMenu> popup = MenuBar::buildPopupMenu(app->menuHooks());
    std::vector<std::string> titles;
    for (QAction* each : popup->actions())
        if (!isHiddenItem(each))
            titles.push_back(each->isSeparator() ? sep : each->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Actions…", sep, "File", "Edit", "View", "Object", "Text",
                                                "Arrange", "Vector", sep, "Preferences", sep, "Help"}));
    const std::vector<QAction*> barItems = allItems();
    std::vector<QAction*> popupItems;
    everyItem(*popup, popupItems);
    for (QAction* each : popupItems)
        EXPECT_EQ(std::find(barItems.begin(), barItems.end(), each), barItems.end());
}

} // namespace
} // namespace pelto
