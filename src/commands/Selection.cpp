#include "commands/Selection.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "edits/Edits.h"

#include <algorithm>

namespace pelto::commands {

namespace {

struct CriterionText {
    SelectAllCriterion criterion;
    std::string_view raw;
    std::string_view title;
};

constexpr std::array<CriterionText, 7> criterionTexts{{
    {SelectAllCriterion::fill, "fill", "Same fill"},
    {SelectAllCriterion::stroke, "stroke", "Same stroke"},
    {SelectAllCriterion::effect, "effect", "Same effect"},
    {SelectAllCriterion::textProperties, "textProperties", "Same text properties"},
    {SelectAllCriterion::font, "font", "Same font"},
    {SelectAllCriterion::instance, "instance", "Same instance"},
    {SelectAllCriterion::properties, "properties", "Same properties"},
}};

const CriterionText& textOf(SelectAllCriterion criterion) {
    return criterionTexts[static_cast<std::size_t>(criterion)];
}

// The parent of the first selected layer, else the current page.
NodeID selectionContainer(const Editor& editor) {
    const std::vector<NodeID>& selection = editor.selection();
    if (!selection.empty())
        if (const Node* first = editor.document().find(selection.front()); first && first->parent)
            return *first->parent;
    return editor.currentPage();
}

bool pickable(const Node* n) {
    return n && n->visible && !n->locked;
}

std::optional<std::string> baseFontFamily(const Node& n) {
    return n.text ? std::optional<std::string>((*n.text)->style.fontFamily) : std::nullopt;
}
std::optional<std::string> baseFontStyle(const Node& n) {
    return n.text ? std::optional<std::string>((*n.text)->style.fontStyle) : std::nullopt;
}

} // namespace

std::string_view rawValue(SelectAllCriterion criterion) {
    return textOf(criterion).raw;
}

std::optional<SelectAllCriterion> selectAllCriterion(std::string_view raw) {
    for (const CriterionText& t : criterionTexts)
        if (t.raw == raw)
            return t.criterion;
    return std::nullopt;
}

std::string_view title(SelectAllCriterion criterion) {
    return textOf(criterion).title;
}

bool matches(SelectAllCriterion criterion, const Node& r, const Node& c) {
    switch (criterion) {
    case SelectAllCriterion::fill:
        return !r.fills->empty() && r.fills == c.fills;
    case SelectAllCriterion::stroke:
        return !r.strokes->empty() && r.strokes == c.strokes && r.stroke.weight == c.stroke.weight;
    case SelectAllCriterion::effect:
        return !r.effects->empty() && r.effects == c.effects;
    case SelectAllCriterion::textProperties:
        if (r.kind != NodeKind::text || c.kind != NodeKind::text)
            return false;
        if (!r.text || !c.text)
            return !r.text && !c.text;
        return (*r.text)->style == (*c.text)->style;
    case SelectAllCriterion::font:
        return r.kind == NodeKind::text && c.kind == NodeKind::text &&
               baseFontFamily(r) == baseFontFamily(c) && baseFontStyle(r) == baseFontStyle(c);
    case SelectAllCriterion::instance:
        return r.kind == NodeKind::instance && c.kind == NodeKind::instance && r.componentID == c.componentID;
    case SelectAllCriterion::properties:
        return r.kind == c.kind && r.fills == c.fills && r.strokes == c.strokes && r.stroke == c.stroke &&
               r.effects == c.effects && r.corners == c.corners && r.opacity == c.opacity &&
               r.blendMode == c.blendMode;
    }
    return false;
}

void selectAll(Editor& editor) {
    const Document& doc = editor.document();
    std::vector<NodeID> ids;
    for (const NodeID id : doc.children(selectionContainer(editor)))
        if (pickable(doc.find(id)))
            ids.push_back(id);
    editor.select(ids);
}

void selectInverse(Editor& editor) {
    const Document& doc = editor.document();
    const std::vector<NodeID>& selection = editor.selection();
    std::vector<NodeID> ids;
    for (const NodeID id : doc.children(selectionContainer(editor)))
        if (std::find(selection.begin(), selection.end(), id) == selection.end() && pickable(doc.find(id)))
            ids.push_back(id);
    editor.select(ids);
}

void selectChildren(Editor& editor) {
    // The canvas's Return runs the same selection step.
    edits::selectChildren(editor);
}

void selectParent(Editor& editor) {
    const Document& doc = editor.document();
    std::vector<NodeID> ids;
    for (const NodeID id : editor.selection())
        if (const Node* n = doc.find(id); n && n->parent)
            if (const Node* p = doc.find(*n->parent); !p || p->kind != NodeKind::page)
                ids.push_back(*n->parent);
    if (!ids.empty())
        editor.select(ids);
}

void selectSibling(Editor& editor, std::int64_t step) {
    const Document& doc = editor.document();
    if (editor.selection().empty())
        return;
    const Node* last = doc.find(editor.selection().back());
    if (!last || !last->parent)
        return;
    const std::vector<NodeID> siblings = doc.children(*last->parent);
    const auto at = std::find(siblings.begin(), siblings.end(), last->id);
    if (at == siblings.end())
        return;
    const auto n = static_cast<std::int64_t>(siblings.size());
    // Remainders of both signs are folded first so that no step, however large, can overflow.
    const std::int64_t index = ((at - siblings.begin()) - step % n) % n;
    editor.select(std::vector<NodeID>{siblings[static_cast<std::size_t>(index < 0 ? index + n : index)]});
}

void selectAll(Editor& editor, SelectAllCriterion criterion) {
    selectMatching(editor, [criterion](const Node& r, const Node& c) { return matches(criterion, r, c); });
}

void selectMatching(Editor& editor, const std::function<bool(const Node&, const Node&)>& predicate) {
    const Document& doc = editor.document();
    const Node* reference = nullptr;
    for (const NodeID id : editor.selection())
        if ((reference = doc.find(id)))
            break;
    if (!reference)
        return;
    std::vector<NodeID> ids;
    for (const NodeID id : doc.descendants(editor.currentPage()))
        if (const Node* c = doc.find(id); pickable(c) && predicate(*reference, *c))
            ids.push_back(id);
    editor.select(ids);
}

void selectMatchingLayers(Editor& editor) {
    const Document& doc = editor.document();
    if (editor.selection().empty())
        return;
    std::vector<NodeID> found;
    for (const NodeID id : editor.selection()) {
        const Node* layer = doc.find(id);
        if (!layer || !layer->parent)
            continue;
        // Walk up to the top-level ancestor, gathering the names on the way from the top down.
        std::vector<std::string> path;
        const Node* top = layer;
        while (top->parent) {
            const Node* parent = doc.find(*top->parent);
            if (!parent || parent->kind == NodeKind::page)
                break;
            path.insert(path.begin(), top->name);
            top = parent;
        }
        if (!top->parent)
            continue;
        const NodeID page = *top->parent;
        for (const NodeID root : doc.children(page)) {
            std::vector<NodeID> level{root};
            if (path.empty()) {
                if (const Node* r = doc.find(root); !r || r->name != layer->name)
                    continue;
            }
            for (const std::string& name : path) {
                std::vector<NodeID> next;
                for (const NodeID member : level)
                    for (const NodeID child : doc.children(member))
                        if (const Node* c = doc.find(child); c && c->name == name)
                            next.push_back(child);
                level = std::move(next);
            }
            for (const NodeID member : level)
                if (const Node* m = doc.find(member); m && m->kind == layer->kind)
                    found.push_back(member);
        }
    }
    std::vector<NodeID> ids;
    for (const NodeID id : found)
        if (const Node* n = doc.find(id); n && !n->locked)
            ids.push_back(id);
    editor.select(ids);
}

} // namespace pelto::commands
