#pragma once

// Checks shared by the document tests: the tree invariants every write must keep, and a small way to
// build trees.

#include "core/document/tree/Document.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace pelto::testing {

inline std::string describe(NodeID id) {
    return "(" + std::to_string(id.client()) + ", " + std::to_string(id.local()) + ")";
}

inline std::string describe(const std::vector<NodeID>& ids) {
    std::string out;
    for (NodeID id : ids)
        out += (out.empty() ? "" : " ") + describe(id);
    return "[" + out + "]";
}

/// The first broken tree invariant, or an empty text: every listed child exists and names its
/// lister; each stored layer with a stored parent is listed there exactly once; children lists and
/// the page list are sorted by (key, id); no layer is its own ancestor; each parentless page is
/// listed once in the page list and nothing else is.
inline std::string treeProblem(const Document& doc) {
    const std::vector<NodeID> ids = doc.allNodeIDs();
    auto sorted = [&](const std::vector<NodeID>& list) {
        for (std::size_t i = 1; i < list.size(); ++i) {
            const std::string& a = doc.find(list[i - 1])->position;
            const std::string& b = doc.find(list[i])->position;
            if (!(OrderKey::less(a, b) || (a == b && list[i - 1].raw < list[i].raw)))
                return false;
        }
        return true;
    };
    for (NodeID id : ids) {
        const Node& n = *doc.find(id);
        for (NodeID c : *n.children) {
            const Node* child = doc.find(c);
            if (!child)
                return describe(id) + " lists " + describe(c) + ", which is not stored";
            if (child->parent != id)
                return describe(id) + " lists " + describe(c) + ", which names another parent";
        }
        if (!sorted(*n.children))
            return "children of " + describe(id) + " are not in key order: " + describe(*n.children);
        if (n.parent) {
            if (const Node* p = doc.find(*n.parent)) {
                const auto listed = std::count(p->children->begin(), p->children->end(), id);
                if (listed != 1)
                    return describe(id) + " is listed " + std::to_string(listed) + " times by its parent";
            }
        }
        // No layer is its own ancestor: a walk up ends within the layer count.
        NodeID x = id;
        std::int64_t steps = 0;
        for (const Node* w = &n; w && w->parent; w = doc.find(x)) {
            x = *w->parent;
            if (x == id || ++steps > doc.nodeCount())
                return describe(id) + " lies on its own parent chain";
        }
        const bool listedPage = std::count(doc.pages().begin(), doc.pages().end(), id) == 1;
        const bool topPage = n.kind == NodeKind::page && !n.parent;
        if (topPage != listedPage)
            return describe(id) + (topPage ? " is a page missing from" : " is wrongly in") + " the page list";
    }
    for (NodeID p : doc.pages())
        if (!doc.contains(p))
            return "the page list names " + describe(p) + ", which is not stored";
    if (!sorted(doc.pages()))
        return "the page list is not in key order";
    return "";
}

/// The stored keys of the listed layers, in list order.
inline std::vector<std::string> keysOf(const Document& doc, const std::vector<NodeID>& ids) {
    std::vector<std::string> out;
    for (NodeID id : ids)
        out.push_back(doc.contains(id) ? doc.find(id)->position : "(missing)");
    return out;
}

inline std::vector<std::string> namesOf(const Document& doc, const std::vector<NodeID>& ids) {
    std::vector<std::string> out;
    for (NodeID id : ids)
        out.push_back(doc.contains(id) ? doc.find(id)->name : "(missing)");
    return out;
}

/// The first page of a new document.
inline NodeID firstPage(const Document& doc) {
    return doc.pages().front();
}

/// Adds a layer named `name` at the end of `parent`'s children.
inline NodeID add(Document& doc, NodeKind kind, NodeID parent, std::string name) {
    return doc.create(kind, std::move(name), parent);
}

} // namespace pelto::testing
