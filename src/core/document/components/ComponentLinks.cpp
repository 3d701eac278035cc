#include "core/document/components/ComponentLinks.h"

#include "core/document/components/Components.h"
#include "core/document/components/InstanceSync.h"
#include "core/model/OverrideKey.h"
#include "core/model/RectAlgebra.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace pelto {

namespace {

// Whether a nested instance strictly between the layer and `outer` was swapped to its own component:
// the layers below such an instance already mirror the layers of that component.
bool belowSwapped(const Document& doc, NodeID layer, NodeID outer) {
    for (NodeID a : doc.ancestors(layer)) {
        if (a == outer)
            return false;
        const Node* n = doc.find(a);
        if (n && n->kind == NodeKind::instance && n->overrides->contains(componentOverrideKey))
            return true;
    }
    return false;
}

// The non-empty parts of a name split at "/".
std::vector<std::string> nameParts(const std::string& name) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (start <= name.size()) {
        const std::string::size_type slash = std::min(name.find('/', start), name.size());
        if (slash > start)
            parts.push_back(name.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// Inside a component, the layers of a detached instance become part of the component's design. The
// peers each built those layers under ids of their own, and take them from the detaching peer's batch
// in place of their own, so the copies in the component's instances, which mirrored their own ids,
// are built afresh there, without what was overridden on the old copies. The copies here are built
// afresh too: keeping them, with their overrides, would show on this peer alone.
void rebuildCopies(Document& doc, NodeID detached) {
    const std::vector<NodeID> layers = doc.descendants(detached);
    const std::unordered_set<NodeID> former(layers.begin(), layers.end());
    std::vector<NodeID> copies;
    for (NodeID id : doc.allNodeIDs()) {
        const Node* n = doc.find(id);
        if (n && n->sourceID && former.contains(*n->sourceID) && !former.contains(id))
            copies.push_back(id);
    }
    if (copies.empty())
        return;
    doc.withoutOverrides([&](Document& w) {
        for (NodeID c : copies)
            w.remove(c);
    });
    syncInstances(doc, componentsContaining(doc, std::vector<NodeID>{detached}));
}

} // namespace

void detachInstance(Document& doc, NodeID instance) {
    const Node* in = doc.find(instance);
    if (!in || in->kind != NodeKind::instance)
        return;

    // The sources the layers will mirror once the instance is a frame, decided before anything
    // changes. A layer of the instance itself mirrors nothing any more, except that a nested instance
    // becomes a top-level instance of its component. A layer inside a nested instance mirrors a layer
    // of the component-side nested instance, which in turn mirrors the layer of that instance's
    // component: it moves one step on, to the component. Below a swapped nested instance the layers
    // already mirror its component's layers and keep their sources.
    struct Planned {
        NodeID id;
        std::optional<NodeID> source;
        bool ownLayer;
    };
    std::vector<Planned> plan;
    for (NodeID d : doc.descendants(instance)) {
        const Node* dn = doc.find(d);
        if (!dn)
            continue;
        if (Components::enclosingInstance(doc, d) == instance) {
            plan.push_back({d, dn->kind == NodeKind::instance ? dn->componentID : std::nullopt, true});
        } else if (dn->sourceID) {
            std::optional<NodeID> source = dn->sourceID;
            if (!belowSwapped(doc, d, instance)) {
                const Node* mirrored = doc.find(*dn->sourceID);
                source = mirrored ? mirrored->sourceID : std::nullopt;
            }
            plan.push_back({d, source, false});
        }
    }

    doc.withoutOverrides([&](Document& w) {
        w.mutate(instance, [](Node& n) {
            n.kind = NodeKind::frame;
            n.componentID.reset();
            n.sourceID.reset();
            n.overrides = std::set<std::string>{};
            n.propValues = std::map<std::string, PropValue>{};
        });
        for (const Planned& p : plan) {
            const bool plain = !Components::isInsideInstance(w, p.id);
            w.mutate(p.id, [&](Node& n) {
                n.sourceID = p.source;
                if (n.kind != NodeKind::instance && plain) {
                    n.overrides = std::set<std::string>{};
                    n.propRefs = std::map<std::string, std::string>{};
                } else if (n.kind == NodeKind::instance && p.ownLayer &&
                           n.overrides->contains(componentOverrideKey)) {
                    // Now top level: its source is its component, so a swap is no longer an override.
                    // A deeper swapped instance keeps the key, or its outer instance would undo the swap.
                    n.overrides.write().erase(componentOverrideKey);
                }
            });
        }
    });

    // The nested instances placed directly in the former instance are now top-level instances of
    // their components, and follow them at once: a peer that receives them synchronises them as it
    // stores them, and this copy must not show anything else.
    for (const Planned& p : plan) {
        const Node* n = doc.find(p.id);
        if (p.ownLayer && n && n->kind == NodeKind::instance)
            syncInstance(doc, p.id);
    }

    rebuildCopies(doc, instance);
}

std::optional<NodeID> combineAsVariants(Document& doc, std::span<const NodeID> ids) {
    std::vector<NodeID> found;
    std::unordered_set<NodeID> seen;
    for (NodeID id : ids) {
        const Node* n = doc.find(id);
        if (n && n->kind == NodeKind::component && seen.insert(id).second)
            found.push_back(id);
    }
    const std::vector<NodeID> components = doc.sortedInDocumentOrder(found);
    if (components.empty() || !doc.find(components.front())->parent)
        return std::nullopt;
    const Node first = *doc.find(components.front());
    const NodeID parent = *first.parent;
    // The set adds a level above each component; refused before anything is written.
    for (NodeID c : components)
        doc.requireNestingRoom(parent, 1 + doc.subtreeHeight(c));

    // The joint bounds in the space of the first component's parent, where the set goes. A component
    // under another parent is mapped there through page space.
    const AffineTransform fromPage = doc.absoluteTransform(parent).inverted();
    Rect bounds = Rect::null();
    for (NodeID c : components) {
        const Node& n = *doc.find(c);
        const AffineTransform toParent =
            n.parent == parent ? n.transform : doc.absoluteTransform(c).concatenating(fromPage);
        bounds = RectAlgebra::united(bounds, n.localRect().boundingBox(toParent));
    }

    const std::vector<std::string> firstParts = nameParts(first.name);
    const std::string setName = firstParts.empty() ? first.name : firstParts.front();
    const std::optional<std::int64_t> at = doc.index(components.front());
    Node set = Node::make(NodeKind::componentSet, doc.newID(), setName);
    set.transform =
        AffineTransform::translation(bounds.minX() - combinedSetMargin, bounds.minY() - combinedSetMargin);
    set.size = {bounds.width() + 2 * combinedSetMargin, bounds.height() + 2 * combinedSetMargin};
    const NodeID s = set.id;
    doc.insert(std::move(set), parent, at);

    const std::string property(combinedPropertyName);
    const std::size_t count = components.size();
    std::vector<std::string> values;
    values.reserve(count);
    for (std::size_t j = 0; j < count; ++j) {
        const NodeID c = components[j];
        doc.move(c, s, std::nullopt, Document::Placement::keepAbsolute);
        const std::vector<std::string> parts = nameParts(doc.find(c)->name);
        const std::string leaf = parts.empty() ? "Variant" : parts.back();
        std::string value = leaf;
        if (count < 2 || leaf == setName)
            value = j == 0 ? "Default" : "Variant" + std::to_string(j + 1);
        doc.mutate(c, [&](Node& n) {
            n.variantProps = std::map<std::string, std::string>{{property, value}};
            n.name = property + "=" + value;
        });
        values.push_back(std::move(value));
    }

    ComponentPropertyDef def(property, property, ComponentPropertyType::variant,
                             PropValue::makeString(values.front()));
    def.options = values;
    doc.mutate(s, [&](Node& n) { n.propDefs = std::vector<ComponentPropertyDef>{def}; });
    return s;
}

void adoptVariants(Document& doc, NodeID set) {
    const Node* setNode = doc.find(set);
    if (setNode == nullptr || setNode->kind != NodeKind::componentSet)
        return;
    std::vector<NodeID> components;
    for (const NodeID child : *setNode->children)
        if (const Node* c = doc.find(child); c && c->kind == NodeKind::component)
            components.push_back(child);
    std::vector<ComponentPropertyDef> defs = *setNode->propDefs;
    const auto isVariant = [](const ComponentPropertyDef& d) {
        return d.type == ComponentPropertyType::variant;
    };
    const bool madeProperty = std::none_of(defs.begin(), defs.end(), isVariant);
    if (madeProperty) {
        if (components.empty())
            return;
        const std::string property(combinedPropertyName);
        defs.emplace_back(property, property, ComponentPropertyType::variant,
                          PropValue::makeString("Default"));
    }
    ComponentPropertyDef& first = *std::find_if(defs.begin(), defs.end(), isVariant);

    // Every value taken anywhere on the first property, so a fresh one is new to the set.
    std::set<std::string> taken(first.options.begin(), first.options.end());
    for (const NodeID c : components)
        if (const auto v = doc.find(c)->variantProps->find(first.name); v != doc.find(c)->variantProps->end())
            taken.insert(v->second);
    int next = 2;
    const auto freshValue = [&] {
        while (taken.contains("Variant" + std::to_string(next)))
            ++next;
        std::string value = "Variant" + std::to_string(next);
        taken.insert(value);
        return value;
    };

    std::set<std::map<std::string, std::string>> seen;
    for (const NodeID c : components) {
        std::map<std::string, std::string> values = *doc.find(c)->variantProps;
        bool changed = false;
        for (const ComponentPropertyDef& def : defs) {
            if (!isVariant(def) || values.contains(def.name))
                continue;
            // The first component of a set that had no variant property takes its default.
            values[def.name] = madeProperty && seen.empty() ? std::string("Default") : freshValue();
            taken.insert(values[def.name]);
            changed = true;
        }
        // Only the set's own variant properties tell options apart.
        std::map<std::string, std::string> key;
        for (const ComponentPropertyDef& def : defs)
            if (isVariant(def))
                key[def.name] = values[def.name];
        if (seen.contains(key)) {
            values[first.name] = freshValue();
            key[first.name] = values[first.name];
            changed = true;
        }
        seen.insert(key);
        for (ComponentPropertyDef& def : defs)
            if (isVariant(def) &&
                std::find(def.options.begin(), def.options.end(), values[def.name]) == def.options.end())
                def.options.push_back(values[def.name]);
        if (!changed)
            continue;
        std::string name;
        for (const ComponentPropertyDef& def : defs) {
            if (!isVariant(def))
                continue;
            if (!name.empty())
                name += ", ";
            name += def.name + "=" + values[def.name];
        }
        doc.mutate(c, [&](Node& n) {
            n.variantProps = values;
            n.name = name;
        });
    }
    // The components' changes may have moved the set's record.
    if (defs != *doc.find(set)->propDefs)
        doc.mutate(set, [&](Node& n) { n.propDefs = defs; });
}

void growSetToVariants(Document& doc, NodeID set) {
    const Node* setNode = doc.find(set);
    if (setNode == nullptr || setNode->kind != NodeKind::componentSet || setNode->layout.isActive())
        return;
    Rect content = Rect::null();
    for (const NodeID child : *setNode->children)
        if (const Node* c = doc.find(child))
            content = RectAlgebra::united(content, c->frameInParent());
    if (content.isNull())
        return;
    const Rect wanted{{content.minX() - combinedSetMargin, content.minY() - combinedSetMargin},
                      {content.width() + 2 * combinedSetMargin, content.height() + 2 * combinedSetMargin}};
    const Rect frame = RectAlgebra::united(setNode->localRect(), wanted);
    if (frame == setNode->localRect())
        return;
    // The set's origin moves to the new corner; its layers move back by as much, staying put on the page.
    const Point shift{-frame.minX(), -frame.minY()};
    const std::vector<NodeID> children = *setNode->children;
    if (shift.x != 0 || shift.y != 0)
        for (const NodeID child : children)
            doc.mutate(child, [&](Node& n) {
                n.transform.tx += shift.x;
                n.transform.ty += shift.y;
            });
    doc.mutate(set, [&](Node& n) {
        n.transform = n.transform.translatedBy(frame.minX(), frame.minY());
        n.size = frame.size;
    });
}

} // namespace pelto
