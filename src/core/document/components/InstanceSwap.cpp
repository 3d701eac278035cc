#include "core/document/components/InstanceSwap.h"

#include "core/document/components/Components.h"
#include "core/document/components/InstanceSync.h"
#include "core/document/sync/NodeSync.h"
#include "core/model/OverrideKey.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace pelto {

namespace {

// Copies the fields of one carried group; false for a key that does not carry to this layer.
bool carryGroup(Node& to, const Node& from, std::string_view key) {
    namespace K = OverrideKey;
    if (key == K::name)
        to.name = from.name;
    else if (key == K::visible)
        to.visible = from.visible;
    else if (key == K::locked)
        to.locked = from.locked;
    else if (key == K::opacity)
        to.opacity = from.opacity;
    else if (key == K::blendMode)
        to.blendMode = from.blendMode;
    else if (key == K::fills) {
        to.fills = from.fills;
        to.fillStyle = from.fillStyle;
    } else if (key == K::strokes) {
        to.strokes = from.strokes;
        to.strokeStyle = from.strokeStyle;
    } else if (key == K::stroke)
        to.stroke = from.stroke;
    else if (key == K::effects) {
        to.effects = from.effects;
        to.effectStyle = from.effectStyle;
    } else if (key == K::corners) {
        to.corners = from.corners;
        to.cornerSmoothing = from.cornerSmoothing;
    } else if (key == K::text && to.kind == NodeKind::text) {
        to.text = from.text;
        to.textStyle = from.textStyle;
    } else if (key == K::layoutGrids) {
        to.layoutGrids = from.layoutGrids;
        to.gridStyle = from.gridStyle;
    } else if (key == K::exportSettings)
        to.exportSettings = from.exportSettings;
    else if (key == K::clipsContent)
        to.clipsContent = from.clipsContent;
    else if (key == K::reactions)
        to.reactions = from.reactions;
    else
        return false;
    return true;
}

} // namespace

void takeOverrides(Node& layer, const Node& earlier) {
    for (const std::string& key : *earlier.overrides)
        if (carryGroup(layer, earlier, key) && !layer.overrides->contains(key))
            layer.overrides.write().insert(key);
}

std::string namePath(const Document& doc, NodeID layer, NodeID instance) {
    std::vector<const std::string*> names;
    NodeID x = layer;
    for (std::int64_t steps = doc.nodeCount() + 1; steps-- > 0 && x != instance;) {
        const Node* n = doc.find(x);
        if (!n)
            break;
        names.push_back(&n->name);
        if (!n->parent)
            break;
        x = *n->parent;
    }
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (name != names.rbegin())
            path += namePathSeparator;
        path += **name;
    }
    return path;
}

std::int64_t score(const std::map<std::string, std::string>& candidate,
                   const std::map<std::string, std::string>& wanted, std::string_view must) {
    const auto a = candidate.find(std::string(must));
    const auto w = wanted.find(std::string(must));
    const bool inA = a != candidate.end();
    const bool inW = w != wanted.end();
    if (inA != inW || (inA && a->second != w->second))
        return -1;
    return std::count_if(wanted.begin(), wanted.end(), [&](const auto& entry) {
        const auto held = candidate.find(entry.first);
        return held != candidate.end() && held->second == entry.second;
    });
}

void swapInstance(Document& doc, NodeID instance, NodeID component) {
    const Node* in = doc.find(instance);
    const Node* kn = doc.find(component);
    if (!in || in->kind != NodeKind::instance || in->componentID == component || !kn ||
        kn->kind != NodeKind::component || closesComponentLoop(doc, component, instance))
        return;
    const Node target = *kn;
    const std::optional<NodeID> set = Components::componentSet(doc, component);
    const std::string name = set ? doc.find(*set)->name : target.name;
    const std::vector<ComponentPropertyDef> defs = propDefinitions(doc, component);

    doc.withoutOverrides([&](Document& d) {
        // The layers the user changed, by name path; of two with one path, the first in document
        // order (the walk takes siblings last to first, so the later write wins).
        std::map<std::string, Node> remembered;
        for (NodeID layer : d.descendants(instance)) {
            const Node& n = *d.find(layer);
            if (!n.overrides->empty())
                remembered.insert_or_assign(namePath(d, layer, instance), n);
        }

        d.mutate(instance, [&](Node& n) {
            const bool nested = n.sourceID && n.componentID != n.sourceID;
            n.componentID = component;
            if (nested)
                n.overrides.write().insert(componentOverrideKey);
            else
                n.sourceID = component;
            // A nested instance takes its name from the layer it mirrors, as every synchronisation of
            // its outer instance would put back: it keeps it.
            if (!nested && !n.overrides->contains(std::string(OverrideKey::name)))
                n.name = name;
            // A nested instance's values follow the layer it mirrors unless overridden: every
            // synchronisation of its outer instance puts them back, on each peer at another time, so
            // they are left as they are (a property they lack shows its default all the same).
            if (!nested || n.overrides->contains(std::string(OverrideKey::propValues)))
                n.propValues = propertyValues(defs, *n.propValues);
            adoptAsInstance(n, target);
        });

        syncChildren(d, instance, component);

        if (!remembered.empty())
            for (NodeID layer : d.descendants(instance)) {
                const auto earlier = remembered.find(namePath(d, layer, instance));
                if (earlier != remembered.end())
                    d.mutate(layer, [&](Node& n) { takeOverrides(n, earlier->second); });
            }

        // A nested instance swapped by hand shows the user's choice with the override a property's
        // choice sets too; the mark tells the synchronisations of this step, before the step is sent,
        // that the swap is the user's own.
        const bool nested = Components::isInsideInstance(d, instance);
        if (nested)
            d.writeSync().nodeStamps[instance][NodeSync::handSwapKey] = SyncStamp::zero();
        applyProps(d, instance);
        // A property of the instance around may choose this one's component; its choice stands, as
        // every synchronisation of that instance would put it back.
        if (const std::optional<NodeID> around = Components::enclosingInstance(d, instance))
            applyProps(d, *around);
        // Where it did, the layer shows the property's choice, not the user's swap.
        const Node* now = d.find(instance);
        if (nested && now && now->componentID != component)
            NodeSync::dropHandSwap(d, instance);
    });
}

void setProp(Document& doc, NodeID instance, std::string_view propertyID, PropValue value) {
    const Node* in = doc.find(instance);
    if (!in || in->kind != NodeKind::instance || !in->componentID)
        return;
    const NodeID c = *in->componentID;
    const std::vector<ComponentPropertyDef> defs = propDefinitions(doc, c);
    const auto def = std::find_if(defs.begin(), defs.end(),
                                  [&](const ComponentPropertyDef& d) { return d.id == propertyID; });
    if (def == defs.end())
        return;

    const std::optional<NodeID> set = Components::componentSet(doc, c);
    if (const std::string* wantedValue = value.stringValue();
        def->type == ComponentPropertyType::variant && wantedValue && set) {
        std::map<std::string, std::string> wanted = *doc.find(c)->variantProps;
        wanted[def->name] = *wantedValue;
        std::optional<NodeID> best;
        std::int64_t bestScore = 0;
        for (NodeID candidate : doc.children(*set)) {
            const Node* cn = doc.find(candidate);
            if (!cn || cn->kind != NodeKind::component)
                continue;
            const std::int64_t s = score(*cn->variantProps, wanted, def->name);
            if (!best || s > bestScore) {
                best = candidate;
                bestScore = s;
            }
        }
        if (!best)
            return;
        const std::map<std::string, std::string>& carried = *doc.find(*best)->variantProps;
        if (const auto held = carried.find(def->name); held != carried.end() && held->second == *wantedValue)
            swapInstance(doc, instance, *best);
        return;
    }

    if (const NodeID* chosen = value.nodeValue(); chosen && closesComponentLoop(doc, *chosen, instance))
        return;
    // Written with the document's own recording, so that a user's choice is kept as an override.
    doc.mutate(instance, [&](Node& n) { n.propValues.write()[def->id] = std::move(value); });
    showPropValues(doc, instance);
}

void showPropValues(Document& doc, NodeID instance) {
    // A nested instance's choices are weighed against what its outermost instance's expansion holds
    // around it (a component shown higher up may not show again below), which applying its values on
    // their own cannot see. Every peer that merges the value builds the outermost instance again; so
    // does this one, or it would show a choice they refuse.
    if (const std::optional<NodeID> outermost = Components::outermostInstance(doc, instance);
        outermost && *outermost != instance) {
        syncInstance(doc, *outermost);
        return;
    }
    applyProps(doc, instance);
}

void resetOverrides(Document& doc, NodeID layer) {
    const std::optional<NodeID> outermost = Components::outermostInstance(doc, layer);
    if (!outermost)
        return;
    doc.withoutOverrides([&](Document& d) {
        std::vector<NodeID> ids{layer};
        const std::vector<NodeID> below = d.descendants(layer);
        ids.insert(ids.end(), below.begin(), below.end());
        for (NodeID id : ids)
            d.mutate(id, [](Node& n) {
                if (!n.overrides->empty())
                    n.overrides = std::set<std::string>{};
            });
    });
    syncInstance(doc, *outermost);
}

} // namespace pelto
