#include "app/shell/CommandItem.h"

#include "app/windows/EditorWindowController.h"
#include "app/windows/ToastView.h"
#include "base/Error.h"
#include "commands/CommandFrame.h"
#include "commands/ViewCommands.h"
#include "editor/Editor.h"
#include "services/KeySpec.h"

#include <QApplication>
#include <QMenu>

namespace pelto {

namespace {

constexpr const char* aliasProperty = "alias";
constexpr const char* hiddenProperty = "peltoHiddenItem";

std::function<EditorWindowController*()>& frontSource() {
    static std::function<EditorWindowController*()> source;
    return source;
}

QString qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void markHidden(QAction& item) {
    item.setProperty(hiddenProperty, true);
    // A hidden action's shortcut is unbound in Qt; the menu bar binds hidden items' keys itself.
    item.setVisible(false);
}

// The item with the main key of `keySpec`, followed by one hidden twin per alias combination, each
// made by `make` and running the same behaviour.
MenuItems withAliases(std::string_view keySpec, const std::function<CommandItem*()>& make,
                      const std::function<void(CommandItem&)>& dropForTwin) {
    const std::vector<QKeyCombination> keys = KeySpec::shortcuts(keySpec);
    CommandItem* main = make();
    if (!keys.empty())
        main->setShortcut(QKeySequence(keys.front()));
    MenuItems items{main};
    for (std::size_t i = 1; i < keys.size(); ++i) {
        CommandItem* twin = make();
        dropForTwin(*twin);
        twin->setShortcut(QKeySequence(keys[i]));
        twin->setProperty(aliasProperty, QStringLiteral("alias"));
        markHidden(*twin);
        items.push_back(twin);
    }
    return items;
}

// The enabled check of a standard item, kept as a child of the item so the menu can ask it on opening.
class EnabledCheck final : public QObject {
public:
    EnabledCheck(QAction& item, std::function<bool()> check) : QObject(&item), check_(std::move(check)) {
        setObjectName(QStringLiteral("peltoEnabledCheck"));
    }
    [[nodiscard]] bool enabled() const { return check_(); }
    static EnabledCheck* of(const QAction& item) {
        for (QObject* child : item.children())
            if (child->objectName() == QLatin1String("peltoEnabledCheck"))
                return static_cast<EnabledCheck*>(child);
        return nullptr;
    }

private:
    std::function<bool()> check_;
};

} // namespace

CommandItem::CommandItem(const QString& title, Handler h, QObject* parent)
    : QAction(title, parent), handler(std::move(h)) {
    connect(this, &QAction::triggered, this, &CommandItem::fire);
}

CommandItem::~CommandItem() = default;

EditorWindowController* CommandItem::front() {
    const auto& source = frontSource();
    return source ? source() : nullptr;
}

void CommandItem::setFrontSource(std::function<EditorWindowController*()> source) {
    frontSource() = std::move(source);
}

bool CommandItem::isAlias() const {
    return property(aliasProperty).toString() == QLatin1String("alias");
}

bool CommandItem::validate() {
    EditorWindowController* controller = front();
    if (isCheckedFor) {
        setCheckable(true);
        setChecked(isCheckedFor(controller));
    }
    bool enabled = !needsDocument;
    if (controller) {
        if (titleFor)
            setText(QString::fromStdString(titleFor(*controller)));
        enabled = isEnabledFor ? isEnabledFor(*controller) : true;
    }
    setEnabled(enabled);
    return enabled;
}

void CommandItem::fire() {
    // Validated again here: the state shown when the menu last opened may be stale by now, and a
    // shortcut can match an item whose menu never opened.
    if (!validate())
        return;
    EditorWindowController* controller = front();
    if (!needsDocument || controller)
        handler(controller);
}

MenuItems cmd(std::string_view title, std::string_view keySpec, CommandItem::EnabledFor enabled,
              CommandItem::EnabledFor checked, CommandItem::TitleFor titleFor,
              std::function<void(EditorWindowController&)> action) {
    auto handler = [action = std::move(action)](EditorWindowController* controller) {
        if (!controller)
            return;
        // A command that refuses (a damaged vector network, a nest too deep) leaves the document as it
        // was; its sentence goes to the tab's toast instead of out through Qt's event handler.
        try {
            controller->editor().runCommand([&] { action(*controller); });
        } catch (const Error& error) {
            ToastView::show(error.what(), controller->editor());
        }
    };
    CommandItem::CheckedFor checkedFor;
    if (checked)
        checkedFor = [checked = std::move(checked)](EditorWindowController* controller) {
            return controller && checked(*controller);
        };
    const QString text = qstring(title);
    return withAliases(
        keySpec,
        [&] {
            auto* item = new CommandItem(text, handler);
            item->isEnabledFor = enabled;
            item->isCheckedFor = checkedFor;
            item->titleFor = titleFor;
            item->needsDocument = true;
            return item;
        },
        [](CommandItem& twin) {
            twin.isCheckedFor = {};
            twin.titleFor = {};
        });
}

MenuItems appCmd(std::string_view title, std::string_view keySpec, std::function<bool()> checked,
                 std::function<void()> action) {
    auto handler = [action = std::move(action)](EditorWindowController*) { action(); };
    CommandItem::CheckedFor checkedFor;
    if (checked)
        checkedFor = [checked = std::move(checked)](EditorWindowController*) { return checked(); };
    const QString text = qstring(title);
    return withAliases(
        keySpec,
        [&] {
            auto* item = new CommandItem(text, handler);
            item->isCheckedFor = checkedFor;
            item->needsDocument = false;
            return item;
        },
        [](CommandItem& twin) { twin.isCheckedFor = {}; });
}

QAction* standardItem(std::string_view title, std::string_view keySpec, std::function<void()> action,
                      std::function<bool()> enabled) {
    auto* item = new QAction(qstring(title));
    if (const std::vector<QKeyCombination> keys = KeySpec::shortcuts(keySpec); !keys.empty())
        item->setShortcut(QKeySequence(keys.front()));
    if (enabled)
        new EnabledCheck(*item, enabled);
    QObject::connect(item, &QAction::triggered, item,
                     [action = std::move(action), enabled = std::move(enabled)] {
                         if ((!enabled || enabled()) && action)
                             action();
                     });
    return item;
}

QAction* submenu(std::string_view title, const std::vector<MenuGroup>& groups) {
    auto* menu = new QMenu(qstring(title));
    for (const MenuGroup& group : groups) {
        if (group.isSeparator()) {
            menu->addSeparator();
            continue;
        }
        for (QAction* item : group.items()) {
            menu->addAction(item);
            adopt(menu, {item});
        }
    }
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { validateMenu(*menu); });
    return menu->menuAction();
}

MenuItems hidden(MenuItems items) {
    for (QAction* item : items)
        markHidden(*item);
    return items;
}

MenuItems prototypeItems() {
    auto frames = [](EditorWindowController& c) { return !commands::topLevelFrames(c.editor()).empty(); };
    MenuItems present = cmd("Present", "", frames, {}, {}, [](EditorWindowController& c) {
        if (PrototypeHooks::present)
            PrototypeHooks::present(c);
    });
    present.front()->setShortcut(
        QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Return)));
    MenuItems preview = cmd("Preview", "", frames, {}, {}, [](EditorWindowController& c) {
        if (PrototypeHooks::togglePreview)
            PrototypeHooks::togglePreview(c);
    });
    preview.front()->setShortcut(QKeySequence(QKeyCombination(Qt::ShiftModifier, Qt::Key_Space)));
    return {present.front(), preview.front()};
}

void adopt(QWidget* owner, const MenuItems& items) {
    for (QAction* item : items) {
        if (QMenu* menu = item->menu())
            menu->setParent(owner, menu->windowFlags());
        else
            item->setParent(owner);
    }
}

bool isHiddenItem(const QAction* item) {
    return item->property(hiddenProperty).toBool();
}

bool validateItem(QAction& item) {
    if (auto* command = qobject_cast<CommandItem*>(&item))
        return command->validate();
    if (EnabledCheck* check = EnabledCheck::of(item)) {
        const bool enabled = check->enabled();
        item.setEnabled(enabled);
        return enabled;
    }
    return isHiddenItem(&item) || item.isEnabled();
}

void validateMenu(QMenu& menu) {
    for (QAction* item : menu.actions())
        if (!item->isSeparator() && !item->menu())
            (void)validateItem(*item);
}

namespace menus {

namespace {
std::vector<NodeID> freeTopLevel(EditorWindowController& c) {
    const Editor& editor = c.editor();
    const std::vector<NodeID> top = editor.topLevelSelection();
    return commands::structurallyEditable(editor.document(), top);
}
} // namespace

bool sel(EditorWindowController& c) {
    return commands::hasSelection(c.editor());
}
bool multi(EditorWindowController& c) {
    return c.editor().topLevelSelection().size() > 1;
}
bool three(EditorWindowController& c) {
    return c.editor().topLevelSelection().size() > 2;
}
bool free(EditorWindowController& c) {
    return !freeTopLevel(c).empty();
}
bool freeMulti(EditorWindowController& c) {
    return freeTopLevel(c).size() > 1;
}
bool freeThree(EditorWindowController& c) {
    return freeTopLevel(c).size() > 2;
}
bool text(EditorWindowController& c) {
    return commands::hasTextTarget(c.editor());
}

} // namespace menus

} // namespace pelto
