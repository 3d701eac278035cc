// The component queries and making a component. Every walk up the tree stops at the first id that
// does not resolve and never takes more steps than there are layers, so a damaged tree gives a wrong
// answer, never a hang.

#include "core/document/components/Components.h"

#include "core/model/OverrideKey.h"

#include <algorithm>
#include <deque>

namespace pelto {

namespace {

// Calls `visit` with the layer and then each ancestor while they resolve; stops early when `visit`
// returns true.
template <class Visit> void walkUp(const Document& doc, NodeID id, Visit&& visit) {
    NodeID x = id;
    for (std::int64_t steps = doc.nodeCount() + 1; steps-- > 0;) {
        const Node* n = doc.find(x);
        if (!n || visit(x, *n) || !n->parent)
            return;
        x = *n->parent;
    }
}

std::string quoted(const Document& doc, NodeID id) {
    const Node* n = doc.find(id);
    return "\"" + (n ? n->name : std::string()) + "\"";
}

} // namespace

std::optional<NodeID> Components::enclosingComponent(const Document& doc, NodeID id) {
    std::optional<NodeID> found;
    walkUp(doc, id, [&](NodeID x, const Node& n) {
        if (n.kind == NodeKind::component)
            found = x;
        return found.has_value();
    });
    return found;
}

std::optional<NodeID> Components::enclosingInstance(const Document& doc, NodeID id) {
    std::optional<NodeID> found;
    walkUp(doc, id, [&](NodeID x, const Node& n) {
        if (x != id && n.kind == NodeKind::instance)
            found = x;
        return found.has_value();
    });
    return found;
}

std::optional<NodeID> Components::outermostInstance(const Document& doc, NodeID id) {
    std::optional<NodeID> found;
    walkUp(doc, id, [&](NodeID x, const Node& n) {
        if (n.kind == NodeKind::instance)
            found = x;
        return false;
    });
    return found;
}

bool Components::isInsideInstance(const Document& doc, NodeID id) {
    return Components::enclosingInstance(doc, id).has_value();
}

std::vector<NodeID> Components::instances(const Document& doc, NodeID component) {
    std::vector<NodeID> out;
    for (const auto& entry : doc.nodes()) {
        const Node& n = entry.value->node;
        if (n.kind == NodeKind::instance && n.componentID == component)
            out.push_back(entry.key);
    }
    // The table iterates in ascending id order already; the sort only guards that promise.
    if (!std::is_sorted(out.begin(), out.end()))
        std::sort(out.begin(), out.end());
    return out;
}

std::vector<NodeID> Components::allComponents(const Document& doc) {
    std::vector<NodeID> out;
    for (NodeID page : doc.pages())
        for (NodeID d : doc.descendants(page))
            if (const Node* n = doc.find(d); n && n->kind == NodeKind::component)
                out.push_back(d);
    return out;
}

std::optional<NodeID> Components::componentSet(const Document& doc, NodeID id) {
    const Node* n = doc.find(id);
    if (!n || !n->parent)
        return std::nullopt;
    const Node* p = doc.find(*n->parent);
    return p && p->kind == NodeKind::componentSet ? n->parent : std::nullopt;
}

void addComponentsContaining(const Document& doc, NodeID id, std::set<NodeID>& out) {
    walkUp(doc, id, [&](NodeID x, const Node& n) {
        if (n.kind == NodeKind::component)
            out.insert(x);
        return false;
    });
}

std::vector<ComponentPropertyDef> propDefinitions(const Document& doc, NodeID component) {
    if (const std::optional<NodeID> set = Components::componentSet(doc, component))
        return *doc.find(*set)->propDefs;
    const Node* n = doc.find(component);
    return n ? *n->propDefs : std::vector<ComponentPropertyDef>();
}

std::optional<NodeID> makeComponent(Document& doc, NodeID id) {
    const Node* l = doc.find(id);
    if (!l || !l->parent || l->kind == NodeKind::page || Components::isInsideInstance(doc, id))
        return std::nullopt;
    if (l->kind == NodeKind::component)
        return id;
    if (l->kind == NodeKind::frame) {
        doc.mutate(id, [](Node& n) { n.kind = NodeKind::component; });
        return id;
    }

    const Rect bounds = l->frameInParent();
    const NodeID parent = *l->parent;
    // The wrapper adds a level above the layer's subtree; refused before anything is written.
    doc.requireNestingRoom(parent, 1 + doc.subtreeHeight(id));
    const std::optional<std::int64_t> at = doc.index(id);
    Node wrapper = Node::make(NodeKind::component, doc.newID(), l->name);
    wrapper.fills = std::vector<Paint>{};
    wrapper.clipsContent = false;
    wrapper.transform = AffineTransform::translation(bounds.minX(), bounds.minY());
    wrapper.size = {bounds.width(), bounds.height()};
    wrapper.constraints = l->constraints;
    wrapper.layoutChild = l->layoutChild;
    const NodeID c = wrapper.id;
    doc.insert(std::move(wrapper), parent, at);
    doc.move(id, c, std::nullopt, Document::Placement::keepAbsolute);
    return c;
}

namespace {

// The components a nested instance's layers could be made to show through one instance layer: the
// values of its instance-swap properties as written. A value counts whether or not a layer binds it
// now, since a binding a peer adds later makes it a choice without the value changing.
void addComponentsNamed(const Node& instance, std::deque<NodeID>& work) {
    for (const auto& [id, value] : *instance.propValues)
        if (const NodeID* named = value.nodeValue())
            work.push_back(*named);
}

} // namespace

// Read from the records peers exchange, never from what an expansion built: the components of the
// instances a design holds as its own layers, the swaps made by hand on the layers inside them, the
// property values written on instances and the defaults of the component's properties. What a
// nested instance currently shows because a property chose it is left out, and so is everything
// below it: that choice is what this question decides. Reading it would make the answer depend on
// which choices an earlier synchronisation applied, and two peers holding the same records could
// each keep a different one. The component a choice may name is still counted, through the value.
std::set<NodeID> componentsUsedBy(const Document& doc, NodeID component) {
    std::set<NodeID> used;
    std::deque<NodeID> work{component};
    std::vector<std::pair<NodeID, bool>> layers; // a layer, and whether an instance lies above it
    while (!work.empty()) {
        const NodeID k = work.front();
        work.pop_front();
        const Node* kn = doc.find(k);
        if (!kn || !used.insert(k).second)
            continue;
        for (const ComponentPropertyDef& def : propDefinitions(doc, k))
            if (const NodeID* named = def.defaultValue.nodeValue())
                work.push_back(*named);
        layers.clear();
        for (auto c = kn->children->rbegin(); c != kn->children->rend(); ++c)
            layers.emplace_back(*c, false);
        for (std::int64_t steps = doc.nodeCount(); !layers.empty() && steps-- > 0;) {
            const auto [x, inside] = layers.back();
            layers.pop_back();
            const Node* n = doc.find(x);
            if (!n)
                continue;
            if (n->kind == NodeKind::instance) {
                addComponentsNamed(*n, work);
                if (inside && n->propRefs->contains("mainComponent"))
                    continue; // what it shows, and all below, a property chooses
                const bool swappedHere = n->overrides->contains(std::string(OverrideKey::component));
                if (n->componentID && (!inside || swappedHere))
                    work.push_back(*n->componentID);
            }
            const bool below = inside || n->kind == NodeKind::instance;
            for (auto c = n->children->rbegin(); c != n->children->rend(); ++c)
                layers.emplace_back(*c, below);
        }
    }
    return used;
}

namespace {

// The nearest component enclosing `target` (itself included) that an instance of `component` would
// contain again.
std::optional<NodeID> loopClosing(const Document& doc, NodeID component, NodeID target) {
    if (!doc.contains(component) || !doc.contains(target))
        return std::nullopt;
    std::set<NodeID> enclosing;
    addComponentsContaining(doc, target, enclosing);
    if (enclosing.empty())
        return std::nullopt;
    const std::set<NodeID> used = componentsUsedBy(doc, component);
    std::optional<NodeID> closing;
    walkUp(doc, target, [&](NodeID x, const Node& n) {
        if (n.kind == NodeKind::component && used.contains(x))
            closing = x;
        return closing.has_value();
    });
    return closing;
}

} // namespace

bool closesComponentLoop(const Document& doc, NodeID component, NodeID target) {
    return loopClosing(doc, component, target).has_value();
}

std::optional<std::string> instanceCycle(const Document& doc, NodeID component, NodeID target) {
    const std::optional<NodeID> closing = loopClosing(doc, component, target);
    if (!closing)
        return std::nullopt;
    if (*closing == component)
        return "An instance of " + quoted(doc, component) + " cannot be placed inside " +
               quoted(doc, component) + " itself.";
    return "An instance of " + quoted(doc, component) + " cannot be placed inside " + quoted(doc, *closing) +
           ", because " + quoted(doc, component) + " contains an instance of " + quoted(doc, *closing) + ".";
}

} // namespace pelto
