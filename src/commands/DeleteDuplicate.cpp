#include "commands/DeleteDuplicate.h"

#include "core/document/components/ComponentLinks.h"
#include "core/document/components/Components.h"
#include "core/document/components/InstanceSync.h"
#include "core/document/tree/Document.h"
#include "core/model/RectAlgebra.h"
#include "editor/Editor.h"
#include "edits/Edits.h"

#include <QObject>

#include <cmath>
#include <limits>

namespace pelto::commands {

namespace {

// The memo of the last duplicate, owned by its editor as a child object: it lives exactly as long as
// the editor, and a later editor at the same address never sees it.
class DuplicateMemo final : public QObject {
public:
    explicit DuplicateMemo(Editor& editor) : QObject(&editor) {}
    std::map<NodeID, Point> clones;
};

DuplicateMemo* memoOf(const Editor& editor) {
    for (QObject* child : editor.children())
        if (auto* memo = dynamic_cast<DuplicateMemo*>(child))
            return memo;
    return nullptr;
}

// The distance by which the user moved the last copies, when `layers` are exactly those copies.
Point repeatOffset(const Editor& editor, const std::vector<NodeID>& layers) {
    const DuplicateMemo* memo = memoOf(editor);
    if (!memo || memo->clones.empty() ||
        memo->clones.size() != std::set<NodeID>(layers.begin(), layers.end()).size())
        return {};
    for (const NodeID id : layers)
        if (!memo->clones.contains(id))
            return {};
    const auto& [copy, source] = *memo->clones.begin();
    const Node* n = editor.document().find(copy);
    if (!n)
        return {};
    return {n->transform.tx - source.x, n->transform.ty - source.y};
}

// How far `rect` moves along x (`vertical` false) or y, from its own edge plus `gap` on, until it overlaps
// none of `obstacles`: each overlap sends it on to `gap` past the farthest obstacle it met.
double freeOffset(const Rect& rect, const std::vector<Rect>& obstacles, double gap, bool vertical) {
    double offset = gap + (vertical ? rect.height() : rect.width());
    for (int attempt = 0; attempt < 10'000; ++attempt) {
        const Rect moved{{rect.origin.x + (vertical ? 0 : offset), rect.origin.y + (vertical ? offset : 0)},
                         rect.size};
        double farthest = -std::numeric_limits<double>::infinity();
        for (const Rect& obstacle : obstacles)
            if (RectAlgebra::intersects(obstacle, moved))
                farthest = std::max(farthest, vertical ? obstacle.maxY() : obstacle.maxX());
        if (farthest == -std::numeric_limits<double>::infinity())
            return offset;
        offset = std::round(gap + farthest - (vertical ? rect.minY() : rect.minX()));
    }
    return offset;
}

// How far down the copy of a variant goes from its source, in the set's coordinates: the first place
// below `source` where it overlaps no other layer of the set, a margin's width from what it passes.
double belowOffset(const Document& doc, NodeID set, NodeID copy, const Rect& source) {
    std::vector<Rect> obstacles;
    for (const NodeID child : doc.children(set))
        if (child != copy)
            if (const Node* n = doc.find(child))
                obstacles.push_back(n->frameInParent());
    return freeOffset(source, obstacles, combinedSetMargin, true);
}

bool isVariant(const Document& doc, NodeID id) {
    const Node* n = doc.find(id);
    const std::optional<NodeID> parent = doc.parent(id);
    const Node* holder = parent ? doc.find(*parent) : nullptr;
    return n && n->kind == NodeKind::component && holder && holder->kind == NodeKind::componentSet;
}

} // namespace

void deleteSelection(Editor& editor) {
    std::vector<NodeID> layers = editor.document().topLevel(editor.selection());
    if (layers.empty())
        return;
    endTextEditing(editor);
    editor.perform("Delete", [&](Document& d) {
        for (const NodeID id : layers) {
            if (!d.contains(id))
                continue;
            if (Components::enclosingInstance(d, id))
                d.mutate(id, [](Node& n) { n.visible = false; });
            else
                d.remove(id);
        }
    });
    const std::vector<NodeID> selection = editor.selection();
    editor.select(selection);
}

void deleteSelectionOrPoints(Editor& editor) {
    if (EditorInteraction* interaction = editor.interaction();
        interaction && interaction->deleteSelectedVertices())
        return;
    deleteSelection(editor);
}

void duplicateSelection(Editor& editor) {
    const std::vector<NodeID> layers = arrangeable(editor);
    if (layers.empty())
        return;
    const Point offset = repeatOffset(editor, layers);
    std::vector<NodeID> made;
    std::map<NodeID, Point> clones;
    editor.perform("Duplicate", [&](Document& d) {
        made.clear();
        clones.clear();
        for (const NodeID id : layers) {
            const std::optional<NodeID> parent = d.parent(id);
            const std::optional<std::int64_t> index = d.index(id);
            const Node* source = d.find(id);
            if (!parent || !index || !source)
                continue;
            const AffineTransform sourceTransform = source->transform;
            // A variant's copy is another variant of its set (an instance is no option of a set);
            // any other main component's is an instance of it.
            const Node* holder = d.find(*parent);
            const bool variant = holder != nullptr && holder->kind == NodeKind::componentSet;
            const bool component = source->kind == NodeKind::component && !variant;
            std::optional<NodeID> copy;
            if (component) {
                copy = createInstance(d, id, *parent, *index + 1);
                if (copy)
                    d.mutate(*copy, [&](Node& n) { n.transform = sourceTransform; });
            }
            if (!copy)
                if (const std::optional<Document::Clone> clone =
                        d.cloneSubtree(id, nullptr, *parent, *index + 1))
                    copy = clone->root;
            if (!copy)
                continue;
            if (variant)
                adoptVariants(d, *parent);
            const Node* parentNode = d.find(*parent);
            const NodeKind kind = d.find(*copy)->kind;
            if (offset.x != 0 || offset.y != 0) {
                edits::translate(d, *copy, offset);
            } else if (parentNode && parentNode->kind == NodeKind::page &&
                       (isFrameLike(kind) || kind == NodeKind::section)) {
                const double dx = besideOffset(d.absoluteBounds(id), d, *parent, {*copy}, 100);
                edits::translate(d, *copy, {dx, 0});
            } else if (variant && parentNode && !parentNode->layout.isActive()) {
                // A variant over its source would hide in a set that does not grow: it goes below.
                const double dy = belowOffset(d, *parent, *copy, d.find(id)->frameInParent());
                edits::translate(d, *copy, {0, dy});
            }
            if (variant)
                growSetToVariants(d, *parent);
            made.push_back(*copy);
            clones[*copy] = sourceTransform.translation();
        }
    });
    editor.select(made);
    DuplicateMemo* memo = memoOf(editor);
    if (!memo)
        memo = new DuplicateMemo(editor);
    memo->clones = std::move(clones);
}

void duplicateRenaming(Editor& editor, DuplicateNames names) {
    // The document as it was (a copy shares it, so this costs nothing on a large page) tells the copies
    // from the layers that were there.
    const Document before = editor.document();
    duplicateSelection(editor);
    if (names == DuplicateNames::kept)
        return;
    std::vector<NodeID> copies;
    for (const NodeID id : editor.selection())
        if (!before.contains(id))
            copies.push_back(id);
    if (copies.empty())
        return;
    editor.edit([&](Document& d) {
        for (const NodeID id : copies) {
            const std::optional<NodeID> parent = d.parent(id);
            const Node* copy = d.find(id);
            // A variant's name spells its values, which the set just made unique.
            if (!parent || !copy || isVariant(d, id))
                continue;
            // Views of the names the document holds, not copies: a page may have 100,000 siblings.
            std::vector<std::string_view> siblings;
            for (const NodeID sibling : d.children(*parent))
                if (sibling != id)
                    if (const Node* s = d.find(sibling))
                        siblings.push_back(s->name);
            if (std::optional<std::string> name = edits::incrementedName(copy->name, siblings))
                d.mutate(id, [&](Node& n) { n.name = std::move(*name); });
        }
    });
    // Merges into the duplicate just recorded, so one undo takes back the copies and their names.
    (void)editor.commit("Duplicate", true);
}

std::optional<std::map<NodeID, Point>> lastDuplicate(const Editor& editor) {
    const DuplicateMemo* memo = memoOf(editor);
    if (!memo)
        return std::nullopt;
    return memo->clones;
}

double besideOffset(const Rect& rect, const Document& doc, NodeID page, const std::set<NodeID>& excluding,
                    double gap) {
    std::vector<Rect> obstacles;
    if (doc.contains(page))
        for (const NodeID child : doc.children(page))
            if (!excluding.contains(child))
                obstacles.push_back(doc.absoluteBounds(child));
    return freeOffset(rect, obstacles, gap, false);
}

} // namespace pelto::commands
