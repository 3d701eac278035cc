#include "core/document/components/InstanceSync.h"

#include "core/coding/Utf16.h"
#include "core/document/components/Components.h"
#include "core/document/styles/Bindings.h"
#include "core/document/sync/NodeSync.h"
#include "core/model/OverrideKey.h"
#include "core/model/TextLimit.h"

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

namespace pelto {

namespace {

bool swapped(const Node& n) {
    return n.kind == NodeKind::instance && n.overrides->contains(componentOverrideKey);
}

// The groups the inner adoption keeps although no one can override them: a mirror made them a copy
// of its source's when it was made. Made at different times on different peers, the copies would
// differ for good once the source changed, so mirrors follow them too.
void followKept(Node& mirror, const Node& source) {
    static const std::vector<const SyncGroup*> kept = [] {
        std::vector<const SyncGroup*> out;
        for (const char* name : {"componentProps", "prototype", "background", "moodboard", "briefing"})
            out.push_back(NodeSync::group(name));
        return out;
    }();
    for (const SyncGroup* g : kept)
        g->copy(source, mirror);
}

// The expansion of one synchronisation. Recording is off while it runs; the callers see to that.
//
// A component that contains an instance of itself would be copied into its own copy without end. Two
// rules stop that. First, a layer is never filled from a source that contains it (the copy would grow
// inside the tree being read). Second, each chain of calls keeps what it is expanding, from the
// outermost instance down: a component or plain source layer stands for itself, an instance source for
// the component it shows; meeting one of them again means the design contains itself, and the expansion
// stops there, leaving the layer where it stopped empty. A nested instance that a property chooses
// continues the chain of the instance around it, as the property's binding and values are part of the
// design being expanded; it does so whether the property applies the choice now or chose it before (a
// chain started afresh there would copy what the previous synchronisation built below the chosen
// component, one level deeper each time). One swapped by hand starts a chain afresh: the swap is a
// record of that one layer, which no copy carries, so the design cannot repeat through it. Whatever
// builds a layer on its own (a swapped nested instance synchronised by itself, a swap, the properties
// of one instance, a choice shown deep among an instance's layers) starts from the chain and depth
// with which its outermost instance's expansion reaches that layer (`chainInside`, `chainAt`),
// mirrored components between them included. So the layer ends as that expansion leaves it, whichever
// ran last, and a copy kept since before the design came to contain itself loses the layers a copy
// built afresh never has. Last, no chain goes deeper than `maxExpansionDepth` nested instances, and no
// mirror nests deeper than the document's nesting limit. So one synchronisation builds what any
// number of them build.
class Mirroring {
public:
    explicit Mirroring(Document& doc) : doc_(doc) {}

    // Builds the layers of `target` from `source` with the chain and depth with which the expansion of
    // its outermost instance reaches it, so that a layer built on its own (a swap, an instance
    // synchronised by itself) ends as that expansion leaves it, whichever of the two ran last.
    void children(NodeID target, NodeID source) {
        std::vector<NodeID> expanding;
        std::int64_t depth = 0;
        const Node* tn = doc_.find(target);
        const std::optional<NodeID> parent = doc_.parent(target);
        if (!tn || !parent || !Components::isInsideInstance(doc_, target) ||
            !chainInside(*parent, expanding, depth)) {
            children(target, source, expanding, 0);
            return;
        }
        if (tn->kind == NodeKind::instance) {
            if (swapped(*tn) && !tn->propRefs->contains(chooserField))
                expanding.clear();
            ++depth;
        }
        children(target, source, expanding, depth);
    }

    // Builds a swapped nested instance on its own as the expansion of its outermost instance builds
    // it: with the chain of what the layers around it were expanded from, and their depth.
    void swappedNested(NodeID i, NodeID component) {
        const Node* in = doc_.find(i);
        const std::optional<NodeID> parent = doc_.parent(i);
        std::vector<NodeID> chain;
        std::int64_t depth = 0;
        if (!in || !parent || !chainInside(*parent, chain, depth))
            return;
        if (!in->propRefs->contains(chooserField))
            chain.clear();
        children(i, component, chain, depth + 1);
        chain.push_back(component);
        props(i, chain, depth + 1);
    }

    // Applies the instance's properties with the chain and depth with which the expansion of its
    // outermost instance reaches its own layers.
    void props(NodeID instance) {
        std::vector<NodeID> chain;
        std::int64_t depth = 0;
        if (!chainInside(instance, chain, depth))
            return;
        props(instance, chain, depth);
    }

private:
    void children(NodeID target, NodeID source, std::vector<NodeID>& expanding, std::int64_t depth);
    // `chain` holds what the instance's layers were expanded from, as `expanding` does for `children`:
    // a property that chooses one of those for a nested instance would make the design contain itself,
    // through the defaults of its own properties, and is not applied.
    void props(NodeID instance, const std::vector<NodeID>& chain, std::int64_t depth);

    // What the expansion pushes on its chain for the layer `an` on the way down, and whether the layer
    // is a nested instance (one level deeper): the component a swapped nested instance shows (one
    // swapped by hand, without a binding, starts the chain afresh), the component of the instance a
    // mirror mirrors, else the layer it mirrors. A layer that mirrors nothing adds nothing.
    void pushExpanded(const Node& an, std::vector<NodeID>& chain, std::int64_t& depth) const {
        if (swapped(an) && an.componentID && doc_.find(*an.componentID)) {
            if (!an.propRefs->contains(chooserField))
                chain.clear();
            chain.push_back(*an.componentID);
            ++depth;
        } else if (const Node* sn = an.sourceID ? doc_.find(*an.sourceID) : nullptr) {
            const bool nested = sn->kind == NodeKind::instance;
            chain.push_back(nested && sn->componentID ? *sn->componentID : *an.sourceID);
            depth += nested ? 1 : 0;
        }
    }

    // The chain and depth with which the expansion of t's outermost instance builds t's own layers:
    // what each layer from that instance down to t itself was expanded from, and how many nested
    // instances deep t lies. False where t lies in no instance.
    bool chainInside(NodeID t, std::vector<NodeID>& chain, std::int64_t& depth) const {
        const std::optional<NodeID> outer = Components::outermostInstance(doc_, t);
        if (!outer)
            return false;
        std::vector<NodeID> path; // t up to the outermost instance
        for (std::optional<NodeID> p = t; p; p = doc_.parent(*p)) {
            path.push_back(*p);
            if (*p == *outer)
                break;
        }
        chain.clear();
        depth = 0;
        for (auto a = path.rbegin(); a != path.rend(); ++a) {
            const Node* an = doc_.find(*a);
            if (!an)
                return false;
            if (*a != *outer)
                pushExpanded(*an, chain, depth);
            else if (an->componentID)
                chain.push_back(*an->componentID);
        }
        return true;
    }

    // The chain with which the expansion builds d, a layer among instance i's own layers: `chain`
    // (what i's own layers are expanded from) and what each layer between i and d was expanded from.
    // A choice shown or withdrawn on d builds its layers with it, as the expansion reaching d would.
    std::vector<NodeID> chainAt(NodeID i, NodeID d, const std::vector<NodeID>& chain) const {
        std::vector<NodeID> between;
        for (std::optional<NodeID> p = doc_.parent(d); p && *p != i; p = doc_.parent(*p))
            between.push_back(*p);
        std::vector<NodeID> out = chain;
        std::int64_t unused = 0;
        for (auto a = between.rbegin(); a != between.rend(); ++a)
            if (const Node* an = doc_.find(*a))
                pushExpanded(*an, out, unused);
        return out;
    }

    // A choice that would now make the design contain itself is not shown. A peer that applied it
    // before the loop closed goes back to the source's component, as the peers that never applied it
    // show, so that the layer does not depend on which arrived first. So does a peer that shows an
    // earlier choice of the property: a peer that merged the loop before the new choice never left it.
    void withdrawChoice(NodeID d, const std::vector<NodeID>& chain, std::int64_t depth) {
        const Node* current = doc_.find(d);
        if (!current || !current->overrides->contains(componentOverrideKey) || !current->sourceID)
            return;
        const NodeID s = *current->sourceID;
        const Node* sn = doc_.find(s);
        if (!sn || sn->kind != NodeKind::instance)
            return;
        const Node source = *sn;
        doc_.mutate(d, [&](Node& n) {
            n.overrides.write().erase(componentOverrideKey);
            n.componentID = source.componentID;
            n.adopt(source, false);
        });
        std::vector<NodeID> expanding = chain;
        children(d, s, expanding, depth + 1);
        if (source.componentID)
            expanding.push_back(*source.componentID);
        props(d, expanding, depth + 1);
    }

    // Whether the mirror of a nested instance shows a component of its own while the binding that let
    // a property choose it is gone: the mirror still carries the binding, adopted while it stood, and
    // its source no longer does.
    static bool bindingGone(const Node* mirror, const Node& source) {
        return mirror && mirror->overrides->contains(componentOverrideKey) &&
               mirror->propRefs->contains(chooserField) && !source.propRefs->contains(chooserField);
    }

    // Whether the mirror m of a nested instance shows `component` as a choice of its own (a "component"
    // override, not a swap a peer sent) while its source shows that very component. A mirror built
    // afresh there is a copy of its source, with the source's own values, and the property, choosing
    // what it already shows, changes nothing; one that showed the choice first would otherwise keep it
    // as its own, so the mirror would differ by the order in which the property's writes and the
    // source's swap arrived. So m follows its source again, as a fresh one does. A sent swap stays.
    [[nodiscard]] bool choiceIsTheSource(NodeID m, NodeID component) const {
        const Node* mn = doc_.find(m);
        if (!mn || !mn->overrides->contains(componentOverrideKey) || !mn->sourceID || holdsSentSwap(m))
            return false;
        const Node* sn = doc_.find(*mn->sourceID);
        return sn && sn->kind == NodeKind::instance && sn->componentID == component;
    }

    // Whether the nested instance shows the property's choice only because its source shows it too,
    // though it holds a swap of its own that a peer sent. A sent swap keeps the choice the
    // mirror's own (see `choiceIsTheSource`); a mirror without the override got there only by a
    // withdrawal while the choice closed a loop, which peers that never saw the loop never made.
    // Once the choice may show again, the mirror shows it as its own, as on those peers.
    [[nodiscard]] bool choiceLostBySentSwap(const Node& mirror) const {
        return !mirror.overrides->contains(componentOverrideKey) && mirror.sourceID &&
               holdsSentSwap(mirror.id);
    }

    // A swap of m itself: one a peer sent (or this peer, in a step sent since), whose stamp every peer
    // holds, or one the user made here in the step not sent yet. A write of the group that left m
    // following its source (a property's choice withdrawn in the sender's step) is none: were it
    // taken for one, the next synchronisation would show the property's choice as m's own, on the
    // sender and on every peer that merged it, and m would differ from what its records build.
    [[nodiscard]] bool holdsSentSwap(NodeID m) const {
        const GroupStamps* stamps = doc_.sync().nodeStamps.find(m);
        return stamps && ((stamps->contains(componentGroup) && !NodeSync::holdsSentReset(*stamps)) ||
                          stamps->contains(NodeSync::handSwapKey));
    }

    // A nested instance bound to a property that chooses nothing now: the instance's component no
    // longer defines the property, its value names no component, or it is of another type. A copy
    // built afresh there shows what its source shows, or a swap of the copy itself that a peer sent.
    // One that showed the property's choice while it chose keeps it otherwise, and a peer that
    // merged the change of the definitions first never made that choice: the copy would differ by
    // the order of arrival. So it shows what a fresh one does. The user's own swap, sent or not, stays.
    void nothingChosen(NodeID d, const std::vector<NodeID>& chain, std::int64_t depth) {
        const Node* current = doc_.find(d);
        if (!current || current->kind != NodeKind::instance ||
            !current->overrides->contains(componentOverrideKey) || !current->sourceID)
            return;
        const Node* sn = doc_.find(*current->sourceID);
        if (!sn || sn->kind != NodeKind::instance)
            return;
        if (!holdsSentSwap(d)) {
            withdrawChoice(d, chain, depth);
            return;
        }
        const GroupStamps* stamps = doc_.sync().nodeStamps.find(d);
        const std::optional<NodeID> sent = stamps ? NodeSync::sentComponent(*stamps) : std::nullopt;
        const Node* k = sent ? doc_.find(*sent) : nullptr;
        if (!k || k->kind != NodeKind::component || current->componentID == sent ||
            std::find(chain.begin(), chain.end(), *sent) != chain.end() ||
            closesComponentLoop(doc_, *sent, d))
            return;
        show(d, *sent, chain, depth);
    }

    // Shows `component` on the nested instance d, with the override "component", and builds its layers.
    void show(NodeID d, NodeID component, const std::vector<NodeID>& chain, std::int64_t depth) {
        const Node* k = doc_.find(component);
        if (!k)
            return;
        const Node shown = *k;
        doc_.mutate(d, [&](Node& n) {
            n.componentID = component;
            n.overrides.write().insert(componentOverrideKey);
            adoptAsInstance(n, shown);
        });
        std::vector<NodeID> deeper = chain;
        children(d, component, deeper, depth + 1);
        deeper.push_back(component);
        props(d, deeper, depth + 1);
    }

    // Whether the mirror shows a component only because a property chose it, through a binding its
    // source no longer has. The choice was worked out here, from the binding, while it stood; peers
    // that merged the binding's removal first never made it, and the removal tells nothing more. So
    // the mirror follows its source again, as on those peers. A swap of the mirror itself that a peer
    // sent (a write of its group "component", whose stamp the mirror holds) is a record every peer
    // merges: it stays.
    bool choiceLeftUnbound(NodeID m, const Node& source) const {
        return source.kind == NodeKind::instance && bindingGone(doc_.find(m), source) && !holdsSentSwap(m);
    }

    // The same, seen from the mirror while its source is brought in step: a bound mirror whose source,
    // bound too, has come to show the component the property chose for it.
    bool choiceShownBySource(NodeID m, const Node& source) const {
        const Node* mn = doc_.find(m);
        return mn && mn->componentID && mn->propRefs->contains(chooserField) &&
               source.propRefs->contains(chooserField) && choiceIsTheSource(m, *mn->componentID);
    }

    // The component a swap of the mirror that a peer sent named, where a property chose another one
    // over it through a binding its source no longer has: the mirror shows the swap again, as on the
    // peers that merged the swap while no property chose. None where nothing is to change.
    std::optional<NodeID> swapShownAgain(NodeID m, const Node& source) const {
        if (source.kind != NodeKind::instance)
            return std::nullopt;
        const Node* mn = doc_.find(m);
        if (!bindingGone(mn, source) || !holdsSentSwap(m))
            return std::nullopt;
        const std::optional<NodeID> sent = NodeSync::sentComponent(*doc_.sync().nodeStamps.find(m));
        return sent != mn->componentID ? sent : std::nullopt;
    }

    // Whether a property's value names a component that exists.
    [[nodiscard]] bool choosesComponent(const PropValue* v) const {
        const NodeID* chosen = v ? v->nodeValue() : nullptr;
        const Node* k = chosen ? doc_.find(*chosen) : nullptr;
        return k && k->kind == NodeKind::component;
    }

    static constexpr const char* chooserField = "mainComponent";
    static constexpr const char* componentGroup = "component";

    // Where the expansion stops, an instance or mirrored layer shows nothing. Keeping what it showed
    // before would keep whatever the design was when the loop closed, which differs from peer to peer
    // with the order in which their changes arrived. A layer that mirrors nothing keeps its children:
    // they are no copies.
    void stop(NodeID t) {
        const Node* tn = doc_.find(t);
        if (!tn || tn->children->empty() || (tn->kind != NodeKind::instance && !tn->sourceID))
            return;
        for (NodeID c : doc_.children(t))
            doc_.remove(c);
        doc_.mutate(t, [](Node& n) { n.children = std::vector<NodeID>{}; });
    }

    Document& doc_;
};

void Mirroring::children(NodeID t, NodeID s, std::vector<NodeID>& expanding, std::int64_t depth) {
    const Node* tn = doc_.find(t);
    const Node* sn = doc_.find(s);
    if (!tn || !sn || t == s)
        return;
    const NodeID expanded = sn->kind == NodeKind::instance && sn->componentID ? *sn->componentID : s;
    // A component may gain levels after an instance of it was placed deep in the tree; its mirrors
    // end where they would nest deeper than any layer may.
    if (depth > maxExpansionDepth || doc_.nestingDepth(t) >= Document::maxDepth || doc_.isDescendant(t, s) ||
        std::find(expanding.begin(), expanding.end(), expanded) != expanding.end()) {
        stop(t);
        return;
    }
    expanding.push_back(expanded);

    // Source id → mirror; of two children with one source, the later one.
    std::map<NodeID, NodeID> index;
    for (NodeID c : *tn->children)
        if (const Node* cn = doc_.find(c); cn && cn->sourceID)
            index[*cn->sourceID] = c;

    // The source children that exist, once each, and the keys their mirrors take: their own, unless
    // some are equal (peers that inserted at one place at the same time). The source list orders
    // those by id, but the mirrors' ids differ on every peer, so the mirrors then take strictly
    // ascending keys worked out from the source list alone, the same on every peer.
    std::vector<NodeID> sourceChildren;
    std::vector<std::string> keys;
    {
        std::unordered_set<NodeID> seen;
        for (NodeID sc : *sn->children) {
            if (const Node* scn = doc_.find(sc); scn && seen.insert(sc).second) {
                sourceChildren.push_back(sc);
                keys.push_back(scn->position);
            }
        }
        if (auto strict = OrderKey::repair(keys, sourceChildren, OrderKey::RepairMode::strict))
            keys = std::move(*strict);
    }

    std::vector<NodeID> list;
    list.reserve(sourceChildren.size());
    for (std::size_t j = 0; j < sourceChildren.size(); ++j) {
        const NodeID sc = sourceChildren[j];
        const Node* scn = doc_.find(sc);
        if (!scn)
            continue;
        const Node source = *scn; // the writes below may replace the box
        NodeID m;
        if (const auto found = index.find(sc); found != index.end()) {
            m = found->second;
            index.erase(found);
            const bool unbound = choiceLeftUnbound(m, source);
            const bool chosenAsSourceShows = choiceShownBySource(m, source);
            const std::optional<NodeID> shownAgain = swapShownAgain(m, source);
            doc_.mutate(m, [&](Node& n) {
                n.kind = source.kind;
                n.position = keys[j];
                // A layer that is no instance shows no component of its own choosing: a swap or a
                // property that chose one for the mirror while its source was an instance ends with
                // that instance (detached since), as on the peers that built the mirror afterwards.
                if ((source.kind != NodeKind::instance || unbound || chosenAsSourceShows) &&
                    n.overrides->contains(componentOverrideKey)) {
                    n.overrides.write().erase(componentOverrideKey);
                    n.componentID = source.componentID;
                }
                if (shownAgain)
                    n.componentID = shownAgain;
                n.adopt(source, false);
                followKept(n, source);
            });
        } else {
            Node mirror = source;
            mirror.id = doc_.newID();
            mirror.parent = t;
            mirror.position = keys[j];
            mirror.children = std::vector<NodeID>{};
            mirror.sourceID = sc;
            mirror.overrides = std::set<std::string>{};
            m = mirror.id;
            doc_.put(std::move(mirror));
        }
        const Node* mn = doc_.find(m);
        if (!mn)
            continue; // a damaged tree listed it under an earlier sibling too, whose update removed it
        list.push_back(m);

        const Node* k = swapped(*mn) && mn->componentID ? doc_.find(*mn->componentID) : nullptr;
        std::vector<NodeID> inner; // what m's own layers were expanded from
        if (k) {
            const NodeID kid = *mn->componentID;
            const Node component = *k;
            const bool chosenByProperty = mn->propRefs->contains("mainComponent");
            doc_.mutate(m, [&](Node& n) { adoptAsInstance(n, component); });
            if (chosenByProperty) {
                children(m, kid, expanding, depth + 1);
                inner = expanding;
            } else {
                std::vector<NodeID> fresh;
                children(m, kid, fresh, depth + 1);
            }
            inner.push_back(kid);
        } else if (isContainer(source.kind)) {
            children(m, sc, expanding, source.kind == NodeKind::instance ? depth + 1 : depth);
            inner = expanding;
            inner.push_back(source.kind == NodeKind::instance && source.componentID ? *source.componentID
                                                                                    : sc);
        }
        // A nested instance's own property values reach its layers on every synchronisation, as they
        // do when they are set. Were they applied only when set, or only when the instance is
        // synchronised for its own component, its layers would show them or not depending on which
        // synchronisation ran last, which differs from peer to peer.
        if (const Node* now = doc_.find(m); now && now->kind == NodeKind::instance)
            props(m, inner, depth + 1);
    }

    // Mirrors whose source left, then children without a source and the earlier of two mirrors of
    // one source.
    for (const auto& [sourceID, child] : index)
        doc_.remove(child);
    const std::unordered_set<NodeID> kept(list.begin(), list.end());
    for (NodeID c : doc_.children(t)) {
        const Node* cn = doc_.find(c);
        if (cn && cn->parent == t && !kept.contains(c))
            doc_.remove(c);
    }
    doc_.mutate(t, [&](Node& n) { n.children = list; });
    doc_.rekey(list, OrderKey::RepairMode::lenient);

    expanding.pop_back();
}

void Mirroring::props(NodeID i, const std::vector<NodeID>& chain, std::int64_t depth) {
    const Node* in = doc_.find(i);
    if (!in || !in->componentID)
        return;
    const std::vector<ComponentPropertyDef> defs = propDefinitions(doc_, *in->componentID);
    // Only I's own layers can be bound to I's properties (those inside a nested instance follow that
    // instance), so the walk stops at the nested instances. Without properties, only a nested
    // instance bound to choose a component has anything to do: it chooses nothing.
    std::vector<NodeID> bound;
    {
        std::vector<NodeID> open(in->children->rbegin(), in->children->rend());
        // A subtree holds fewer layers than the document; a children list that loops stops here.
        for (std::int64_t left = doc_.nodeCount(); !open.empty() && left > 0; --left) {
            const NodeID d = open.back();
            open.pop_back();
            const Node* dn = doc_.find(d);
            if (!dn)
                continue;
            const bool instance = dn->kind == NodeKind::instance;
            if (defs.empty() ? instance && dn->propRefs->contains(chooserField) : !dn->propRefs->empty())
                bound.push_back(d);
            if (!instance)
                open.insert(open.end(), dn->children->rbegin(), dn->children->rend());
        }
    }
    if (defs.empty()) {
        for (NodeID d : bound)
            nothingChosen(d, chainAt(i, d, chain), depth);
        return;
    }
    const std::map<std::string, PropValue> values = propertyValues(defs, *in->propValues);

    for (NodeID d : bound) {
        const Node* dn = doc_.find(d);
        if (!dn)
            continue;
        const std::map<std::string, std::string> refs = *dn->propRefs;
        for (const auto& [field, propertyID] : refs) {
            const auto value = values.find(propertyID);
            const Node* current = doc_.find(d);
            if (!current)
                continue;
            if (field == chooserField &&
                !choosesComponent(value == values.end() ? nullptr : &value->second)) {
                nothingChosen(d, chainAt(i, d, chain), depth);
                continue;
            }
            if (value == values.end())
                continue;
            const PropValue& v = value->second;
            // A field the user changed on this very layer keeps the user's value, as it does against the
            // component. Setting it anyway would leave the value to whichever ran last, the user's edit
            // or a synchronisation, and a peer that merges the edit synchronises after it.
            const auto overridden = [&](std::string_view key) {
                return current->overrides->contains(std::string(key));
            };
            if (const bool* shown = v.boolValue(); shown && field == "visible") {
                if (!overridden(OverrideKey::visible))
                    doc_.mutate(d, [&](Node& n) { n.visible = *shown; });
            } else if (const std::string* characters = v.stringValue(); characters && field == "characters") {
                // A value longer than a text layer holds (from a file or a peer) leaves the layer as
                // it was rather than grow it past the limit.
                std::u16string wide = toUtf16(*characters);
                if (current->text && !overridden(OverrideKey::text) &&
                    !TextLimit::refusal(TextLimit::characterCount((*current->text)->characters),
                                        TextLimit::characterCount(wide)))
                    doc_.mutate(d, [&](Node& n) {
                        TextData& text = n.text->write();
                        text.characters = std::move(wide);
                        text.runs.clear();
                    });
            } else if (const NodeID* chosen = v.nodeValue(); chosen && field == "mainComponent") {
                const Node* k = doc_.find(*chosen);
                if (current->kind != NodeKind::instance || !k || k->kind != NodeKind::component)
                    continue;
                // Refused where the component named may show, by the records alone, a component
                // around this layer, or where the chain reaching the layer already holds it (a
                // mirrored component between the instance and the layer counts). So a design that
                // contains itself through property choices shows each component at most once on
                // any path down from its outermost instance, the repeated one showing its source's
                // component instead, whatever synchronisations ran before.
                const std::vector<NodeID> at = chainAt(i, d, chain);
                if (closesComponentLoop(doc_, *chosen, d) ||
                    std::find(at.begin(), at.end(), *chosen) != at.end()) {
                    withdrawChoice(d, at, depth);
                    continue;
                }
                if (choiceIsTheSource(d, *chosen)) {
                    withdrawChoice(d, at, depth);
                    continue;
                }
                if (current->componentID == *chosen && !choiceLostBySentSwap(*current))
                    continue;
                show(d, *chosen, at, depth);
            }
        }
    }
}

} // namespace

std::map<std::string, PropValue> propertyValues(const std::vector<ComponentPropertyDef>& defs,
                                                const std::map<std::string, PropValue>& own) {
    std::map<std::string, PropValue> values;
    for (const ComponentPropertyDef& def : defs) {
        const auto given = own.find(def.id);
        values.emplace(def.id, given != own.end() ? given->second : def.defaultValue);
    }
    return values;
}

const std::set<std::string_view>& groupsTakenUnlessOverridden() {
    static const std::set<std::string_view> groups{
        "opacity", "blendMode", "fills",       "strokes",      "stroke", "effects", "corners",
        "text",    "layout",    "layoutGrids", "clipsContent", "arc",    "shape",   "size"};
    return groups;
}

bool instanceTakes(std::string_view group, const Node& instance) {
    static const std::set<std::string_view> always{"vector", "mask", "guides"};
    if (always.contains(group))
        return true;
    return groupsTakenUnlessOverridden().contains(group) && !instance.overrides->contains(std::string(group));
}

void adoptAsInstance(Node& instance, const Node& component) {
    Cow<std::map<std::string, std::string>> own = instance.propRefs;
    instance.adopt(component, true);
    instance.propRefs = std::move(own);
}

void syncChildren(Document& doc, NodeID target, NodeID source) {
    doc.withoutOverrides([&](Document& d) { Mirroring(d).children(target, source); });
}

void applyProps(Document& doc, NodeID instance) {
    doc.withoutOverrides([&](Document& d) { Mirroring(d).props(instance); });
}

void syncInstance(Document& doc, NodeID instance) {
    const Node* in = doc.find(instance);
    if (!in || in->kind != NodeKind::instance || !in->componentID)
        return;
    const NodeID c = *in->componentID;
    const Node* cn = doc.find(c);
    // A layer that is no longer a component (a peer turned it back into a frame) is no design to copy.
    if (!cn || cn->kind != NodeKind::component)
        return;
    const Node component = *cn;
    doc.withoutOverrides([&](Document& d) {
        d.mutate(instance, [&](Node& n) {
            if (!n.sourceID)
                n.sourceID = c;
            adoptAsInstance(n, component);
        });
        Mirroring mirroring(d);
        if (swapped(*d.find(instance)) && Components::isInsideInstance(d, instance)) {
            mirroring.swappedNested(instance, c);
        } else {
            mirroring.children(instance, c);
            mirroring.props(instance);
        }
        applyBindingsUnder(d, instance);
    });
}

namespace {

// The outermost instances, inside components, around a nested instance whose component a property
// may choose. Whether such a choice would make the design contain itself reads the records of every
// component it may name (`componentsUsedBy`), so a change to any component can turn it on or off,
// though the instance it is made in did not change. They go through every synchronisation that
// follows a change to a component; else a peer would keep what it decided before the change arrived,
// and another peer that received the same records in another order, something else. A choice in an
// instance that no component holds never closes such a loop and depends on its own expansion alone.
std::set<NodeID> choosingInsideComponents(const Document& doc) {
    std::set<NodeID> out;
    for (const auto& entry : doc.nodes()) {
        const Node& n = entry.value->node;
        if (n.kind != NodeKind::instance || !n.propRefs->contains("mainComponent") ||
            !Components::isInsideInstance(doc, entry.key) || !Components::enclosingComponent(doc, entry.key))
            continue;
        if (const std::optional<NodeID> o = Components::outermostInstance(doc, entry.key))
            out.insert(*o);
    }
    return out;
}

// Whether a layer written since the change log was last taken (the step or merge under way, its
// synchronisations so far included) differs from its box before the first write in a record the
// weighing of choices reads: whether it stands and where (kind, parent, children, source), the
// component it shows, its property values, bindings and definitions, its swap by hand. Where none
// did, every choice stands as the last weighing left it; the layers the step changed go through the
// loop of `syncInstances` as before. So a step that only changes how layers look (fills, opacity)
// pays for no weighing. A caller that took the log while the step ran (the editor's transaction)
// hands the step's own first boxes as `stepBefore`; with neither, nothing tells what changed, and
// the choices are weighed.
bool choiceRecordsChanged(const Document& doc, const std::map<NodeID, NodeBox::Ptr>* stepBefore) {
    if (doc.changes().isEmpty() && (!stepBefore || stepBefore->empty()))
        return true;
    const auto changed = [&](const std::map<NodeID, NodeBox::Ptr>& before) {
        for (const auto& [id, box] : before) {
            const Node* now = doc.find(id);
            const Node* was = box ? &box->node : nullptr;
            if (!now || !was)
                return true;
            if (now->kind != was->kind || now->parent != was->parent || now->sourceID != was->sourceID ||
                *now->children != *was->children || now->componentID != was->componentID ||
                now->propValues != was->propValues || now->propRefs != was->propRefs ||
                now->propDefs != was->propDefs ||
                now->overrides->contains(componentOverrideKey) !=
                    was->overrides->contains(componentOverrideKey))
                return true;
        }
        return false;
    };
    return changed(doc.changes().before) || (stepBefore && changed(*stepBefore));
}

void syncInstancesAfter(Document& doc, const std::set<NodeID>& components,
                        const std::map<NodeID, NodeBox::Ptr>* stepBefore) {
    if (components.empty())
        return;
    doc.withoutOverrides([&](Document& d) {
        // Taken from the back; the components found around a synchronised instance go to the front, so
        // they follow after the work already listed. A component synchronised before an instance inside
        // it changed has copied that instance's old layers, so it goes through once more; the number
        // of rounds is bounded, for components that contain each other, by the number of components
        // met, which no chain of components that do not needs.
        std::deque<NodeID> work(components.begin(), components.end());
        std::map<NodeID, std::int64_t> rounds;
        const auto limit = [&] { return static_cast<std::int64_t>(rounds.size()) + 1; };
        // Every component around an instance whose layers changed holds it, not only the nearest one.
        // That may be the component being synchronised (a design that contains an instance of
        // itself): its instances synchronised before this one copied its old look, so it goes round
        // again.
        const auto followAround = [&](NodeID i) {
            std::set<NodeID> around;
            if (const std::optional<NodeID> p = d.parent(i))
                addComponentsContaining(d, *p, around);
            for (NodeID e : around)
                if (std::find(work.begin(), work.end(), e) == work.end())
                    work.push_front(e);
        };
        if (choiceRecordsChanged(d, stepBefore)) {
            for (NodeID o : choosingInsideComponents(d)) {
                const std::uint64_t stamp = d.subtreeStamp(o);
                syncInstance(d, o);
                if (d.subtreeStamp(o) != stamp)
                    followAround(o);
            }
        }
        while (!work.empty()) {
            const NodeID c = work.back();
            work.pop_back();
            if (!d.contains(c) || rounds[c] >= limit())
                continue;
            rounds[c] += 1;
            for (NodeID i : Components::instances(d, c)) {
                const Node* in = d.find(i);
                if (!in || !(in->sourceID == c || in->overrides->contains(componentOverrideKey)))
                    continue;
                const std::uint64_t stamp = d.subtreeStamp(i);
                syncInstance(d, i);
                // A property of the instance around chose this component; where the component now
                // holds that instance, the choice is withdrawn by the properties of the one around.
                if (const Node* now = d.find(i); now && now->propRefs->contains("mainComponent") &&
                                                 now->overrides->contains(componentOverrideKey) &&
                                                 closesComponentLoop(d, c, i))
                    if (const std::optional<NodeID> e = Components::enclosingInstance(d, i))
                        Mirroring(d).props(*e);
                if (d.subtreeStamp(i) == stamp)
                    continue; // nothing changed that the components around it copy
                followAround(i);
            }
        }
    });
}

} // namespace

void syncInstances(Document& doc, const std::set<NodeID>& components) {
    syncInstancesAfter(doc, components, nullptr);
}

void syncInstances(Document& doc, const std::set<NodeID>& components,
                   const std::map<NodeID, NodeBox::Ptr>& stepBefore) {
    syncInstancesAfter(doc, components, &stepBefore);
}

std::optional<NodeID> createInstance(Document& doc, NodeID component, NodeID parent,
                                     std::optional<std::int64_t> index) {
    const Node* cn = doc.find(component);
    if (!cn || cn->kind != NodeKind::component || !doc.contains(parent) ||
        closesComponentLoop(doc, component, parent))
        return std::nullopt;
    // The instance mirrors the component's whole subtree.
    doc.requireNestingRoom(parent, doc.subtreeHeight(component));
    const NodeID id = doc.newID();
    const std::optional<NodeID> set = Components::componentSet(doc, component);
    Node n(id, NodeKind::instance, set ? doc.find(*set)->name : cn->name);
    n.componentID = component;
    n.sourceID = component;
    adoptAsInstance(n, *cn);
    n.size = cn->size;
    auto fixedWhenFill = [](SizingMode m) { return m == SizingMode::fill ? SizingMode::fixed : m; };
    n.sizingH = fixedWhenFill(cn->sizingH);
    n.sizingV = fixedWhenFill(cn->sizingV);
    for (const ComponentPropertyDef& def : propDefinitions(doc, component))
        n.propValues.write()[def.id] = def.defaultValue;
    doc.insert(std::move(n), parent, index);
    doc.withoutOverrides([&](Document& d) {
        Mirroring mirroring(d);
        mirroring.children(id, component);
        mirroring.props(id);
        applyBindingsUnder(d, id);
    });
    return id;
}

} // namespace pelto
