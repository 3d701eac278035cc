#include "app/shell/MenuBar.h"

#include "app/canvas/CanvasView.h"
#include "app/shell/MenuIcon.h"
#include "app/shell/MenuWalker.h"
#include "app/shell/TypingObserver.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/TabWindowHost.h"
#include "editor/Editor.h"
#include "interaction/Interaction.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Sym.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

namespace pelto {

namespace {

/// The window that shows or hides with the application commands: the active one, else the first
/// top-level window.
QWidget* commandWindow() {
    if (QWidget* active = QApplication::activeWindow())
        return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        if (window->isVisible() && !qobject_cast<QMenu*>(window))
            return window;
    return nullptr;
}

QAction* aboutItem(const MenuHooksPtr& hooks) {
    return standardItem("About Pelto", "", [hooks] { callHook(hooks->about); });
}

/// The "Preferences" submenu when the application gives one.
MenuItems preferencesItem(const MenuHooksPtr& hooks) {
    QAction* item = hooks->preferencesMenu ? hooks->preferencesMenu() : nullptr;
    return item ? MenuItems{item} : MenuItems{};
}

QAction* applicationMenu(const MenuHooksPtr& hooks) {
    return submenu("Pelto",
                   {
                       aboutItem(hooks),
                       appCmd("Check for Updates…", "", {}, [hooks] { callHook(hooks->checkForUpdates); }),
                       separator,
                       MenuBar::actionsItems(hooks),
                       preferencesItem(hooks),
                       separator,
                       standardItem("Hide Pelto", "⌘H",
                                    [] {
                                        if (QWidget* window = commandWindow())
                                            window->showMinimized();
                                    }),
                       // Other programs' windows are the window manager's, not ours to hide.
                       standardItem("Hide Others", "⌥⌘H", [] {}),
                       standardItem("Show All", "",
                                    [] {
                                        for (QWidget* window : QApplication::topLevelWidgets())
                                            if (window->isMinimized())
                                                window->showNormal();
                                    }),
                       separator,
                       standardItem("Quit Pelto", "⌘Q",
                                    [hooks] {
                                        if (hooks->quit)
                                            hooks->quit();
                                        else
                                            QApplication::closeAllWindows();
                                    }),
                   });
}

QAction* windowMenu(const MenuHooksPtr& hooks) {
    return submenu(
        "Window",
        {
            standardItem("Minimize", "⌘M",
                         [] {
                             if (QWidget* window = commandWindow())
                                 window->showMinimized();
                         }),
            standardItem("Zoom", "",
                         [] {
                             if (QWidget* window = commandWindow())
                                 window->isMaximized() ? window->showNormal() : window->showMaximized();
                         }),
            standardItem("Enter Full Screen", "F11",
                         [] {
                             if (QWidget* window = commandWindow())
                                 window->isFullScreen() ? window->showNormal() : window->showFullScreen();
                         }),
            separator,
            appCmd("Home", "", {}, [hooks] { callHook(hooks->home); }),
            appCmd("Show next tab", "⌘⇥", {}, [hooks] { callHook(hooks->nextTab); }),
            appCmd("Show previous tab", "⇧⌘⇥", {}, [hooks] { callHook(hooks->previousTab); }),
        });
}

void collectShortcutItems(QMenu& menu, std::vector<QAction*>& out) {
    for (QAction* item : menu.actions()) {
        if (QMenu* sub = item->menu())
            collectShortcutItems(*sub, out);
        else if (!item->shortcut().isEmpty())
            out.push_back(item);
    }
}

} // namespace

MenuItems MenuBar::actionsItems(const MenuHooksPtr& hooks) {
    const auto show = [hooks] { callHook(hooks->showSearch); };
    MenuItems items = appCmd("Actions…", "⌘K", {}, show);
    items.front()->setIcon(MenuIcon::make(Sym::search, DS::Icon::lg().size()));
    for (const char* spec : {"⌘,", "⌘/"}) {
        MenuItems twin = hidden(appCmd("Actions…", spec, {}, show));
        items.insert(items.end(), twin.begin(), twin.end());
    }
    return items;
}

QAction* MenuBar::helpMenu(const MenuHooksPtr& hooks) {
    return submenu("Help",
                   {
                       appCmd("Keyboard shortcuts", "⌘?", {}, [hooks] { callHook(hooks->showShortcuts); }),
                       appCmd("Actions…", "", {}, [hooks] { callHook(hooks->showSearch); }),
                       separator,
                       aboutItem(hooks),
                   });
}

std::unique_ptr<QMenu> MenuBar::buildPopupMenu(const MenuHooksPtr& hooks) {
    auto menu = std::make_unique<QMenu>();
    const auto add = [&](const MenuItems& items) {
        for (QAction* item : items)
            menu->addAction(item);
        adopt(menu.get(), items);
    };
    add(actionsItems(hooks));
    menu->addSeparator();
    add(documentMenus(hooks));
    menu->addSeparator();
    if (const MenuItems preferences = preferencesItem(hooks); !preferences.empty()) {
        add(preferences);
        menu->addSeparator();
    }
    add({helpMenu(hooks)});
    QObject::connect(menu.get(), &QMenu::aboutToShow, menu.get(), [m = menu.get()] { validateMenu(*m); });
    return menu;
}

MenuBar::MenuBar(TabWindowHost& host, MenuHooksPtr hooks)
    : QObject(&host), host_(host), hooks_(std::move(hooks)), bar_(new QMenuBar(&host)) {
    // In the window on every desktop: a global menu bar would take the bar out of the window.
    bar_->setNativeMenuBar(false);
    // The menus about the program, its windows and files carry a mark: their keys still run while a
    // floating window or an overlay holds the keyboard (File is marked where it is built).
    MenuItems top{markAboutWindows(applicationMenu(hooks_))};
    const MenuItems documents = documentMenus(hooks_);
    top.insert(top.end(), documents.begin(), documents.end());
    top.push_back(markAboutWindows(windowMenu(hooks_)));
    top.push_back(markAboutWindows(helpMenu(hooks_)));
    for (QAction* item : top)
        bar_->addAction(item);
    adopt(bar_, top);
    if (QLayout* layout = host.layout())
        layout->setMenuBar(bar_);
    for (QAction* item : top)
        if (QMenu* menu = item->menu())
            bindHiddenItems(*menu);
    releaseWindowShortcuts();
    qApp->installEventFilter(this);
}

MenuBar::~MenuBar() {
    if (qApp)
        qApp->removeEventFilter(this);
}

QMenu* MenuBar::menu(const QString& title) const {
    for (QAction* item : bar_->actions())
        if (item->text() == title)
            return item->menu();
    return nullptr;
}

void MenuBar::bindHiddenItems(QMenu& menu) {
    for (QAction* item : menu.actions()) {
        if (QMenu* sub = item->menu()) {
            bindHiddenItems(*sub);
            continue;
        }
        if (!isHiddenItem(item) || item->shortcut().isEmpty())
            continue;
        // Qt unbinds the shortcut of an invisible action; the window carries it instead.
        auto* binding = new QShortcut(item->shortcut(), &host_);
        binding->setContext(Qt::WindowShortcut);
        connect(binding, &QShortcut::activated, item, [item] {
            if (validateItem(*item))
                item->trigger();
        });
        hiddenBindings_.emplace_back(item, binding);
    }
}

void MenuBar::releaseWindowShortcuts() {
    // The window's own shortcut actions predate the menus; where a menu item binds the same keys the
    // item wins, since two bindings of one key would both be refused as ambiguous.
    std::vector<QAction*> items;
    for (QAction* item : bar_->actions())
        if (QMenu* menu = item->menu())
            collectShortcutItems(*menu, items);
    for (QAction* own : host_.actions()) {
        const bool taken = std::any_of(items.begin(), items.end(),
                                       [&](QAction* item) { return item->shortcut() == own->shortcut(); });
        if (taken && !own->shortcut().isEmpty())
            host_.removeAction(own);
    }
}

bool MenuBar::plainKeysBlocked() const {
    QWidget* window = QApplication::activeWindow();
    if (!window || window != &host_ || QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return true;
    auto* tab = dynamic_cast<EditorWindowController*>(host_.active());
    if (!tab)
        return true;
    if (TypingObserver::focusedTextWidget())
        return true;
    return tab->interaction().textEdit().has_value();
}

bool MenuBar::validateBoundTo(QKeyCombination combination) {
    std::vector<QAction*> items;
    for (QAction* item : bar_->actions())
        if (QMenu* menu = item->menu())
            collectShortcutItems(*menu, items);
    const QKeySequence pressed(combination);
    bool overFields = false;
    for (QAction* item : items) {
        if (item->shortcut() != pressed)
            continue;
        const bool enabled = validateItem(*item);
        overFields = overFields || (enabled && item->property(keyOverFieldsProperty).toBool());
        for (auto& [hiddenItem, binding] : hiddenBindings_)
            if (hiddenItem == item)
                binding->setEnabled(enabled);
    }
    return overFields;
}

bool MenuBar::floatsOverHost(const QWidget* window) const {
    return window != nullptr && window != &host_ && window->windowType() == Qt::Tool &&
           window->parentWidget() != nullptr && window->parentWidget()->window() == &host_;
}

bool MenuBar::passesDocumentKeys(const QWidget& widget) const {
    if (&widget == &host_ || &widget == host_.container())
        return true;
    if (auto* tab = dynamic_cast<EditorWindowController*>(host_.active()))
        return tab->passesKeysFrom(widget);
    const QWidget* home = host_.homeView();
    return home != nullptr && (&widget == home || home->isAncestorOf(&widget));
}

bool MenuBar::keyboardOverCanvas() const {
    // A popup takes the keys itself: Qt matches none of the tab window's shortcuts while one is up.
    if (QApplication::activePopupWidget() != nullptr)
        return false;
    QWidget* active = QApplication::activeWindow();
    if (floatsOverHost(active))
        return true;
    // What holds the keyboard decides, not what kind of widget it is: any widget of the window but the
    // canvas, the panels beside it, Home and the window itself floats over them (a popover, a card on
    // the canvas, a field on a frame's label) and keeps its keys.
    const QWidget* focus = QApplication::focusWidget();
    return active == &host_ && focus != nullptr && focus->window() == &host_ && !passesDocumentKeys(*focus);
}

MenuBar::KeyHolder MenuBar::keyHolder() const {
    if (keyboardOverCanvas())
        return KeyHolder::surface;
    // A text field anywhere in the window holds the keys that act on the selected layers, whatever kind
    // of field it is and whichever panel it sits in: Ctrl+D in a rename field duplicates no layer.
    const QWidget* field = TypingObserver::focusedTextWidget();
    if (QApplication::activeWindow() == &host_ && field != nullptr && field->window() == &host_)
        return KeyHolder::field;
    // The text edited on the canvas is a field the canvas draws itself: Ctrl+D with the caret in it
    // duplicates no layer, while Ctrl+B makes its characters bold.
    if (auto* tab = dynamic_cast<EditorWindowController*>(host_.active());
        tab != nullptr && QApplication::activeWindow() == &host_ && tab->interaction().textEdit() &&
        QApplication::focusWidget() == &tab->canvas())
        return KeyHolder::text;
    return KeyHolder::document;
}

bool MenuBar::runsOver(QKeyCombination combination, KeyHolder holder) const {
    const QKeySequence pressed(combination);
    const auto marked = [holder](const QAction& item, const char* always) {
        const bool typing = holder == KeyHolder::field || holder == KeyHolder::text;
        return item.property(always).toBool() || (typing && item.property(keyFromFieldsProperty).toBool()) ||
               (holder == KeyHolder::text && item.property(keyInTextProperty).toBool());
    };
    std::vector<QAction*> items;
    for (QAction* item : bar_->actions()) {
        QMenu* menu = item->menu();
        if (menu == nullptr)
            continue;
        std::vector<QAction*> bound;
        collectShortcutItems(*menu, bound);
        const bool wholeMenu = marked(*item, aboutWindowsProperty);
        for (QAction* one : bound)
            if (wholeMenu || marked(*one, keyOverFieldsProperty))
                items.push_back(one);
    }
    const QList<QAction*> own = host_.actions();
    items.insert(items.end(), own.begin(), own.end());
    return std::any_of(items.begin(), items.end(),
                       [&](const QAction* item) { return item->shortcut() == pressed; });
}

bool MenuBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // A key the surface holding the keyboard left alone climbs to its parents; it stops before it
        // reaches the canvas or the window under that surface, which would act on it.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && widget->window() == &host_ && widget != QApplication::focusWidget() &&
            keyboardOverCanvas() && passesDocumentKeys(*widget)) {
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
    if (event->type() != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool withCtrl = key->modifiers().testFlag(Qt::ControlModifier);
    if (const KeyHolder holder = keyHolder();
        holder != KeyHolder::document && !runsOver(key->keyCombination(), holder)) {
        // Qt lets the window shortcuts of the tab window run from a tool window over it, from an
        // overlay in it or from any field of it, so Backspace in the variables window or in a colour
        // picker would delete the canvas's selection, and Ctrl+D typed while renaming a layer would
        // duplicate it. The key is that window's, overlay's or field's own.
        event->accept();
        return true;
    }
    if (!withCtrl && QApplication::activeWindow() == &host_ && plainKeysBlocked()) {
        // The key is the focused widget's to type or handle; no menu command runs.
        event->accept();
        return true;
    }
    // An enabled command that decides itself where its key goes (Undo, Redo) takes it before the
    // focused field can claim it; the event stays unaccepted so the menu binding runs.
    if (validateBoundTo(key->keyCombination()))
        return true;
    return QObject::eventFilter(watched, event);
}

std::string MenuBar::dumpText() const {
    std::string out;
    for (QAction* item : bar_->actions()) {
        QMenu* menu = item->menu();
        if (!menu)
            continue;
        validateMenu(*menu);
        out += "  " + item->text().toStdString() + "  ›\n" + MenuWalker::dump(*menu, 1);
    }
    return out;
}

} // namespace pelto
