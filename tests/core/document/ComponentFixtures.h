#pragma once

// A small way to build documents with components and instances for the component tests.

#include "core/coding/Utf16.h"
#include "core/document/components/Components.h"
#include "core/document/components/InstanceSync.h"
#include "core/document/tree/Document.h"

#include "DocumentChecks.h"

#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pelto::testing {

/// An opaque solid paint of `color`.
inline Paint solid(RGBA color) {
    return Paint::solid(color, 1);
}

/// A set of override keys.
inline std::set<std::string> keys(std::initializer_list<std::string_view> list) {
    std::set<std::string> out;
    for (std::string_view k : list)
        out.emplace(k);
    return out;
}

struct ComponentDoc {
    Document doc;
    NodeID page = doc.pages().front();

    NodeID layer(NodeKind kind, NodeID parent, std::string name,
                 const std::function<void(Node&)>& configure = {}) {
        return doc.create(kind, std::move(name), parent, std::nullopt, configure);
    }
    NodeID component(std::string name, NodeID parent) {
        return layer(NodeKind::component, parent, std::move(name));
    }
    NodeID component(std::string name) { return component(std::move(name), page); }
    NodeID rect(NodeID parent, std::string name, const std::function<void(Node&)>& configure = {}) {
        return layer(NodeKind::rectangle, parent, std::move(name), configure);
    }
    NodeID text(NodeID parent, std::string name, std::u16string characters) {
        return layer(NodeKind::text, parent, std::move(name),
                     [&](Node& n) { n.text = Cow<TextData>(TextData(characters, TextStyle())); });
    }
    NodeID instance(NodeID component, NodeID parent) { return *createInstance(doc, component, parent); }
    NodeID instance(NodeID component) { return instance(component, page); }
    /// An instance of `component` under `parent` stored the way a merge or an old file may bring it: no
    /// refusal of a loop it closes, no children.
    NodeID rawInstance(NodeID component, NodeID parent) {
        Node n(doc.newID(), NodeKind::instance, "Raw");
        n.componentID = component;
        n.sourceID = component;
        const NodeID id = n.id;
        doc.insert(std::move(n), parent);
        return id;
    }

    const Node& at(NodeID id) const { return *doc.find(id); }
    std::vector<NodeID> kids(NodeID id) const { return doc.children(id); }
    /// The child of `parent` that mirrors `source`; fails the test when there is none.
    NodeID mirrorOf(NodeID parent, NodeID source) const {
        for (NodeID c : doc.children(parent))
            if (doc.find(c)->sourceID == source)
                return c;
        ADD_FAILURE() << "no child of " << describe(parent) << " mirrors " << describe(source);
        return NodeID(0);
    }
    std::string characters(NodeID id) const {
        const Node& n = at(id);
        return n.text ? toUtf8((*n.text)->characters) : "(no text)";
    }
    /// After a change inside the component, as the editor does after a step.
    void follow(std::vector<NodeID> changed) { syncInstances(doc, componentsContaining(doc, changed)); }
};

} // namespace pelto::testing
