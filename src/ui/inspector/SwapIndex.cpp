#include "ui/inspector/SwapIndex.h"

#include "core/document/components/Components.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "ui/controls/SlashName.h"

#include <set>

namespace pelto {

std::string ComponentNames::leaf(const std::string& name) {
    return SlashName::leaf(QString::fromStdString(name)).toStdString();
}

std::string ComponentNames::title(std::optional<NodeID> id, const Document& doc) {
    const Node* n = id ? doc.find(*id) : nullptr;
    if (!n) {
        return "Missing component";
    }
    if (const auto set = Components::componentSet(doc, *id)) {
        if (const Node* s = doc.find(*set)) {
            return leaf(s->name);
        }
    }
    return leaf(n->name);
}

std::vector<std::string> ComponentNames::folders(std::string_view name) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t slash = name.find('/', start);
        std::string_view piece = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) {
            piece.remove_prefix(1);
        }
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) {
            piece.remove_suffix(1);
        }
        if (!piece.empty()) {
            pieces.emplace_back(piece);
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    if (pieces.size() < 2) {
        return {};
    }
    pieces.pop_back();
    return pieces;
}

std::optional<NodeID> ComponentNames::variant(NodeID set, std::optional<NodeID> keeping, const Document& doc) {
    std::vector<NodeID> variants;
    if (const Node* s = doc.find(set)) {
        for (NodeID child : *s->children) {
            const Node* c = doc.find(child);
            if (c && c->kind == NodeKind::component) {
                variants.push_back(child);
            }
        }
    }
    if (keeping) {
        if (const Node* kept = doc.find(*keeping)) {
            for (NodeID v : variants) {
                if (doc.find(v)->name == kept->name) {
                    return v;
                }
            }
        }
    }
    return variants.empty() ? std::nullopt : std::optional(variants.front());
}

std::optional<NodeID> SwapIndex::Index::page(NodeID id, const Document& doc) {
    NodeID at = id;
    // A walk bounded by the node count survives a damaged parent chain that loops.
    for (std::size_t guard = std::size_t(doc.nodes().count()) + 1; guard > 0; --guard) {
        const Node* n = doc.find(at);
        if (!n || !n->parent) {
            return std::nullopt;
        }
        const Node* p = doc.find(*n->parent);
        if (p && p->kind == NodeKind::page) {
            return *n->parent;
        }
        at = *n->parent;
    }
    return std::nullopt;
}

std::optional<NodeID> SwapIndex::Index::topContainer(NodeID id, const Document& doc) {
    NodeID b = id;
    for (std::size_t guard = std::size_t(doc.nodes().count()) + 1; guard > 0; --guard) {
        const Node* n = doc.find(b);
        if (!n || !n->parent) {
            return std::nullopt;
        }
        const Node* p = doc.find(*n->parent);
        if (p && p->kind == NodeKind::page) {
            return b == id ? std::nullopt : std::optional(b);
        }
        b = *n->parent;
    }
    return std::nullopt;
}

std::vector<SwapIndex::Entry> SwapIndex::Index::build(const Document& doc, const std::vector<NodeID>& preferred) {
    std::vector<NodeID> candidates;
    if (!preferred.empty()) {
        for (NodeID id : preferred) {
            const Node* n = doc.find(id);
            if (n && n->kind == NodeKind::component) {
                candidates.push_back(id);
            }
        }
    } else {
        candidates = Components::allComponents(doc);
    }
    std::set<NodeID> pages;
    for (NodeID c : candidates) {
        if (const auto p = page(c, doc)) {
            pages.insert(*p);
        }
    }
    std::vector<Entry> out;
    std::set<NodeID> seen;
    for (NodeID c : candidates) {
        const auto set = Components::componentSet(doc, c);
        const NodeID key = set.value_or(c);
        if (!seen.insert(key).second) {
            continue;
        }
        const Node* k = doc.find(key);
        if (!k) {
            continue;
        }
        Entry e{.node = key, .component = c, .name = ComponentNames::leaf(k->name), .folders = {}, .isSet = bool(set)};
        if (pages.size() > 1) {
            if (const auto p = page(key, doc); p && doc.find(*p)) {
                e.folders.push_back(doc.find(*p)->name);
            }
        }
        if (const auto top = topContainer(key, doc); top && doc.find(*top)) {
            e.folders.push_back(ComponentNames::leaf(doc.find(*top)->name));
        }
        for (std::string& f : ComponentNames::folders(k->name)) {
            e.folders.push_back(std::move(f));
        }
        if (set && !k->children->empty()) {
            e.component = k->children->front();
        }
        out.push_back(std::move(e));
    }
    return out;
}

const std::vector<SwapIndex::Entry>& SwapIndex::Index::entries(const Editor& editor, const std::vector<NodeID>& preferred) {
    if (editor.revision() != revision_ || preferred != preferred_) {
        revision_ = editor.revision();
        preferred_ = preferred;
        entries_ = build(editor.document(), preferred);
        ++builds_;
    }
    return entries_;
}

} // namespace pelto
