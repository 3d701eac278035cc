#include "commands/ThemeCommands.h"

#include "commands/VariableCommands.h"
#include "core/document/styles/Bindings.h"
#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "core/model/StarterTheme.h"
#include "core/model/TokenCategory.h"
#include "core/model/UnicodeText.h"
#include "core/model/Variable.h"
#include "core/model/VariableCollection.h"
#include "editor/Editor.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <set>

namespace pelto::commands {

namespace {

/// The theme's id, made with its first mode named "Default" when the document has no collection.
std::string ensureTheme(Document& d) {
    if (!d.collections.empty())
        return d.collections[0].id;
    const std::string id = addCollection(d, "Theme");
    updateCollection(d, id, [](VariableCollection& c) {
        if (!c.modes.empty())
            c.modes.front().name = "Default";
    });
    return id;
}

std::set<std::string> variableNames(const Document& d) {
    std::set<std::string> names;
    for (const auto& [id, variable] : d.variables)
        names.insert(variable.name);
    return names;
}

/// `wanted`, else `wanted` followed by "-2", "-3" ..., whichever no variable of the document has.
std::string uniqueTokenName(const Document& d, const std::string& wanted) {
    const std::set<std::string> names = variableNames(d);
    if (!names.contains(wanted))
        return wanted;
    for (std::size_t n = 2;; ++n)
        if (std::string candidate = wanted + "-" + std::to_string(n); !names.contains(candidate))
            return candidate;
}

/// `wanted`, else `wanted` followed by " 2", " 3" ..., whichever no mode of the collection has.
std::string uniqueModeName(const VariableCollection* collection, const std::string& wanted) {
    std::set<std::string> names;
    if (collection)
        for (const VariableMode& mode : collection->modes)
            names.insert(mode.name);
    if (!names.contains(wanted))
        return wanted;
    for (std::size_t n = 2;; ++n)
        if (std::string candidate = wanted + " " + std::to_string(n); !names.contains(candidate))
            return candidate;
}

/// Adds a token of the category to the theme and gives it the category's marks.
std::optional<std::string> addToken(Document& d, const std::string& theme, TokenCategory category,
                                    std::string name, VariableValue value) {
    const std::optional<std::string> id =
        addVariable(d, std::move(name), theme, type(category), std::move(value));
    if (!id)
        return std::nullopt;
    Variable& variable = d.variables.write().at(*id);
    variable.category = category;
    const std::span<const VariableScope> wanted = scopes(category);
    variable.scopes.assign(wanted.begin(), wanted.end());
    return id;
}

std::string trimmedName(const std::string& name) {
    return std::string(unicode::trim(name, unicode::TrimSet::spaces));
}

const VariableCollection* theme(const Document& d) {
    return d.collections.empty() ? nullptr : &d.collections[0];
}

constexpr std::array<int, 11> scaleSteps{50, 100, 200, 300, 400, 500, 600, 700, 800, 900, 950};

std::optional<std::string> addMode(Editor& editor, const std::string& proposed, bool dark) {
    const Document& doc = editor.document();
    const std::string name = uniqueModeName(theme(doc), proposed);
    const std::optional<std::string> shown = themeMode(editor);
    const NodeID page = editor.currentPage();
    std::optional<std::string> made;
    editVariables(editor, dark ? "Add dark mode" : "Add mode", [&](Document& d) {
        const std::string themeID = ensureTheme(d);
        if (dark)
            updateCollection(d, themeID, [](VariableCollection& c) {
                if (c.modes.size() != 1)
                    return;
                const std::string lower = unicode::lowercased(c.modes.front().name);
                if (lower == "default" || lower == "mode 1")
                    c.modes.front().name = "Light";
            });
        made = pelto::addMode(d, themeID, name);
        if (!made)
            return;
        const VariableCollection& collection = *pelto::collection(d, themeID);
        const std::string source = shown.value_or(collection.defaultMode);
        // The new mode repeats the source mode's values as they are, aliases included: a copy of an
        // acyclic set of aliases is acyclic.
        const std::vector<std::string> ids = collection.variableIDs;
        for (const std::string& id : ids) {
            const auto it = d.variables.find(id);
            if (it == d.variables.end())
                continue;
            const auto value = it->second.valuesByMode.find(source);
            if (value != it->second.valuesByMode.end()) {
                VariableValue copy = value->second;
                d.variables.write().at(id).valuesByMode[*made] = std::move(copy);
            }
        }
        if (dark)
            mirrorScales(d, themeID, source, *made);
        d.mutate(page, [&](Node& n) { n.explicitModes.write()[themeID] = *made; });
    });
    return made;
}

} // namespace

std::optional<VariableCollection> themeCollection(const Editor& editor) {
    const VariableCollection* collection = theme(editor.document());
    return collection ? std::optional<VariableCollection>(*collection) : std::nullopt;
}

std::optional<std::string> createToken(Editor& editor, TokenCategory category,
                                       const std::optional<std::string>& group) {
    std::optional<std::string> made;
    editVariables(editor, "Create token", [&](Document& d) {
        const std::string themeID = ensureTheme(d);
        const std::string base = std::string(prefix(category)) + "-new";
        const std::string name = uniqueTokenName(d, group ? *group + "/" + base : base);
        made = addToken(d, themeID, category, name, defaultValue(category));
    });
    return made;
}

void applyStarterTheme(Editor& editor) {
    editVariables(editor, "Use starter theme", [&](Document& d) {
        const std::string themeID = ensureTheme(d);
        const std::set<std::string> existing = variableNames(d);
        for (const StarterTheme::Token& token : StarterTheme::tokens())
            if (!existing.contains(token.name))
                (void)addToken(d, themeID, token.category, token.name, token.value);
    });
}

void setTokenValue(Editor& editor, const std::string& tokenID, const std::string& modeID,
                   const VariableValue& value, bool final) {
    // Not a quiet edit: while shared, each live value reaches the peers as a preview.
    editor.edit([&](Document& d) {
        if (setVariableValue(d, tokenID, modeID, value))
            applyAllBindings(d);
    });
    if (final)
        (void)editor.commit("Edit token", false);
}

void renameToken(Editor& editor, const std::string& tokenID, const std::string& name) {
    const std::string trimmed = trimmedName(name);
    if (trimmed.empty())
        return;
    const Document& doc = editor.document();
    const auto it = doc.variables.find(tokenID);
    if (it == doc.variables.end() || it->second.name == trimmed)
        return;
    editVariables(editor, "Rename token",
                  [&](Document& d) { d.variables.write().at(tokenID).name = trimmed; });
}

std::optional<std::string> duplicateToken(Editor& editor, const std::string& tokenID) {
    if (!editor.document().variables.contains(tokenID))
        return std::nullopt;
    std::optional<std::string> made;
    editVariables(editor, "Duplicate token", [&](Document& d) {
        Variable copy = d.variables.find(tokenID)->second;
        copy.id = makeUID("V");
        copy.name = uniqueTokenName(d, copy.name + "-copy");
        const std::string collectionID = copy.collection;
        const std::string id = copy.id;
        d.variables.insert_or_assign(id, std::move(copy));
        updateCollection(d, collectionID, [&](VariableCollection& c) {
            const auto at = std::find(c.variableIDs.begin(), c.variableIDs.end(), tokenID);
            c.variableIDs.insert(at == c.variableIDs.end() ? at : at + 1, id);
        });
        made = id;
    });
    return made;
}

void deleteTokens(Editor& editor, const std::vector<std::string>& tokenIDs) {
    if (tokenIDs.empty())
        return;
    editVariables(editor, tokenIDs.size() == 1 ? "Delete token" : "Delete tokens", [&](Document& d) {
        for (const std::string& id : tokenIDs)
            removeVariable(d, id);
    });
}

std::optional<std::string> themeMode(const Editor& editor) {
    const Document& doc = editor.document();
    const VariableCollection* collection = theme(doc);
    if (!collection)
        return std::nullopt;
    if (const Node* page = doc.find(editor.currentPage())) {
        const auto pin = page->explicitModes->find(collection->id);
        if (pin != page->explicitModes->end() &&
            std::any_of(collection->modes.begin(), collection->modes.end(),
                        [&](const VariableMode& m) { return m.id == pin->second; }))
            return pin->second;
    }
    return collection->defaultMode;
}

void setThemeMode(Editor& editor, const std::string& modeID) {
    const VariableCollection* collection = theme(editor.document());
    if (!collection || themeMode(editor) == modeID)
        return;
    const std::string themeID = collection->id;
    const bool isDefault = modeID == collection->defaultMode;
    const NodeID page = editor.currentPage();
    editVariables(editor, "Switch theme mode", [&](Document& d) {
        d.mutate(page, [&](Node& n) {
            if (isDefault)
                n.explicitModes.write().erase(themeID);
            else
                n.explicitModes.write()[themeID] = modeID;
        });
    });
}

std::optional<std::string> addThemeMode(Editor& editor, const std::string& name) {
    return addMode(editor, name, false);
}

std::optional<std::string> addDarkMode(Editor& editor) {
    return addMode(editor, "Dark", true);
}

void renameThemeMode(Editor& editor, const std::string& modeID, const std::string& name) {
    const std::string trimmed = trimmedName(name);
    const VariableCollection* collection = theme(editor.document());
    if (!collection || trimmed.empty())
        return;
    const std::string themeID = collection->id;
    editVariables(editor, "Rename mode", [&](Document& d) {
        updateCollection(d, themeID, [&](VariableCollection& c) {
            for (VariableMode& mode : c.modes)
                if (mode.id == modeID)
                    mode.name = trimmed;
        });
    });
}

void deleteThemeMode(Editor& editor, const std::string& modeID) {
    const VariableCollection* collection = theme(editor.document());
    if (!collection || collection->modes.size() < 2)
        return;
    const std::string themeID = collection->id;
    editVariables(editor, "Delete mode", [&](Document& d) {
        removeMode(d, modeID, themeID);
        for (const NodeID id : d.allNodeIDs()) {
            const Node* n = d.find(id);
            const auto pin = n->explicitModes->find(themeID);
            if (pin != n->explicitModes->end() && pin->second == modeID)
                d.mutate(id, [&](Node& m) { m.explicitModes.write().erase(themeID); });
        }
    });
}

void mirrorScales(Document& doc, const std::string& collectionID, const std::string& from,
                  const std::string& to) {
    const VariableCollection* collection = pelto::collection(doc, collectionID);
    if (!collection)
        return;
    const std::vector<std::string> ids = collection->variableIDs;
    std::map<std::string, std::string> byName;
    for (const std::string& id : ids)
        if (const auto it = doc.variables.find(id); it != doc.variables.end())
            byName[it->second.name] = id;
    // Every value is read before any is written, so each pair swaps whatever the list order.
    std::vector<std::pair<std::string, VariableValue>> mirrored;
    for (const std::string& id : ids) {
        const auto it = doc.variables.find(id);
        if (it == doc.variables.end() || it->second.type != VariableType::color)
            continue;
        const std::string& name = it->second.name;
        const std::size_t hyphen = name.rfind('-');
        if (hyphen == std::string::npos || hyphen + 1 == name.size())
            continue;
        const std::string_view digits = std::string_view(name).substr(hyphen + 1);
        int step = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), step);
        if (error != std::errc{} || end != digits.data() + digits.size())
            continue;
        const auto index = std::find(scaleSteps.begin(), scaleSteps.end(), step);
        if (index == scaleSteps.end())
            continue;
        const int partnerStep =
            scaleSteps[scaleSteps.size() - 1 - static_cast<std::size_t>(index - scaleSteps.begin())];
        const auto partner = byName.find(name.substr(0, hyphen) + "-" + std::to_string(partnerStep));
        if (partner == byName.end())
            continue;
        const auto partnerVariable = doc.variables.find(partner->second);
        if (partnerVariable == doc.variables.end())
            continue;
        const auto value = partnerVariable->second.valuesByMode.find(from);
        if (value != partnerVariable->second.valuesByMode.end())
            mirrored.emplace_back(id, value->second);
    }
    // An alias that would make a token reach itself is refused and the token keeps its copied value.
    for (auto& [id, value] : mirrored)
        setVariableValue(doc, id, to, std::move(value));
}

} // namespace pelto::commands
