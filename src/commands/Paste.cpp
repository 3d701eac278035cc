#include "commands/Paste.h"

#include "commands/Clipboard.h"
#include "commands/CommandFrame.h"
#include "commands/DeleteDuplicate.h"
#include "core/document/components/Components.h"
#include "core/document/components/InstanceSync.h"
#include "core/document/tree/Document.h"
#include "core/document/tree/TreeError.h"
#include "core/model/RectAlgebra.h"
#include "editor/Editor.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace pelto::commands {

namespace {

struct PasteSource {
    ClipboardPayload payload;
    /// The copied layers as they are, ids and links unchanged: where the subtree copies come from.
    Document scratch = Document::empty();
    bool sameDocument = false;
};

std::optional<PasteSource> readPasteSource(Editor& editor, std::string_view bytes) {
    std::optional<ClipboardPayload> payload = ClipboardPayload::decode(bytes);
    if (!payload)
        return std::nullopt;
    PasteSource source;
    source.sameDocument = payload->documentToken == documentToken(editor);
    for (const Node& node : payload->nodes)
        source.scratch.put(node);
    source.payload = std::move(*payload);
    return source;
}

void addPayloadImages(Document& d, const ClipboardPayload& payload) {
    for (const auto& [hash, bytes] : payload.images)
        if (!d.images()->contains(hash))
            (void)d.addImage(bytes);
}

// Whether a copy of the subtree at `root` under `parent` would put an instance inside its own
// component (directly or through nested instances).
bool copyClosesLoop(const Document& d, const Document& scratch, NodeID root, NodeID parent) {
    std::vector<NodeID> subtree = scratch.descendants(root);
    subtree.push_back(root);
    std::set<NodeID> shown;
    for (const NodeID id : subtree)
        if (const Node* n = scratch.find(id); n && n->kind == NodeKind::instance && n->componentID)
            shown.insert(*n->componentID);
    return std::any_of(shown.begin(), shown.end(), [&](NodeID component) {
        return d.contains(component) && closesComponentLoop(d, component, parent);
    });
}

// Prototype destinations of a copy from another document: those that named a copied layer name its
// copy; the rest would name unrelated layers here, so they are cleared.
void remapDestinations(Document& d, const std::map<NodeID, NodeID>& copies) {
    for (const auto& [from, to] : copies) {
        const Node* node = d.find(to);
        if (!node || node->reactions->empty())
            continue;
        d.mutate(to, [&](Node& n) {
            for (Reaction& reaction : n.reactions.write())
                for (ProtoAction& action : reaction.actions)
                    if (action.destination) {
                        const auto found = copies.find(*action.destination);
                        action.destination =
                            found == copies.end() ? std::nullopt : std::optional<NodeID>(found->second);
                    }
        });
    }
}

struct PastePlacement {
    NodeID parent;
    std::optional<std::int64_t> index;
    Point offset;
    /// The layer the copy replaces, whose constraints and layout-child settings the copy takes.
    const Node* replaced = nullptr;
};

// Copies one root of the record into the document; its id, or nothing when no layer was made.
std::optional<NodeID> pasteRoot(Document& d, const PasteSource& source, NodeID root,
                                const PastePlacement& at) {
    const Node* copied = source.scratch.find(root);
    if (!copied || !d.contains(at.parent))
        return std::nullopt;
    const AffineTransform placed =
        copied->transform.concatenating(AffineTransform::translation(at.offset.x, at.offset.y))
            .concatenating(d.absoluteTransform(at.parent).inverted());
    std::optional<std::int64_t> index = at.index;
    if (index)
        index = std::clamp<std::int64_t>(*index, 0, static_cast<std::int64_t>(d.children(at.parent).size()));

    if (source.sameDocument && copied->kind == NodeKind::component)
        if (const Node* main = d.find(root); main && main->kind == NodeKind::component) {
            std::optional<NodeID> instance;
            try {
                instance = createInstance(d, root, at.parent, index);
            } catch (const TreeError&) {
                // Too deep under this parent; a copy of the component would be too.
                return std::nullopt;
            }
            if (instance) {
                d.mutate(*instance, [&](Node& n) { n.transform = placed; });
                return instance;
            }
        }
    if (source.sameDocument && copyClosesLoop(d, source.scratch, root, at.parent))
        return std::nullopt;

    const bool foreign = !source.sameDocument;
    const auto adapt = [&](Node& copy, const Node& from) {
        if (foreign) {
            copy.fillStyle.reset();
            copy.strokeStyle.reset();
            copy.textStyle.reset();
            copy.effectStyle.reset();
            copy.gridStyle.reset();
            if (!copy.bindings->empty())
                copy.bindings.write().clear();
            if (!copy.explicitModes->empty())
                copy.explicitModes.write().clear();
            copy.sourceID.reset();
            if (!copy.overrides->empty())
                copy.overrides.write().clear();
            if (copy.kind == NodeKind::instance) {
                copy.kind = NodeKind::frame;
                copy.componentID.reset();
            }
        }
        if (from.id == root) {
            copy.transform = placed;
            if (at.replaced) {
                copy.constraints = at.replaced->constraints;
                copy.layoutChild = at.replaced->layoutChild;
            }
        }
    };
    std::optional<Document::Clone> clone;
    try {
        clone = d.cloneSubtree(root, &source.scratch, at.parent, index, adapt);
    } catch (const TreeError&) {
        // Too deep under this parent: this root is left out, the others still come.
        return std::nullopt;
    }
    if (!clone)
        return std::nullopt;
    if (foreign)
        remapDestinations(d, clone->map);
    return clone->root;
}

bool isPageLayer(const Document& d, NodeID id) {
    const Node* n = d.find(id);
    return n && n->kind == NodeKind::page;
}

Point pasteOffsetTo(Point target, const Rect& bounds) {
    return {std::round(target.x - bounds.midX()), std::round(target.y - bounds.midY())};
}

void pasteAtSelection(Editor& editor, std::string_view bytes, bool replacing) {
    const std::optional<PasteSource> source = readPasteSource(editor, bytes);
    if (!source)
        return;
    const std::vector<NodeID> targets = [&] {
        const Document& doc = editor.document();
        std::vector<NodeID> out;
        for (const NodeID id : arrangeable(doc, editor.selection()))
            if (doc.parent(id))
                out.push_back(id);
        return out;
    }();
    if (targets.empty()) {
        paste(editor, bytes);
        return;
    }
    const ClipboardPayload& payload = source->payload;
    std::vector<NodeID> made;
    editor.perform(replacing ? "Paste to replace" : "Paste over selection", [&](Document& d) {
        made.clear();
        addPayloadImages(d, payload);
        for (const NodeID target : targets) {
            const Node* node = d.find(target);
            const std::optional<NodeID> parent = d.parent(target);
            const std::optional<std::int64_t> index = d.index(target);
            if (!node || !parent || !index)
                continue;
            const Node replaced = *node;
            const Rect box = d.absoluteBounds(target);
            PastePlacement at{*parent,
                              *index + 1,
                              {box.minX() - payload.bounds.minX(), box.minY() - payload.bounds.minY()},
                              replacing ? &replaced : nullptr};
            const std::size_t before = made.size();
            for (const NodeID root : payload.roots)
                if (const std::optional<NodeID> id = pasteRoot(d, *source, root, at)) {
                    made.push_back(*id);
                    ++*at.index;
                }
            // A layer whose copies were all refused stays: replacing it with nothing would lose it.
            if (replacing && made.size() > before)
                d.remove(target);
        }
    });
    editor.select(made);
}

} // namespace

void paste(Editor& editor, std::string_view bytes, std::optional<Point> at, bool replacing) {
    const std::optional<PasteSource> source = readPasteSource(editor, bytes);
    if (!source)
        return;
    const ClipboardPayload& payload = source->payload;
    const Document& doc = editor.document();
    const NodeID page = editor.currentPage();

    NodeID parent = page;
    std::optional<std::int64_t> index;
    const std::vector<NodeID> top = doc.topLevel(editor.selection());
    if (!top.empty())
        if (const Node* s = doc.find(top.back())) {
            const bool inInstance = Components::enclosingInstance(doc, s->id).has_value();
            const bool copied =
                std::find(payload.roots.begin(), payload.roots.end(), s->id) != payload.roots.end();
            const bool container =
                s->kind == NodeKind::frame || s->kind == NodeKind::section || s->kind == NodeKind::component;
            // Pasting to replace puts the copies in place of the selection, never into a layer that
            // is about to be removed.
            if (!replacing && container && !inInstance && !copied && s->size.width > payload.bounds.width() &&
                s->size.height > payload.bounds.height()) {
                parent = s->id;
            } else if (s->parent && !inInstance) {
                parent = *s->parent;
                if (const std::optional<std::int64_t> i = doc.index(s->id))
                    index = *i + 1;
            }
        }
    std::vector<NodeID> removed;
    if (replacing)
        for (const NodeID id : doc.topLevel(editor.selection()))
            if (!Components::enclosingInstance(doc, id))
                removed.push_back(id);

    std::vector<NodeID> made;
    editor.perform("Paste", [&](Document& d) {
        made.clear();
        addPayloadImages(d, payload);
        const Rect box = isPageLayer(d, parent) ? Rect::null() : d.absoluteBounds(parent);
        Point offset;
        if (at) {
            offset = pasteOffsetTo(*at, payload.bounds);
        } else if (payload.sourcePage == page && source->sameDocument &&
                   (box.isNull() || RectAlgebra::intersects(box, payload.bounds))) {
            const bool besideFrames =
                parent == page &&
                std::all_of(payload.sourceParents.begin(), payload.sourceParents.end(),
                            [&](NodeID p) { return p == payload.sourcePage; }) &&
                std::all_of(payload.roots.begin(), payload.roots.end(), [&](NodeID root) {
                    const Node* n = source->scratch.find(root);
                    return n && (isFrameLike(n->kind) || n->kind == NodeKind::section);
                });
            if (besideFrames)
                offset.x = besideOffset(payload.bounds, d, page, {}, 100);
        } else {
            offset = pasteOffsetTo(box.isNull() ? editor.viewCenterInPage() : box.center(), payload.bounds);
        }
        for (std::size_t j = 0; j < payload.roots.size(); ++j) {
            const PastePlacement placement{
                parent, index ? std::optional(*index + static_cast<std::int64_t>(j)) : std::nullopt, offset,
                nullptr};
            if (const std::optional<NodeID> id = pasteRoot(d, *source, payload.roots[j], placement))
                made.push_back(*id);
        }
        for (const NodeID id : removed)
            if (d.contains(id))
                d.remove(id);
    });
    editor.select(made);
}

void pasteOverSelection(Editor& editor, std::string_view bytes) {
    pasteAtSelection(editor, bytes, false);
}

void pasteReplacingSelection(Editor& editor, std::string_view bytes) {
    pasteAtSelection(editor, bytes, true);
}

} // namespace pelto::commands
