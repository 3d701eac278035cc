#include "app/shell/MenuWalker.h"

#include "app/shell/CommandItem.h"

#include <QKeySequence>
#include <QMenu>

#include <map>

namespace pelto::MenuWalker {

namespace {

std::string keyGlyph(Qt::Key key) {
    static const std::map<Qt::Key, std::string> glyphs = {
        {Qt::Key_Return, "↩"},       {Qt::Key_Enter, "↩"},
        {Qt::Key_Backspace, "⌫"},    {Qt::Key_Delete, "⌦"},
        {Qt::Key_Tab, "⇥"},          {Qt::Key_Backtab, "⇥"},
        {Qt::Key_Escape, "Esc"},     {Qt::Key_Space, "Space"},
        {Qt::Key_Up, "↑"},           {Qt::Key_Down, "↓"},
        {Qt::Key_Left, "←"},         {Qt::Key_Right, "→"},
        {Qt::Key_Home, "Home"},      {Qt::Key_End, "End"},
        {Qt::Key_PageUp, "Page Up"}, {Qt::Key_PageDown, "Page Down"},
    };
    if (auto it = glyphs.find(key); it != glyphs.end())
        return it->second;
    return QKeySequence(key).toString(QKeySequence::PortableText).toUpper().toStdString();
}

std::string title(const QAction& item) {
    return item.text().toStdString();
}

bool isAlias(const QAction& item) {
    const auto* command = qobject_cast<const CommandItem*>(&item);
    return command && command->isAlias();
}

} // namespace

void Entry::run() const {
    if (!item || item->associatedObjects().isEmpty())
        return;
    item->trigger();
}

std::string shortcut(const QAction& item) {
    const QKeySequence sequence = item.shortcut();
    if (sequence.isEmpty())
        return {};
    const QKeyCombination combination = sequence[0];
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    std::string out;
    if (mods & Qt::MetaModifier)
        out += "⌃";
    if (mods & Qt::AltModifier)
        out += "⌥";
    if (mods & Qt::ShiftModifier || combination.key() == Qt::Key_Backtab)
        out += "⇧";
    if (mods & Qt::ControlModifier)
        out += "⌘";
    return out + keyGlyph(combination.key());
}

std::string dump(QMenu& menu, int indent) {
    validateMenu(menu);
    const std::string pad(static_cast<std::size_t>(indent) * 2, ' ');
    std::string out;
    for (QAction* item : menu.actions()) {
        if (item->isSeparator()) {
            out += pad + "────\n";
            continue;
        }
        if (isHiddenItem(item) || isAlias(*item)) {
            out += pad + "(hidden) " + title(*item) + "  " + shortcut(*item) + "\n";
            continue;
        }
        out += pad + (item->isChecked() ? "✓ " : "  ") + title(*item);
        if (const std::string keys = shortcut(*item); !keys.empty())
            out += "    [" + keys + "]";
        if (!item->isEnabled())
            out += "    (disabled)";
        if (QMenu* sub = item->menu()) {
            out += "  ›\n" + dump(*sub, indent + 1);
            continue;
        }
        out += "\n";
    }
    return out;
}

std::vector<Entry> entries(QMenu& menu, const std::vector<std::string>& path, bool includeHidden) {
    validateMenu(menu);
    std::vector<Entry> out;
    for (QAction* item : menu.actions()) {
        if (item->isSeparator() || isAlias(*item) || (isHiddenItem(item) && !includeHidden))
            continue;
        if (QMenu* sub = item->menu()) {
            std::vector<std::string> inner = path;
            inner.push_back(title(*item));
            std::vector<Entry> nested = entries(*sub, inner, includeHidden);
            out.insert(out.end(), std::make_move_iterator(nested.begin()),
                       std::make_move_iterator(nested.end()));
            continue;
        }
        std::string joined;
        for (const std::string& part : path)
            joined += (joined.empty() ? "" : " › ") + part;
        out.push_back(Entry{title(*item), std::move(joined), shortcut(*item), item->isEnabled(),
                            item->isChecked(), item});
    }
    return out;
}

} // namespace pelto::MenuWalker
