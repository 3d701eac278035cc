// get_variables and set_variables: the document's design tokens for agents.

#include "mcp/VariableTools.h"

#include "mcp/AsciiText.h"
#include "mcp/MCPToolbox.h"
#include "mcp/NodeDescription.h"
#include "mcp/ToolBodies.h"

#include "core/coding/Enum.h"
#include "core/document/styles/Bindings.h"
#include "core/document/styles/Variables.h"
#include "core/model/VariableRefs.h"
#include "editor/Editor.h"

#include <algorithm>
#include <set>

namespace pelto::ToolBodies {

namespace {

/// A value's text in failure messages: a string as it is, a number in its shortest form, anything else
/// as compact JSON.
std::string valueText(const Json& value) {
    if (auto text = JSONValue::string(value))
        return *text;
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

/// The text an agent gave under "alias", when the value is an alias object.
std::optional<std::string> aliasReference(const Json& value) {
    if (!value.is_object())
        return std::nullopt;
    const auto it = value.find("alias");
    return it == value.end() ? std::nullopt : JSONValue::string(*it);
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && asciiLower(a) == asciiLower(b);
}

Json describeValue(const VariableValue& value, const Document& doc) {
    switch (value.kind()) {
    case VariableValue::color:
        return hexString(std::get<VariableValue::color>(value.value));
    case VariableValue::number:
        return NodeDescription::rounded(std::get<VariableValue::number>(value.value));
    case VariableValue::string:
        return std::get<VariableValue::string>(value.value);
    case VariableValue::boolean:
        return std::get<VariableValue::boolean>(value.value);
    case VariableValue::alias: {
        const std::string& target = std::get<VariableValue::alias>(value.value);
        const auto it = doc.variables.find(target);
        return Json{{"alias", it == doc.variables.end() ? target : it->second.name}};
    }
    }
    return nullptr;
}

Json describeVariable(const Variable& variable, const VariableCollection& collection, const Document& doc) {
    Json values = Json::object();
    // Mode order decides which of two equally named modes is listed: the later one.
    for (const VariableMode& mode : collection.modes)
        if (auto it = variable.valuesByMode.find(mode.id); it != variable.valuesByMode.end())
            values[mode.name] = describeValue(it->second, doc);
    Json out = {{"id", variable.id},
                {"name", variable.name},
                {"type", std::string(toString(variable.type))},
                {"values", std::move(values)}};
    if (!variable.description.empty())
        out["description"] = variable.description;
    return out;
}

const VariableCollection& requireCollection(const Document& doc, const std::string& id) {
    const VariableCollection* c = collection(doc, id);
    if (!c)
        throw ToolError("collection vanished");
    return *c;
}

/// Whether `from` reaches `to` through aliases in any mode (a variable counts as reaching itself).
bool aliasReaches(const Document& doc, const std::string& from, const std::string& to) {
    std::vector<std::string> pending{from};
    std::set<std::string> seen;
    while (!pending.empty()) {
        const std::string id = std::move(pending.back());
        pending.pop_back();
        if (id == to)
            return true;
        if (!seen.insert(id).second)
            continue;
        const auto it = doc.variables.find(id);
        if (it == doc.variables.end())
            continue;
        for (const auto& [mode, value] : it->second.valuesByMode)
            if (value.kind() == VariableValue::alias)
                pending.push_back(std::get<VariableValue::alias>(value.value));
    }
    return false;
}

/// Stores one value. An alias must name another variable of the holder's stored type and must not close
/// a loop: such a value would never resolve, so the call fails instead of leaving it behind.
/// `variable` is a copy: writing the table may move the stored one.
void storeValue(Document& doc, const Variable variable, const std::string& modeID, VariableValue value) {
    if (value.kind() == VariableValue::alias) {
        const std::string& targetID = std::get<VariableValue::alias>(value.value);
        const Variable& target = doc.variables.at(targetID);
        if (targetID == variable.id)
            throw ToolError("alias: " + variable.name + " cannot point at itself");
        if (target.type != variable.type)
            throw ToolError("alias: " + target.name + " is a " + std::string(toString(target.type)) +
                            " variable and " + variable.name + " holds a " +
                            std::string(toString(variable.type)));
        if (aliasReaches(doc, targetID, variable.id))
            throw ToolError("alias: " + target.name + " leads back to " + variable.name +
                            "; aliases may not form a loop");
        if (!setVariableValue(doc, variable.id, modeID, std::move(value)))
            throw ToolError("alias: " + target.name + " would make a chain of more than " +
                            std::to_string(maxAliasDepth) + " aliases");
        return;
    }
    setVariableValue(doc, variable.id, modeID, std::move(value));
}

struct Entry {
    std::optional<std::string> modeKey; ///< none: the collection's default mode
    const Json* value;
};

/// "value" first, then the keys of "values": "default", "light" and "base" (any letter case) before the
/// others, each group in plain key order.
std::vector<Entry> entries(const Json& spec) {
    std::vector<Entry> out;
    if (auto it = spec.find("value"); it != spec.end() && !it->is_null())
        out.push_back({std::nullopt, &*it});
    if (auto it = spec.find("values"); it != spec.end() && it->is_object()) {
        std::vector<std::pair<std::string, const Json*>> keyed;
        for (auto e = it->begin(); e != it->end(); ++e)
            if (!e.value().is_null())
                keyed.emplace_back(e.key(), &e.value());
        auto first = [](const std::string& key) {
            const std::string k = asciiLower(key);
            return k == "default" || k == "light" || k == "base";
        };
        std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
            const bool fa = first(a.first), fb = first(b.first);
            return fa != fb ? fa : a.first < b.first;
        });
        for (auto& [key, value] : keyed)
            out.push_back({key, value});
    }
    return out;
}

/// The mode a keyed entry writes: by id or name, else "Mode 1" of a new collection renamed, else a new
/// mode.
std::string modeFor(Document& doc, const std::string& collectionID, bool isNew, const std::string& key) {
    const VariableCollection& c = requireCollection(doc, collectionID);
    for (const VariableMode& m : c.modes)
        if (m.id == key || sameIgnoringCase(m.name, key))
            return m.id;
    if (isNew && c.modes.size() == 1 && c.modes.front().name == "Mode 1") {
        const std::string id = c.modes.front().id;
        updateCollection(doc, collectionID, [&](VariableCollection& edit) { edit.modes.front().name = key; });
        return id;
    }
    if (auto added = addMode(doc, collectionID, key))
        return *added;
    throw ToolError("Could not add mode " + key);
}

std::optional<VariableType> typeNamed(const std::string& text) {
    if (text == "bool")
        return VariableType::boolean;
    return fromString<VariableType>(text);
}

Json setVariablesIn(Document& doc, const std::string& reference, const Json& modes, const Json& specs) {
    // The collection: by exact id or by name ignoring letter case, in document order; else a new one.
    std::string collectionID;
    bool isNew = false;
    for (const VariableCollection& c : doc.collections.get())
        if (c.id == reference || sameIgnoringCase(c.name, reference)) {
            collectionID = c.id;
            break;
        }
    if (collectionID.empty()) {
        collectionID = addCollection(doc, reference);
        isNew = true;
    }

    if (modes.is_array()) {
        std::size_t index = 0;
        for (const Json& element : modes) {
            const std::optional<std::string> name = JSONValue::string(element);
            if (!name)
                continue;
            const std::size_t i = index++;
            const VariableCollection* c = collection(doc, collectionID);
            if (!c)
                break;
            if (std::any_of(c->modes.begin(), c->modes.end(),
                            [&](const VariableMode& m) { return sameIgnoringCase(m.name, *name); }))
                continue;
            if (i == 0 && isNew && c->modes.size() == 1)
                updateCollection(doc, collectionID,
                                 [&](VariableCollection& edit) { edit.modes.front().name = *name; });
            else
                (void)addMode(doc, collectionID, *name);
        }
    }

    Json results = Json::array();
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const Json& spec = specs[i];
        const std::string at = "variables[" + std::to_string(i) + "]";
        std::optional<std::string> name;
        if (spec.is_object())
            if (auto it = spec.find("name"); it != spec.end())
                name = JSONValue::string(*it);
        if (!name)
            throw ToolError(at + ": needs a name");
        const std::vector<Entry> list = entries(spec);
        if (list.empty())
            throw ToolError(at + ": give value or values");

        std::string variableID;
        for (const auto& [id, v] : doc.variables)
            if (v.collection == collectionID && v.name == *name) {
                variableID = id;
                break;
            }
        // A variable keeps the type it was made with: values are read as that type, so a number variable
        // never ends up holding a text because an agent wrote "12".
        const std::optional<VariableType> stored =
            variableID.empty() ? std::nullopt
                               : std::optional<VariableType>(doc.variables.at(variableID).type);
        VariableType type;
        if (auto it = spec.find("type"); it != spec.end() && !it->is_null()) {
            const std::optional<std::string> text = JSONValue::string(*it);
            const std::optional<VariableType> named = text ? typeNamed(*text) : std::nullopt;
            if (!named)
                throw ToolError(at + ".type: color, number, string or boolean");
            if (stored && *named != *stored)
                throw ToolError(at + ".type: " + *name + " is a " + std::string(toString(*stored)) +
                                " variable");
            type = *named;
        } else {
            type = stored ? *stored : inferType(*list.front().value, doc);
        }
        if (variableID.empty()) {
            auto added = addVariable(doc, *name, collectionID, type);
            if (!added)
                throw ToolError("Could not add " + *name);
            variableID = *added;
        }

        for (const Entry& entry : list) {
            const std::string modeID = entry.modeKey ? modeFor(doc, collectionID, isNew, *entry.modeKey)
                                                     : requireCollection(doc, collectionID).defaultMode;
            VariableValue value = variableValue(*entry.value, type, doc);
            storeValue(doc, doc.variables.at(variableID), modeID, std::move(value));
        }
        if (auto it = spec.find("description"); it != spec.end())
            if (auto text = JSONValue::string(*it))
                doc.variables.write().at(variableID).description = *text;

        results.push_back({{"id", variableID}, {"name", *name}, {"type", std::string(toString(type))}});
    }

    std::vector<NodeID> bound;
    for (NodeID id : doc.allNodeIDs())
        if (const Node* n = doc.find(id); n && usesVariables(*n))
            bound.push_back(id);
    if (!bound.empty())
        applyBindings(doc, bound);
    return {{"variables", std::move(results)}};
}

} // namespace

std::optional<std::string> variableID(const std::string& reference, const Document& doc) {
    if (doc.variables.contains(reference))
        return reference;
    for (const auto& [id, v] : doc.variables)
        if (sameIgnoringCase(v.name, reference))
            return id;
    return std::nullopt;
}

VariableType inferType(const Json& value, const Document& doc) {
    if (value.is_boolean())
        return VariableType::boolean;
    if (value.is_number())
        return VariableType::number;
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if ((text.rfind('#', 0) == 0 || asciiLower(text).rfind("rgb", 0) == 0) && JSONValue::color(value))
            return VariableType::color;
    }
    if (auto reference = aliasReference(value))
        if (auto id = variableID(*reference, doc))
            return doc.variables.at(*id).type;
    return VariableType::string;
}

VariableValue variableValue(const Json& value, VariableType type, const Document& doc) {
    if (auto reference = aliasReference(value)) {
        if (auto id = variableID(*reference, doc))
            return VariableValue::makeAlias(*id);
        throw ToolError("alias: no variable " + *reference);
    }
    switch (type) {
    case VariableType::color:
        if (auto c = JSONValue::color(value))
            return VariableValue::makeColor(*c);
        throw ToolError(valueText(value) + " is not a color");
    case VariableType::number:
        if (auto n = JSONValue::number(value))
            return VariableValue::makeNumber(*n);
        throw ToolError(valueText(value) + " is not a number");
    case VariableType::string:
        return VariableValue::makeString(valueText(value));
    case VariableType::boolean:
        if (auto b = JSONValue::boolean(value))
            return VariableValue::makeBool(*b);
        throw ToolError(valueText(value) + " is not a boolean");
    }
    throw ToolError(valueText(value) + " is not a value");
}

Json variablesInfo(const Document& doc) {
    Json collections = Json::array();
    for (const VariableCollection& c : doc.collections.get()) {
        Json modes = Json::array();
        std::string defaultMode;
        bool defaultFound = false;
        for (const VariableMode& m : c.modes) {
            modes.push_back({{"id", m.id}, {"name", m.name}});
            if (!defaultFound && m.id == c.defaultMode) {
                defaultMode = m.name;
                defaultFound = true;
            }
        }
        Json variables = Json::array();
        for (const std::string& id : c.variableIDs)
            if (auto it = doc.variables.find(id); it != doc.variables.end())
                variables.push_back(describeVariable(it->second, c, doc));
        collections.push_back({{"id", c.id},
                               {"name", c.name},
                               {"modes", std::move(modes)},
                               {"defaultMode", defaultMode},
                               {"variables", std::move(variables)}});
    }
    std::vector<const Style*> styles;
    styles.reserve(doc.styles.size());
    for (const auto& [id, style] : doc.styles)
        styles.push_back(&style);
    std::stable_sort(styles.begin(), styles.end(),
                     [](const Style* a, const Style* b) { return a->name < b->name; });
    Json styleList = Json::array();
    for (const Style* s : styles)
        styleList.push_back({{"id", s->id}, {"name", s->name}, {"type", std::string(toString(s->kind))}});
    return {{"collections", std::move(collections)}, {"styles", std::move(styleList)}};
}

ToolResult setVariables(Editor& editor, const Args& args) {
    const std::optional<std::string> reference = args.string("collection");
    if (!reference || reference->empty())
        throw ToolError("collection is required");
    const Json* specs = args.array("variables");
    if (!specs || specs->empty())
        throw ToolError("variables: give at least one");
    const Json* modes = args["modes"];
    Json result;
    MCPToolbox::transaction(editor, "Set variables", [&](Document& doc) {
        result = setVariablesIn(doc, *reference, modes ? *modes : Json(), *specs);
    });
    return ToolResult::json(result);
}

std::vector<MCPTool> variableTools() {
    std::vector<MCPTool> t;
    t.push_back(record("get_variables", "Variables and styles",
                       "Variable collections (modes, variables with their values per mode) and local styles "
                       "of the document.",
                       MCPToolbox::obj(Json::object()), true));
    t.back().run = [](Editor& e, const Args&) { return ToolResult::json(variablesInfo(e.document())); };

    Json variable =
        MCPToolbox::obj({{"name", prop("string", "Name, slashes make groups: \"color/bg/primary\"")},
                         {"type", MCPToolbox::str("Type (default: inferred from the value)",
                                                  {"color", "number", "string", "boolean"})},
                         {"value", {{"description", "Value for the default mode"}}},
                         {"values", prop("object", "Mode name \u2192 value")},
                         {"description", prop("string", "Description")}},
                        {"name"});
    t.push_back(record(
        "set_variables", "Create or change variables",
        "Creates or updates variables (design tokens) in a collection, created if missing. Values: colors as "
        "hex, numbers, strings, booleans, or {\"alias\": \"other/variable\"}. Per-mode values via "
        "\"values\": "
        "{\"Light\": \u2026, \"Dark\": \u2026} (missing modes are added). Bind them to layers with "
        "\"bindings\" in update_nodes.",
        MCPToolbox::obj(
            {{"collection", prop("string", "Collection name or id (created if missing)")},
             {"modes", MCPToolbox::ids("Mode names in order, e.g. [\"Light\", \"Dark\"]; the first is the "
                                       "default (created if missing)")},
             {"variables", {{"type", "array"}, {"items", std::move(variable)}}}},
            {"collection", "variables"}),
        false));
    t.back().run = setVariables;
    return t;
}

} // namespace pelto::ToolBodies
