#include "services/KeySpec.h"

#include "base/Utf8Text.h"

#include <QList>
#include <QString>

#include <map>

namespace pelto {

namespace {

using KeySpec::Modifier;
using KeySpec::Modifiers;

constexpr std::pair<std::string_view, Modifier> modifierSymbols[] = {{"\u2303", Modifier::control},
                                                                     {"\u2325", Modifier::option},
                                                                     {"\u21E7", Modifier::shift},
                                                                     {"\u2318", Modifier::command}};

constexpr std::string_view deleteSymbol = "\u232B";
constexpr std::string_view tabSymbol = "\u21E5";

std::string utf8(char32_t code) {
    return QString::fromUcs4(&code, 1).toStdString();
}

// Splits the leading modifier run from the key name.
std::pair<Modifiers, std::string_view> modifierRun(std::string_view spec) {
    Modifiers mods;
    for (bool found = true; found;) {
        found = false;
        for (const auto& [symbol, flag] : modifierSymbols) {
            if (spec.substr(0, symbol.size()) == symbol) {
                mods.add(flag);
                spec.remove_prefix(symbol.size());
                found = true;
            }
        }
    }
    return {mods, spec};
}

Qt::KeyboardModifiers qtModifiers(Modifiers mods) {
    Qt::KeyboardModifiers out;
    if (mods.has(Modifier::command))
        out |= Qt::ControlModifier;
    if (mods.has(Modifier::option))
        out |= Qt::AltModifier;
    if (mods.has(Modifier::control))
        out |= Qt::MetaModifier;
    if (mods.has(Modifier::shift))
        out |= Qt::ShiftModifier;
    return out;
}

// Qt's key for one character: its upper-case code point (Qt numbers printable keys that way).
Qt::Key qtKeyOf(const QString& character) {
    return static_cast<Qt::Key>(character.toUpper().toUcs4().value(0));
}

} // namespace

std::optional<char> KeySpec::shifted(char key) {
    static const std::map<char, char> table = {
        {'1', '!'}, {'2', '@'}, {'3', '#'}, {'4', '$'},  {'5', '%'}, {'6', '^'},  {'7', '&'},
        {'8', '*'}, {'9', '('}, {'0', ')'}, {'\'', '"'}, {'/', '?'}, {'\\', '|'}, {',', '<'},
        {'.', '>'}, {'=', '+'}, {'-', '_'}, {';', ':'},  {'[', '{'}, {']', '}'},  {'`', '~'}};
    auto it = table.find(key);
    return it == table.end() ? std::nullopt : std::optional<char>(it->second);
}

KeySpec::Parsed KeySpec::parse(std::string_view spec) {
    if (spec.empty() || !utf8CodePoints(spec))
        return {}; // a damaged spec binds nothing rather than a key no text can hold
    auto [mods, name] = modifierRun(spec);
    const bool shift = mods.has(Modifier::shift);
    if (name == deleteSymbol) {
        if (shift && !mods.has(Modifier::command))
            return {"\b", mods, {}};
        mods.remove(Modifier::shift);
        return {"\x7f", mods, {}};
    }
    static const std::map<std::string_view, char32_t> named = {{"Esc", 0x1B},    {"Home", 0xF729},
                                                               {"End", 0xF72B},  {"PgUp", 0xF72C},
                                                               {"PgDn", 0xF72D}, {"F11", 0xF70E}};
    if (auto it = named.find(name); it != named.end())
        return {utf8(it->second), mods, {}};
    if (name == tabSymbol) {
        if (!shift)
            return {"\t", mods, {}};
        mods.remove(Modifier::shift);
        return {"\x19", mods, {}};
    }
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    const QList<uint> codes = text.toUcs4();
    if (codes.size() == 1) {
        if (text.at(0).isLetter() || QChar::isLetter(codes[0])) {
            if (shift) {
                mods.remove(Modifier::shift);
                return {text.toUpper().toStdString(), mods, {}};
            }
            return {text.toLower().toStdString(), mods, {}};
        }
        Parsed out{std::string(name), mods, {}};
        if (shift && name.size() == 1)
            if (std::optional<char> other = shifted(name[0])) {
                Modifiers aliasMods = mods;
                aliasMods.remove(Modifier::shift);
                out.aliases.push_back({std::string(1, *other), aliasMods});
            }
        return out;
    }
    return {text.toLower().toStdString(), mods, {}};
}

std::vector<QKeyCombination> KeySpec::shortcuts(std::string_view spec) {
    if (!utf8CodePoints(spec))
        return {};
    const auto [mods, name] = modifierRun(spec);
    const Qt::KeyboardModifiers modifiers = qtModifiers(mods);
    const bool shift = mods.has(Modifier::shift);
    static const std::map<std::string_view, Qt::Key> named = {{deleteSymbol, Qt::Key_Backspace},
                                                              {"Esc", Qt::Key_Escape},
                                                              {"Home", Qt::Key_Home},
                                                              {"End", Qt::Key_End},
                                                              {"PgUp", Qt::Key_PageUp},
                                                              {"PgDn", Qt::Key_PageDown},
                                                              {"Return", Qt::Key_Return},
                                                              {"Space", Qt::Key_Space},
                                                              {"F11", Qt::Key_F11},
                                                              {tabSymbol, Qt::Key_Tab}};
    if (name.empty())
        return {};
    if (auto it = named.find(name); it != named.end()) {
        // Qt reports Shift+Tab as Backtab with Shift held.
        const Qt::Key key = it->second == Qt::Key_Tab && shift ? Qt::Key_Backtab : it->second;
        return {QKeyCombination(modifiers, key)};
    }
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (text.toUcs4().size() != 1)
        return {};
    std::vector<QKeyCombination> out{QKeyCombination(modifiers, qtKeyOf(text))};
    // With Shift held, keyboards report the shifted character (Shift+7 arrives as Shift+&): bind it too.
    if (shift && name.size() == 1)
        if (std::optional<char> other = shifted(name[0]))
            out.emplace_back(modifiers, qtKeyOf(QString(QChar(*other))));
    return out;
}

std::vector<std::pair<std::string, std::string>>
KeySpec::clashes(const std::vector<std::pair<std::string, std::string>>& commandSpecs) {
    std::map<int, std::string> owner;
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [command, spec] : commandSpecs) {
        for (QKeyCombination combination : shortcuts(spec)) {
            auto [it, inserted] = owner.emplace(combination.toCombined(), command);
            if (!inserted && it->second != command)
                out.emplace_back(it->second, command);
        }
    }
    return out;
}

} // namespace pelto
