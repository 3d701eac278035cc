// Components, instances and their overrides, component sets and property definitions. Runs after the
// layer tree is stored: each instance layer is linked to its component and filled by the document's
// own instance machinery, then the Figma instance's own values, property assignments, swaps and
// per-layer overrides are put back on top.

#include "figimport/FigImporter.h"

#include "core/document/components/InstanceSync.h"

#include <unordered_set>

namespace pelto {

namespace {

constexpr int sourceChainLimit = 32;

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::vector<std::pair<std::string, std::string>> FigImporter::variantPairs(std::string_view name) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t comma = std::min(name.find(',', start), name.size());
        const std::string_view part = name.substr(start, comma - start);
        start = comma + 1;
        if (part.empty())
            continue;
        // Cut at the first "=" that ends a non-empty piece: leading "="s only end empty pieces,
        // which are dropped, so "=a=b" is the pair (a, b).
        const std::size_t first = part.find_first_not_of('=');
        if (first == std::string_view::npos)
            continue;
        const std::size_t cut = part.find('=', first);
        if (cut == std::string_view::npos || cut + 1 >= part.size())
            continue;
        out.emplace_back(std::string(trimmed(part.substr(first, cut - first))),
                         std::string(trimmed(part.substr(cut + 1))));
    }
    return out;
}

bool FigImporter::containsSymbol(GUID root, const std::set<GUID>& symbols) const {
    // Depth first with a visited set: a damaged file may list a layer under its own descendant.
    std::vector<GUID> stack{root};
    std::unordered_set<GUID> seen{root};
    while (!stack.empty()) {
        const GUID g = stack.back();
        stack.pop_back();
        if (symbols.contains(g))
            return true;
        if (const auto children = childGUIDs_.find(g); children != childGUIDs_.end())
            for (auto it = children->second.rbegin(); it != children->second.rend(); ++it)
                if (seen.insert(*it).second)
                    stack.push_back(*it);
    }
    return false;
}

void FigImporter::prepareComponent(NodeID component) {
    if (!readyComponents_.insert(component).second)
        return;
    for (NodeID id : doc_.descendants(component)) {
        const Node* n = doc_.find(id);
        if (n && n->kind == NodeKind::instance && instanceData_.contains(id))
            syncInstance(id);
    }
}

void FigImporter::syncInstance(NodeID id) {
    const auto data = instanceData_.find(id);
    if (data == instanceData_.end() || !syncedInstances_.insert(id).second)
        return;
    const KiwiObject& node = *data->second;
    const KiwiObject* symbolData = node.object("symbolData");
    const auto symbol = symbolData ? guid(symbolData->object("symbolID")) : std::nullopt;
    const auto mapped = symbol ? idMap_.find(*symbol) : idMap_.end();
    const Node* component = mapped != idMap_.end() ? doc_.find(mapped->second) : nullptr;
    if (!component || component->kind != NodeKind::component) {
        writeBack(id, [](Node& n) {
            n.kind = NodeKind::frame;
            n.componentID.reset();
        });
        return;
    }
    const NodeID componentID = mapped->second;
    prepareComponent(componentID);
    const std::optional<Node> before = doc_.node(id);
    writeBack(id, [&](Node& n) { n.componentID = componentID; });
    pelto::syncInstance(doc_, id);
    if (before) {
        writeBack(id, [&](Node& n) {
            n.name = before->name;
            n.visible = before->visible;
            n.locked = before->locked;
            n.transform = before->transform;
            n.constraints = before->constraints;
            n.layoutChild = before->layoutChild;
            n.sizingH = before->sizingH;
            n.sizingV = before->sizingV;
            n.exportSettings = before->exportSettings;
            if (n.opacity != before->opacity) {
                n.opacity = before->opacity;
                n.overrides.write().insert("opacity");
            }
            if (n.size != before->size) {
                n.size = before->size;
                n.overrides.write().insert("size");
            }
        });
    }
    applyOverrides(id, node);
}

void FigImporter::applyOverrides(NodeID id, const KiwiObject& node) {
    const KiwiObject* symbolData = node.object("symbolData");
    if (!symbolData)
        return;

    // Property assignments.
    std::map<std::string, PropValue> assigned;
    for (const KiwiObject* a : node.objects("componentPropAssignments")) {
        const auto def = guid(a->object("defID"));
        const KiwiObject* value = a->object("value");
        if (!def || !value)
            continue;
        if (const auto b = value->boolean("boolValue")) {
            assigned.insert_or_assign(propID(*def), PropValue::makeBool(*b));
        } else if (const KiwiObject* text = value->object("textValue"); text && text->has("characters")) {
            assigned.insert_or_assign(
                propID(*def), PropValue::makeString(std::string(text->string("characters").value_or(""))));
        } else if (const auto target = guid(value->object("guidValue")); target && idMap_.contains(*target)) {
            assigned.insert_or_assign(propID(*def), PropValue::makeNode(idMap_.at(*target)));
        }
    }
    if (!assigned.empty()) {
        writeBack(id, [&](Node& n) {
            for (const auto& [key, value] : assigned)
                n.propValues.write().insert_or_assign(key, value);
            n.overrides.write().insert("propValues");
        });
        pelto::syncInstance(doc_, id);
    }

    const auto overrides = symbolData->objects("symbolOverrides");
    // First pass: instance swaps.
    for (const KiwiObject* o : overrides) {
        const auto swapTo = guid(o->object("overriddenSymbolID"));
        const auto mapped = swapTo ? idMap_.find(*swapTo) : idMap_.end();
        if (mapped == idMap_.end())
            continue;
        const Node* newComponent = doc_.find(mapped->second);
        if (!newComponent || newComponent->kind != NodeKind::component)
            continue;
        const auto target = resolve(*o, id);
        const Node* t = target ? doc_.find(*target) : nullptr;
        if (!t || t->kind != NodeKind::instance)
            continue;
        const NodeID component = mapped->second;
        prepareComponent(component);
        writeBack(*target, [&](Node& n) {
            n.componentID = component;
            n.overrides.write().insert("component");
        });
        pelto::syncInstance(doc_, *target);
    }
    // Second pass: field overrides, applied like a node's own fields on a copy of the target.
    for (const KiwiObject* o : overrides) {
        const auto target = resolve(*o, id);
        const Node* stored = target ? doc_.find(*target) : nullptr;
        if (!stored)
            continue;
        const Node* parent = stored->parent ? doc_.find(*stored->parent) : doc_.find(id);
        const LayoutMode parentLayout = parent ? parent->layout.mode : LayoutMode::none;
        Node copy = *stored;
        apply(*o, copy, parent ? parent->kind : NodeKind::page, parentLayout);
        copy.id = stored->id;
        copy.kind = stored->kind;
        copy.parent = stored->parent;
        copy.children = stored->children;
        copy.transform = stored->transform;
        copy.componentID = stored->componentID;
        copy.sourceID = stored->sourceID;
        std::set<std::string> keys = Node::overrideKeys(*stored, copy);
        if (copy.size != stored->size)
            keys.insert("size");
        if (keys.empty())
            continue;
        for (const auto& k : keys)
            copy.overrides.write().insert(k);
        writeBack(*target, [&](Node& n) { n = copy; });
    }
}

std::optional<NodeID> FigImporter::resolve(const KiwiObject& override_, NodeID instance) const {
    const KiwiObject* path = override_.object("guidPath");
    std::vector<GUID> guids;
    if (path)
        for (const KiwiObject* g : path->objects("guids"))
            if (const auto v = guid(g))
                guids.push_back(*v);
    if (guids.empty())
        return std::nullopt;
    NodeID current = instance;
    for (GUID g : guids) {
        const auto mapped = idMap_.find(g);
        if (mapped == idMap_.end())
            return std::nullopt;
        const NodeID b = mapped->second;
        const Node* cur = doc_.find(current);
        if (cur && (cur->componentID == b || cur->sourceID == b))
            continue;
        std::optional<NodeID> match;
        for (NodeID d : doc_.descendants(current)) {
            const Node* n = doc_.find(d);
            for (int hops = 0; n && n->sourceID && hops < sourceChainLimit; ++hops) {
                if (*n->sourceID == b) {
                    match = d;
                    break;
                }
                n = doc_.find(*n->sourceID);
            }
            if (match)
                break;
        }
        if (!match)
            return std::nullopt;
        current = *match;
    }
    return current;
}

void FigImporter::resolveComponentSets() {
    for (NodeID setID : doc_.allNodeIDs()) {
        const Node* set = doc_.find(setID);
        if (!set || set->kind != NodeKind::componentSet)
            continue;
        std::map<std::string, std::vector<std::string>> values;
        std::vector<std::string> order;
        for (NodeID childID : std::vector<NodeID>(set->children->begin(), set->children->end())) {
            const Node* child = doc_.find(childID);
            if (!child || child->kind != NodeKind::component)
                continue;
            std::map<std::string, std::string> props;
            for (auto& [name, value] : variantPairs(child->name)) {
                if (!values.contains(name))
                    order.push_back(name);
                auto& list = values[name];
                if (std::ranges::find(list, value) == list.end())
                    list.push_back(value);
                props.insert_or_assign(std::move(name), std::move(value));
            }
            writeBack(childID,
                      [&](Node& n) { n.variantProps = Cow<std::map<std::string, std::string>>(props); });
        }
        if (order.empty())
            continue;
        writeBack(setID, [&](Node& n) {
            std::vector<ComponentPropertyDef> defs;
            for (const auto& d : *n.propDefs)
                if (d.type != ComponentPropertyType::variant)
                    defs.push_back(d);
            for (const std::string& name : order) {
                ComponentPropertyDef def(name, name, ComponentPropertyType::variant,
                                         PropValue::makeString(values[name].front()));
                def.options = values[name];
                defs.insert(defs.begin(), std::move(def));
            }
            n.propDefs = Cow<std::vector<ComponentPropertyDef>>(std::move(defs));
        });
    }
}

std::vector<ComponentPropertyDef> FigImporter::propDefs(const KiwiObject& node) {
    std::vector<ComponentPropertyDef> out;
    for (const KiwiObject* d : node.objects("componentPropDefs")) {
        const auto id = guid(d->object("id"));
        if (!id)
            continue;
        const std::string name(d->string("name").value_or("Property"));
        const KiwiObject* initial = d->object("initialValue");
        const std::string_view type = d->string("type").value_or("");
        if (type == "BOOL") {
            const bool value = initial ? initial->boolean("boolValue").value_or(true) : true;
            out.emplace_back(propID(*id), name, ComponentPropertyType::boolean, PropValue::makeBool(value));
        } else if (type == "TEXT") {
            const KiwiObject* text = initial ? initial->object("textValue") : nullptr;
            out.emplace_back(
                propID(*id), name, ComponentPropertyType::text,
                PropValue::makeString(std::string(text ? text->string("characters").value_or("") : "")));
        } else if (type == "INSTANCE_SWAP") {
            const auto target = initial ? guid(initial->object("guidValue")) : std::nullopt;
            const auto mapped = target ? idMap_.find(*target) : idMap_.end();
            if (mapped == idMap_.end())
                continue;
            out.emplace_back(propID(*id), name, ComponentPropertyType::instanceSwap,
                             PropValue::makeNode(mapped->second));
        }
    }
    return out;
}

} // namespace pelto
