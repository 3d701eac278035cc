#include "ui/tokens/VariablesModel.h"

#include "commands/VariableCommands.h"
#include "core/document/styles/Bindings.h"
#include "core/model/NodeID.h"
#include "editor/Editor.h"
#include "ui/controls/SlashName.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace pelto {

VariablesSnapshot VariablesSnapshot::make(const Document& doc) {
    VariablesSnapshot snapshot;
    snapshot.collections = doc.collections.get();
    for (const auto& [id, variable] : doc.variables)
        snapshot.variables.emplace(id, variable);
    return snapshot;
}

const Variable* VariablesSnapshot::variable(const std::string& id) const {
    const auto it = variables.find(id);
    return it == variables.end() ? nullptr : &it->second;
}

namespace VariablesRules {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string trimmed(const std::string& text, std::string_view chars) {
    const auto first = text.find_first_not_of(chars);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(chars) - first + 1);
}

} // namespace

const VariableCollection* shown(const VariablesSnapshot& snapshot,
                                const std::optional<std::string>& selected) {
    if (selected)
        for (const VariableCollection& c : snapshot.collections)
            if (c.id == *selected)
                return &c;
    return snapshot.collections.empty() ? nullptr : &snapshot.collections.front();
}

std::string groupOf(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string{} : name.substr(0, slash);
}

std::string leafOf(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::vector<GroupedRows> groups(const VariablesSnapshot& snapshot, const VariableCollection& collection,
                                const std::string& query) {
    const std::string q = lower(trimBlanks(query));
    std::vector<GroupedRows> result;
    for (const std::string& id : collection.variableIDs) {
        const Variable* v = snapshot.variable(id);
        if (!v || (!q.empty() && lower(v->name).find(q) == std::string::npos))
            continue;
        const std::string group = groupOf(v->name);
        auto it = std::find_if(result.begin(), result.end(),
                               [&](const GroupedRows& g) { return g.group == group; });
        if (it == result.end())
            it = result.insert(result.end(), GroupedRows{group, {}});
        it->variables.push_back(*v);
    }
    return result;
}

std::string newCollectionName(std::size_t collectionCount) {
    return collectionCount == 0 ? "Collection" : "Collection " + std::to_string(collectionCount + 1);
}

std::string newModeName(const VariableCollection& collection) {
    return "Mode " + std::to_string(collection.modes.size() + 1);
}

std::string newVariableName(const VariablesSnapshot& snapshot, const VariableCollection& collection,
                            VariableType type, const std::string& group) {
    std::set<std::string> taken;
    for (const std::string& id : collection.variableIDs)
        if (const Variable* v = snapshot.variable(id))
            taken.insert(v->name);
    const std::string base =
        group.empty() ? std::string(typeName(type)) : group + "/" + std::string(typeName(type));
    std::string candidate = base;
    for (int i = 2; taken.count(candidate); ++i)
        candidate = base + " " + std::to_string(i);
    return candidate;
}

std::string trimBlanks(const std::string& text) {
    return trimmed(text, " \t");
}

std::string trimPath(const std::string& text) {
    return trimmed(text, " /");
}

std::optional<std::string> renamedVariable(const std::string& current, const std::string& typed) {
    const std::string t = trimPath(typed);
    if (t.empty())
        return std::nullopt;
    const std::string group = groupOf(current);
    if (t.find('/') != std::string::npos || group.empty())
        return t;
    return group + "/" + t;
}

bool renameGroup(Document& doc, const std::string& collectionID, const std::string& from,
                 const std::string& typed) {
    const std::string to = trimPath(typed);
    const VariableCollection* c = collection(doc, collectionID);
    if (to.empty() || to == from || !c)
        return false;
    const std::vector<std::string> ids = c->variableIDs;
    bool changed = false;
    for (const std::string& id : ids) {
        const auto it = doc.variables.find(id);
        if (it == doc.variables.end())
            continue;
        const std::string& name = it->second.name;
        if (name == from || name.rfind(from + "/", 0) == 0) {
            doc.variables.write().at(id).name = to + name.substr(from.size());
            changed = true;
        }
    }
    return changed;
}

std::optional<std::string> duplicateVariable(Document& doc, const std::string& id) {
    const auto it = doc.variables.find(id);
    if (it == doc.variables.end())
        return std::nullopt;
    Variable copy = it->second;
    copy.id = makeUID("V");
    copy.name += " copy";
    const std::string made = copy.id;
    const std::string collectionID = copy.collection;
    doc.variables.insert_or_assign(made, std::move(copy));
    updateCollection(doc, collectionID, [&](VariableCollection& c) {
        const auto at = std::find(c.variableIDs.begin(), c.variableIDs.end(), id);
        c.variableIDs.insert(at == c.variableIDs.end() ? at : at + 1, made);
    });
    return made;
}

VariableValue shownValue(const Variable& variable, const std::string& mode) {
    const auto it = variable.valuesByMode.find(mode);
    return it != variable.valuesByMode.end() ? it->second : Variable::defaultValue(variable.type);
}

VariableValue detachedValue(const Document& doc, const Variable& variable, const std::string& mode) {
    if (auto resolved = Variables::resolve(doc, variable.id, {{variable.collection, mode}}, 0))
        return *resolved;
    return Variable::defaultValue(variable.type);
}

std::string hexText(const RGBA& color) {
    std::string text = color.hex();
    if (color.a < 0.999) {
        const double a = std::isfinite(color.a) ? std::clamp(color.a, 0.0, 1.0) : 0.0;
        char buffer[3];
        std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned>(std::lround(a * 255)));
        text += buffer;
    }
    return text;
}

bool reaches(const Document& doc, const std::string& from, const std::string& target) {
    // Breadth first over every mode's alias, a level per alias step: past the resolver's depth the
    // chain would not resolve anyway, so it counts as leading back.
    std::vector<std::string> level{from};
    std::set<std::string> seen{from};
    for (int depth = 0; !level.empty(); ++depth) {
        if (depth > maxAliasDepth)
            return true;
        std::vector<std::string> next;
        for (const std::string& id : level) {
            if (id == target)
                return true;
            const auto it = doc.variables.find(id);
            if (it == doc.variables.end())
                continue;
            for (const auto& [mode, value] : it->second.valuesByMode)
                if (const std::string* to = value.aliasID(); to && seen.insert(*to).second)
                    next.push_back(*to);
        }
        level = std::move(next);
    }
    return false;
}

std::vector<AliasCandidate> aliasCandidates(const Document& doc, const Variable& variable) {
    std::vector<AliasCandidate> items;
    for (const VariableCollection& c : doc.collections.get()) {
        for (const std::string& id : c.variableIDs) {
            if (id == variable.id)
                continue;
            const auto it = doc.variables.find(id);
            if (it == doc.variables.end() || it->second.type != variable.type ||
                reaches(doc, id, variable.id))
                continue;
            const QString name = QString::fromStdString(it->second.name);
            AliasCandidate item{id, SlashName::leaf(name).toStdString(), c.name,
                                SlashName::folder(name).toStdString(), std::nullopt};
            if (variable.type == VariableType::color)
                item.swatch = Variables::resolveColor(doc, id, {});
            items.push_back(std::move(item));
        }
    }
    return items;
}

std::string_view typeName(VariableType type) {
    return EnumNames<VariableType>::names[static_cast<std::size_t>(type)];
}

std::string_view typeTitle(VariableType type) {
    static constexpr std::string_view titles[] = {"Color", "Number", "String", "Boolean"};
    return titles[static_cast<std::size_t>(type)];
}

std::string_view typeIcon(VariableType type) {
    static constexpr std::string_view icons[] = {"color-palette", "number", "text-2", "settings-toggle-1"};
    return icons[static_cast<std::size_t>(type)];
}

std::vector<ScopeOption> scopeOptions(VariableType type) {
    using S = VariableScope;
    constexpr std::string_view all = "Show in all supported properties";
    switch (type) {
    case VariableType::color:
        return {{S::allScopes, all},          {S::allFills, "Fill"},      {S::frameFill, "Frame fill"},
                {S::shapeFill, "Shape fill"}, {S::textFill, "Text fill"}, {S::strokeColor, "Stroke"},
                {S::effectColor, "Effects"}};
    case VariableType::number:
        return {{S::allScopes, all},
                {S::cornerRadius, "Corner radius"},
                {S::widthHeight, "Width and height"},
                {S::gap, "Gap"},
                {S::textContent, "Text content"},
                {S::strokeFloat, "Stroke"},
                {S::opacity, "Layer opacity"},
                {S::effectFloat, "Effects"},
                {S::fontWeight, "Font weight"},
                {S::fontSize, "Font size"},
                {S::lineHeight, "Line height"},
                {S::letterSpacing, "Letter spacing"},
                {S::paragraphSpacing, "Paragraph spacing"},
                {S::paragraphIndent, "Paragraph indent"},
                {S::duration, "Animation duration"}};
    case VariableType::string:
        return {{S::allScopes, all},
                {S::textContent, "Text content"},
                {S::fontFamily, "Font family"},
                {S::fontStyle, "Font style"}};
    case VariableType::boolean:
        break;
    }
    return {{S::allScopes, all}};
}

bool scopeIsOn(const std::vector<VariableScope>& scopes, VariableScope scope) {
    const auto has = [&](VariableScope s) {
        return std::find(scopes.begin(), scopes.end(), s) != scopes.end();
    };
    return has(scope) || (scope != VariableScope::allScopes && has(VariableScope::allScopes));
}

std::vector<VariableScope> toggledScopes(VariableType type, const std::vector<VariableScope>& scopes,
                                         VariableScope scope, bool on) {
    if (scope == VariableScope::allScopes)
        return on ? std::vector<VariableScope>{VariableScope::allScopes} : std::vector<VariableScope>{};
    std::vector<VariableScope> specific;
    for (const ScopeOption& o : scopeOptions(type))
        if (o.scope != VariableScope::allScopes)
            specific.push_back(o.scope);
    std::vector<VariableScope> result =
        std::find(scopes.begin(), scopes.end(), VariableScope::allScopes) != scopes.end() ? specific : scopes;
    std::erase(result, scope);
    if (on)
        result.push_back(scope);
    const bool everything = std::all_of(specific.begin(), specific.end(), [&](VariableScope s) {
        return std::find(result.begin(), result.end(), s) != result.end();
    });
    return everything ? std::vector<VariableScope>{VariableScope::allScopes} : result;
}

void setCodeSyntax(std::map<std::string, std::string>& table, const std::string& key,
                   const std::string& text) {
    if (text.empty())
        table.erase(key);
    else
        table[key] = text;
}

} // namespace VariablesRules

// ---- Operations

void VariablesContent::addCollection(const VariablesSnapshot& snapshot) {
    std::optional<std::string> made;
    const std::string name = VariablesRules::newCollectionName(snapshot.collections.size());
    commands::editVariables(editor_, "Create collection",
                            [&](Document& d) { made = pelto::addCollection(d, name); });
    // A refused edit leaves the document as it was: the id names nothing, so select nothing.
    if (made && !collection(editor_.document(), *made))
        made.reset();
    selected = made;
    renamingCollection = made;
}

void VariablesContent::renameCollection(const std::string& id, const std::string& typed) {
    renamingCollection.reset();
    const std::string name = VariablesRules::trimBlanks(typed);
    if (name.empty())
        return;
    commands::editVariables(editor_, "Rename collection", [&](Document& d) {
        updateCollection(d, id, [&](VariableCollection& c) { c.name = name; });
    });
}

void VariablesContent::deleteCollection(const std::string& id) {
    commands::editVariables(editor_, "Delete collection", [&](Document& d) { removeCollection(d, id); });
    if (selected == id)
        selected.reset();
}

void VariablesContent::addMode(const VariableCollection& c) {
    const std::string name = VariablesRules::newModeName(c);
    commands::editVariables(editor_, "Add mode", [&](Document& d) { (void)pelto::addMode(d, c.id, name); });
}

void VariablesContent::renameMode(const std::string& collectionID, const std::string& modeID,
                                  const std::string& typed) {
    renamingMode.reset();
    const std::string name = VariablesRules::trimBlanks(typed);
    if (name.empty())
        return;
    commands::editVariables(editor_, "Rename mode", [&](Document& d) {
        updateCollection(d, collectionID, [&](VariableCollection& c) {
            const auto it = std::find_if(c.modes.begin(), c.modes.end(),
                                         [&](const VariableMode& m) { return m.id == modeID; });
            if (it != c.modes.end())
                it->name = name;
        });
    });
}

void VariablesContent::setDefaultMode(const std::string& collectionID, const std::string& modeID) {
    commands::editVariables(editor_, "Set default mode", [&](Document& d) {
        updateCollection(d, collectionID, [&](VariableCollection& c) {
            // Only a mode the collection has can be its default.
            if (std::any_of(c.modes.begin(), c.modes.end(),
                            [&](const VariableMode& m) { return m.id == modeID; }))
                c.defaultMode = modeID;
        });
    });
}

void VariablesContent::deleteMode(const std::string& collectionID, const std::string& modeID) {
    commands::editVariables(editor_, "Delete mode",
                            [&](Document& d) { removeMode(d, modeID, collectionID); });
}

void VariablesContent::renameGroup(const std::string& collectionID, const std::string& from,
                                   const std::string& typed) {
    renamingGroup.reset();
    const std::string to = VariablesRules::trimPath(typed);
    if (to.empty() || to == from)
        return;
    commands::editVariables(editor_, "Rename group", [&](Document& d) {
        (void)VariablesRules::renameGroup(d, collectionID, from, typed);
    });
}

void VariablesContent::create(const VariablesSnapshot& snapshot, VariableType type,
                              const VariableCollection& c, const std::string& group) {
    const std::string name = VariablesRules::newVariableName(snapshot, c, type, group);
    commands::editVariables(editor_, "Create variable",
                            [&](Document& d) { (void)addVariable(d, name, c.id, type); });
}

void VariablesContent::renameVariable(const std::string& id, const std::string& typed) {
    const auto it = editor_.document().variables.find(id);
    if (it == editor_.document().variables.end())
        return;
    const std::optional<std::string> name = VariablesRules::renamedVariable(it->second.name, typed);
    if (!name)
        return;
    commands::editVariables(editor_, "Rename variable", [&](Document& d) {
        if (d.variables.contains(id))
            d.variables.write().at(id).name = *name;
    });
}

void VariablesContent::duplicate(const std::string& id) {
    commands::editVariables(editor_, "Duplicate variable",
                            [&](Document& d) { (void)VariablesRules::duplicateVariable(d, id); });
}

void VariablesContent::deleteVariable(const std::string& id) {
    commands::editVariables(editor_, "Delete variable", [&](Document& d) { removeVariable(d, id); });
}

bool VariablesContent::setValue(const std::string& id, const std::string& mode, const VariableValue& value,
                                NumberEdit::Phase phase) {
    const auto change = [&](Document& d) {
        // Never store an alias that leads back to this variable: both would stop resolving.
        if (const std::string* target = value.aliasID(); target && VariablesRules::reaches(d, *target, id))
            return;
        (void)setVariableValue(d, id, mode, value);
    };
    // A refused value (a text longer than a text layer holds) is said on the window.
    return editor_.attempt([&] {
        if (phase == NumberEdit::Phase::commit && !editor_.isEditing()) {
            commands::editVariables(editor_, "Edit variable", change);
            return;
        }
        editor_.edit([&](Document& d) {
            change(d);
            applyAllBindings(d);
        });
        if (phase == NumberEdit::Phase::commit)
            editor_.commit("Edit variable", false);
    });
}

void VariablesContent::detach(const std::string& id, const std::string& mode) {
    const auto it = editor_.document().variables.find(id);
    if (it == editor_.document().variables.end())
        return;
    setValue(id, mode, VariablesRules::detachedValue(editor_.document(), it->second, mode),
             NumberEdit::Phase::commit);
}

void VariablesContent::update(const std::string& id, const std::string& name,
                              const std::function<void(Variable&)>& change) {
    commands::editVariables(editor_, name, [&](Document& d) {
        if (d.variables.contains(id))
            change(d.variables.write().at(id));
    });
}

} // namespace pelto
