#include "ui/tokens/ThemeSnapshot.h"

#include "commands/ThemeCommands.h"
#include "core/document/styles/Variables.h"
#include "editor/Editor.h"

#include <map>

namespace pelto {

std::string sectionKey(const std::optional<TokenCategory>& category) {
    return category ? std::string(EnumNames<TokenCategory>::names[static_cast<std::size_t>(*category)])
                    : "other";
}

ThemeSnapshot ThemeSnapshot::make(const Editor& editor) {
    const std::optional<VariableCollection> theme = commands::themeCollection(editor);
    if (!theme)
        return {};
    return make(editor.document(), &*theme, commands::themeMode(editor));
}

ThemeSnapshot ThemeSnapshot::make(const Document& doc, const VariableCollection* theme,
                                  const std::optional<std::string>& pageMode) {
    ThemeSnapshot snapshot;
    if (!theme)
        return snapshot;
    const std::string current = pageMode ? *pageMode : theme->defaultMode;
    for (const VariableMode& m : theme->modes)
        snapshot.modes.push_back({m.id, m.name});
    snapshot.count = static_cast<int>(theme->variableIDs.size());
    snapshot.current = current;
    snapshot.defaultMode = theme->defaultMode;

    // Keyed by category index, the missing category last, so walking the map is the section order.
    constexpr std::size_t otherIndex = EnumNames<TokenCategory>::names.size();
    std::map<std::size_t, std::vector<Token>> lists;
    const ModeChoice modes{{theme->id, current}};
    for (const std::string& id : theme->variableIDs) {
        const auto it = doc.variables.find(id);
        if (it == doc.variables.end())
            continue;
        const Variable& variable = it->second;
        const std::optional<TokenCategory> category = tokenCategoryOf(variable);
        const std::optional<VariableValue> resolved = Variables::resolve(doc, id, modes, 0);
        Token token{id, variable.name, category, {}, std::nullopt};
        if (resolved && resolved->colorValue())
            token.color = *resolved->colorValue();
        if (category)
            token.value = display(*category, resolved);
        else if (variable.type == VariableType::boolean)
            token.value = display(TokenCategory::color, resolved);
        lists[category ? static_cast<std::size_t>(*category) : otherIndex].push_back(std::move(token));
    }
    for (auto& [index, tokens] : lists) {
        std::optional<TokenCategory> category;
        if (index != otherIndex)
            category = static_cast<TokenCategory>(index);
        snapshot.sections.push_back({category, std::move(tokens)});
    }
    return snapshot;
}

} // namespace pelto
