// The application's window as a whole: the file name menu under the tab in front, the update button
// of the strip following the updater, one owner for every key, and Escape between the canvas and the
// Edit menu.

#include "../windows/WindowTestSupport.h"
#include "ShellTestSupport.h"
#include "app/canvas/CanvasView.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/MenuBar.h"
#include "app/shell/Updater.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/TabStripView.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowAlert.h"
#include "app/windows/WindowShell.h"
#include "commands/Clipboard.h"
#include "editor/Editor.h"
#include "interaction/Interaction.h"
#include "services/SettingsStore.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/MenuView.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

namespace pelto::shellwindowtest {

namespace fs = std::filesystem;

const std::string separatorRow = "—";

struct ShellWindow : shelltest::ShellApp {
    std::vector<std::string> alerts;

    ShellWindow() {
        WindowAlert::answerForChecks = [this](const WindowAlert& alert) {
            alerts.push_back(alert.message);
            return WindowAlert::firstButton;
        };
        start();
    }

    TabStripView& strip() const { return host().strip(); }

    /// Paints the strip once, so its parts have their places.
    void layOutStrip() const {
        QImage image(strip().size(), QImage::Format_ARGB32_Premultiplied);
        strip().render(&image);
    }

    static void settle() {
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }
};

std::vector<std::string> visibleTitles(const QMenu& menu) {
    std::vector<std::string> titles;
    for (QAction* each : menu.actions())
        if (each->isVisible())
            titles.push_back(each->isSeparator() ? separatorRow : each->text().toStdString());
    return titles;
}

TEST_F(ShellWindow, TheLeftPanelsNameButtonOpensTheMainMenuUnderIt) {
    EditorWindowController& tab = app->shell().newDocument();
    host().move(0, 0);
    settle();
    auto* button = tab.rootWidget()->findChild<QWidget*>(QStringLiteral("PeltoMainMenuButton"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    MenuPanel::Session* menus = app->mainMenuSession();
    ASSERT_NE(menus, nullptr);
    EXPECT_EQ(menus->levelCount(), 1);
    menus->closeAll();
}

TEST_F(ShellWindow, AClickOnTheNameOfTheTabInFrontOpensItsFileNameMenuUnderTheTab) {
    EditorWindowController& tab = app->shell().newDocument();
    // On the screen's left edge, so the menu is where it was asked to be, not pushed onto the screen.
    host().move(0, 0);
    strip().setFileMenuDelay(0);
    layOutStrip();
    const QRectF title = strip().lastGeometry().tabs.at(0).rect;
    QTest::mouseClick(&strip(), Qt::LeftButton, {}, title.center().toPoint() - QPoint(20, 0));
    settle();
    // The program's drawn menu, not a stock one.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    MenuPanel::Session* menus = app->mainMenuSession();
    ASSERT_NE(menus, nullptr);
    ASSERT_EQ(menus->levelCount(), 1);
    QMenu* menu = menus->level(0)->view().menu();
    ASSERT_NE(menu, nullptr);
    const std::vector<std::string> rows = visibleTitles(*menu);
    const QPoint at = menus->level(0)->pos();
    bool renameEnabled = false;
    for (QAction* each : menu->actions())
        if (each->text() == QStringLiteral("Rename"))
            renameEnabled = each->isEnabled();
    EXPECT_EQ(rows,
              (std::vector<std::string>{"Show version history", "Export…", separatorRow, "Add to sidebar",
                                        separatorRow, "File color profile", separatorRow, "Duplicate",
                                        "Rename", "Go to folder", "Move file…", "Move to trash"}));
    EXPECT_TRUE(renameEnabled) << "the menu acts on the document in front";
    EXPECT_EQ(
        at, strip().mapToGlobal(QPoint(static_cast<int>(title.left()), static_cast<int>(title.bottom()) + 4)))
        << "4 points under the tab's bottom-left corner";
    EXPECT_EQ(host().active(), &tab);
    menus->closeAll();
}

TEST_F(ShellWindow, TheMenuDumpPrintsTheFileNameMenu) {
    std::ostringstream out;
    EXPECT_EQ(app->dumpMenus(out), 0);
    const std::string text = out.str();
    const std::size_t section = text.find("=== File name menu ===\n");
    ASSERT_NE(section, std::string::npos);
    const std::string menu = text.substr(section);
    for (const char* row : {"Show version history", "Export…", "Starred", "sRGB", "Display P3", "Duplicate",
                            "Rename", "Go to folder", "Move file…", "Move to trash"})
        EXPECT_NE(menu.find(row), std::string::npos) << row << " in\n" << menu;
}

TEST_F(ShellWindow, TheStripShowsTheUpdatersBadgeAndAClickOnItIsTheBadgesClick) {
    app->start();
    Updater* updater = app->updater();
    ASSERT_NE(updater, nullptr);
    EXPECT_FALSE(strip().updateButton()) << "nothing to say, no button";
    using Kind = Updater::Badge::Kind;
    struct Case {
        Kind kind;
        const char* text;
        bool prominent;
    };
    const Case cases[] = {
        {Kind::available, "Update", true},
        {Kind::ready, "Restart to Update", true},
        {Kind::updated, "What's New", false},
        {Kind::downloading, "Updating…", false},
    };
    for (const Case& c : cases) {
        updater->setBadge({c.kind, "2.0"});
        const std::optional<TabStripView::UpdateButton>& button = strip().updateButton();
        ASSERT_TRUE(button) << c.text;
        EXPECT_EQ(button->text.toStdString(), c.text);
        EXPECT_EQ(button->prominent, c.prominent) << c.text;
        EXPECT_EQ(button->toolTip.toStdString(), updater->badgeHelp()) << c.text;
    }

    // "What's New": the click clears the badge and tells what came with the update.
    updater->setBadge({Kind::updated, "2.0"});
    layOutStrip();
    const QRectF button = strip().lastGeometry().update;
    ASSERT_FALSE(button.isEmpty());
    alerts.clear();
    QTest::mouseClick(&strip(), Qt::LeftButton, {}, button.center().toPoint());
    EXPECT_EQ(updater->badge().kind, Kind::none);
    EXPECT_FALSE(strip().updateButton()) << "the cleared badge takes the button away";
    EXPECT_EQ(alerts, std::vector<std::string>{"Pelto Was Updated to 2.0"});
}

/// The key sequences of every binding that can fire in `window`: enabled, shown actions added to a
/// widget of the window (menu items included) and enabled window shortcuts.
std::multimap<QString, QString> liveBindings(QWidget& window) {
    std::multimap<QString, QString> out;
    for (QAction* action : window.findChildren<QAction*>()) {
        if (!action->isEnabled() || !action->isVisible() || action->associatedObjects().isEmpty())
            continue;
        for (const QKeySequence& keys : action->shortcuts())
            out.emplace(keys.toString(), action->text().isEmpty() ? action->objectName() : action->text());
    }
    for (QShortcut* shortcut : window.findChildren<QShortcut*>()) {
        if (!shortcut->isEnabled())
            continue;
        for (const QKeySequence& keys : shortcut->keys())
            out.emplace(keys.toString(), QStringLiteral("shortcut of ") + shortcut->parent()->objectName());
    }
    return out;
}

TEST_F(ShellWindow, EveryKeyOfTheWindowHasOneOwner) {
    EditorWindowController& tab = app->shell().newDocument();
    tab.canvas().setFocus();
    // Menu items learn their enabled state when shown; validate them all as a key press would.
    for (QMenu* menu : host().findChildren<QMenu*>())
        Q_EMIT menu->aboutToShow();
    const std::multimap<QString, QString> bindings = liveBindings(host());
    ASSERT_FALSE(bindings.empty());
    for (auto it = bindings.begin(); it != bindings.end();) {
        const auto [first, last] = bindings.equal_range(it->first);
        if (std::distance(first, last) > 1) {
            std::string owners;
            for (auto each = first; each != last; ++each)
                owners += " «" + each->second.toStdString() + "»";
            ADD_FAILURE() << it->first.toStdString() << " is bound by" << owners;
        }
        it = last;
    }
    EXPECT_EQ(bindings.count(QStringLiteral("Ctrl+Shift+S")), 1u) << "Save local copy owns Ctrl+Shift+S";
}

QAction* editItem(AppDelegate& app, const char* title) {
    for (QAction* each : app.menuBar()->menu(QStringLiteral("Edit"))->actions())
        if (each->text() == QString::fromUtf8(title) && each->isVisible())
            return each;
    return nullptr;
}

TEST_F(ShellWindow, EscapeEndsWhatTheCanvasHasUnderWayElseSelectsNone) {
    EditorWindowController& tab = app->shell().newDocument();
    Editor& editor = tab.editor();
    const NodeID page = editor.document().pages().front();
    NodeID frame{};
    editor.perform("Add", [&](Document& d) { frame = d.create(NodeKind::frame, "F", page); });
    editor.select(frame);
    tab.canvas().setFocus();
    QAction* selectNone = editItem(*app, "Select none");
    ASSERT_NE(selectNone, nullptr);
    int selectedNone = 0;
    QObject::connect(selectNone, &QAction::triggered, [&] { ++selectedNone; });

    // Following a peer: Escape stops following and leaves the selection alone.
    editor.presence().setFollowing(7);
    QTest::keyClick(&tab.canvas(), Qt::Key_Escape);
    EXPECT_FALSE(editor.presence().following());
    EXPECT_EQ(editor.selection(), std::vector<NodeID>{frame}) << "the canvas took the key, not Select none";
    EXPECT_EQ(selectedNone, 0);

    // Nothing of the canvas's own under way: Escape is the Edit menu's "Select none".
    QTest::keyClick(&tab.canvas(), Qt::Key_Escape);
    EXPECT_EQ(selectedNone, 1);
    EXPECT_TRUE(editor.selection().empty());
}

TEST_F(ShellWindow, PasteOverSelectionDuringATextEditPastesIntoTheText) {
    EditorWindowController& tab = app->shell().newDocument();
    Editor& editor = tab.editor();
    const NodeID page = editor.document().pages().front();
    NodeID text{};
    editor.perform("Add", [&](Document& d) {
        text = d.create(NodeKind::text, "T", page, std::nullopt, [](Node& n) {
            TextData data = n.text ? **n.text : TextData();
            data.characters = u"Old";
            n.text = Cow<TextData>(data);
        });
    });
    tab.interaction().beginTextEditing(text, std::nullopt, true, false);
    QGuiApplication::clipboard()->setText(QStringLiteral("New"));
    QAction* item = editItem(*app, "Paste over selection");
    ASSERT_NE(item, nullptr);
    item->trigger();
    tab.interaction().endTextEditing(true);
    EXPECT_EQ((*editor.document().find(text)->text)->characters, u"New") << "the selected text was replaced";
}

} // namespace pelto::shellwindowtest

namespace pelto::shellwindowtest {

// Ctrl+X, C, V and A are the Edit menu's hidden standard items: with no text field focused they go to
// the canvas, which reads what other programs put on the clipboard and answers for an edited text.
TEST_F(ShellWindow, TheEditKeysReachTheCanvasWithWhatOtherProgramsCopied) {
    EditorWindowController& tab = app->shell().newDocument();
    Editor& editor = tab.editor();
    tab.canvas().setFocus();
    QClipboard* board = QGuiApplication::clipboard();
    int triggered = 0;
    for (const char* title : {"Cut", "Copy", "Paste"})
        for (QAction* each : app->menuBar()->menu(QStringLiteral("Edit"))->actions())
            if (each->text() == QString::fromUtf8(title))
                QObject::connect(each, &QAction::triggered, [&] { ++triggered; });
    const auto pressPaste = [&] {
        QTest::keyClick(&tab.canvas(), Qt::Key_V, Qt::ControlModifier);
        settle();
    };

    QImage pixels(8, 6, QImage::Format_ARGB32);
    pixels.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    pixels.save(&buffer, "PNG");

    struct Case {
        const char* name;
        QString type;
        QByteArray bytes;
        NodeKind expected; ///< kind of the one new top-level layer
    };
    const Case cases[] = {
        {"an image/png", QStringLiteral("image/png"), png, NodeKind::rectangle},
        {"an image/svg+xml", QStringLiteral("image/svg+xml"),
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><rect width="20" height="10" fill="#0a0"/></svg>)",
         NodeKind::frame},
        {"plain text", QStringLiteral("text/plain"), "Hello from elsewhere", NodeKind::text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* data = new QMimeData;
        data->setData(c.type, c.bytes);
        board->setMimeData(data);
        editor.select(std::optional<NodeID>{});
        const auto before = editor.document().nodeCount();
        const int triggeredBefore = triggered;
        pressPaste();
        EXPECT_EQ(triggered, triggeredBefore + 1) << "the menu's Paste took the key";
        EXPECT_GT(editor.document().nodeCount(), before);
        ASSERT_EQ(editor.selection().size(), 1u) << "the pasted layer is selected";
        EXPECT_EQ(editor.document().find(editor.selection().front())->kind, c.expected);
    }
    const NodeID text = editor.selection().front();
    EXPECT_EQ((*editor.document().find(text)->text)->characters, u"Hello from elsewhere");

    // Copying a text layer offers other programs its text beside the layers.
    editor.select(text);
    QTest::keyClick(&tab.canvas(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_NE(board->mimeData(), nullptr);
    EXPECT_EQ(board->text(), QStringLiteral("Hello from elsewhere"));
    EXPECT_TRUE(board->mimeData()->hasFormat(QString::fromUtf8(
        commands::clipboardMimeType.data(), qsizetype(commands::clipboardMimeType.size()))));

    // While the text is edited the keys act on its characters.
    tab.interaction().beginTextEditing(text, std::nullopt, false, false);
    ASSERT_TRUE(tab.interaction().textEdit());
    QTest::keyClick(&tab.canvas(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&tab.canvas(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(board->text(), QStringLiteral("Hello from elsewhere"));
    EXPECT_TRUE((*editor.document().find(text)->text)->characters.empty());
    board->setText(QStringLiteral("Typed back"));
    pressPaste();
    tab.interaction().endTextEditing(true);
    EXPECT_EQ((*editor.document().find(text)->text)->characters, u"Typed back");
}

} // namespace pelto::shellwindowtest
