#include "core/document/styles/Styles.h"

#include "core/document/styles/Bindings.h"

#include <algorithm>

namespace pelto {

namespace {

// Whether the layer follows the style in any slot the style's kind feeds.
bool linked(const Node& n, const Style& style) {
    switch (style.kind) {
    case StyleKind::paint:
        return n.fillStyle == style.id || n.strokeStyle == style.id;
    case StyleKind::effect:
        return n.effectStyle == style.id;
    case StyleKind::grid:
        return n.gridStyle == style.id;
    case StyleKind::text:
        if (n.textStyle == style.id)
            return true;
        if (!n.text)
            return false;
        return std::any_of((*n.text)->runs.begin(), (*n.text)->runs.end(),
                           [&](const TextRun& r) { return r.style.styleID == style.id; });
    }
    return false;
}

// The layer's values made equal to the style's, in every slot linked to it.
void copyStyle(Node& n, const Style& style) {
    if (n.fillStyle == style.id)
        n.fills = style.paints;
    if (n.strokeStyle == style.id)
        n.strokes = style.paints;
    if (n.effectStyle == style.id)
        n.effects = style.effects;
    if (n.gridStyle == style.id)
        n.layoutGrids = style.grids;
    if (style.kind != StyleKind::text || !n.text)
        return;
    TextData text = *n.text;
    if (n.textStyle == style.id)
        adoptTypography(text, style.text, style.id);
    for (TextRun& run : text.runs)
        if (run.style.styleID == style.id)
            adoptTypography(run.style, style.text, style.id);
    if (!(text == **n.text))
        n.text = Cow<TextData>(std::move(text));
}

} // namespace

StyleKind styleKind(StyleSlot slot) {
    switch (slot) {
    case StyleSlot::fill:
    case StyleSlot::stroke:
        return StyleKind::paint;
    case StyleSlot::text:
        return StyleKind::text;
    case StyleSlot::effect:
        return StyleKind::effect;
    case StyleSlot::grid:
        return StyleKind::grid;
    }
    return StyleKind::paint;
}

std::vector<Style> styles(const Document& doc, StyleKind kind) {
    std::vector<Style> out;
    for (const auto& [id, style] : doc.styles)
        if (style.kind == kind)
            out.push_back(style);
    std::stable_sort(out.begin(), out.end(), [](const Style& a, const Style& b) {
        return a.order != b.order ? a.order < b.order : a.name < b.name;
    });
    return out;
}

std::string addStyle(Document& doc, Style style) {
    std::optional<std::int64_t> highest;
    for (const auto& [id, existing] : doc.styles)
        if (existing.kind == style.kind)
            highest = std::max(highest.value_or(existing.order), existing.order);
    style.order = highest ? *highest + 1 : 0;
    std::string id = style.id;
    doc.styles[id] = std::move(style);
    return id;
}

std::optional<std::string> createStyle(Document& doc, NodeID layer, StyleSlot slot, std::string name) {
    const Node* n = doc.find(layer);
    if (!n)
        return std::nullopt;
    Style style(makeUID("S"), styleKind(slot), std::move(name));
    switch (slot) {
    case StyleSlot::fill:
        style.paints = *n->fills;
        break;
    case StyleSlot::stroke:
        style.paints = *n->strokes;
        break;
    case StyleSlot::effect:
        style.effects = *n->effects;
        break;
    case StyleSlot::grid:
        style.grids = *n->layoutGrids;
        break;
    case StyleSlot::text:
        if (!n->text)
            return std::nullopt;
        style.text = (*n->text)->style;
        style.text.fills.reset();
        break;
    }
    std::string id = addStyle(doc, std::move(style));
    applyStyle(doc, id, layer, slot);
    return id;
}

void applyStyle(Document& doc, std::optional<std::string> styleID, NodeID layer, StyleSlot slot) {
    const Style* style = nullptr;
    if (styleID) {
        const auto it = doc.styles.find(*styleID);
        if (it == doc.styles.end() || it->second.kind != styleKind(slot))
            return;
        style = &it->second;
    }
    doc.mutate(layer, [&](Node& n) {
        switch (slot) {
        case StyleSlot::fill:
            n.fillStyle = styleID;
            if (style)
                n.fills = style->paints;
            break;
        case StyleSlot::stroke:
            n.strokeStyle = styleID;
            if (style)
                n.strokes = style->paints;
            break;
        case StyleSlot::effect:
            n.effectStyle = styleID;
            if (style)
                n.effects = style->effects;
            break;
        case StyleSlot::grid:
            n.gridStyle = styleID;
            if (style)
                n.layoutGrids = style->grids;
            break;
        case StyleSlot::text:
            if (!n.text)
                break;
            n.textStyle = styleID;
            if (style)
                adoptTypography(n.text->write(), style->text, style->id);
            else if ((*n.text)->style.styleID)
                n.text->write().style.styleID.reset();
            break;
        }
    });
    const NodeID one[] = {layer};
    applyBindings(doc, one);
}

void updateStyle(Document& doc, std::string_view id, const std::function<void(Style&)>& change) {
    const auto it = doc.styles.find(std::string(id));
    if (it == doc.styles.end())
        return;
    Style copy = it->second;
    change(copy);
    if (copy == it->second)
        return;
    doc.styles.insert_or_assign(std::string(id), std::move(copy));
    propagateStyle(doc, id);
}

void propagateStyle(Document& doc, std::string_view id) {
    const auto it = doc.styles.find(std::string(id));
    if (it == doc.styles.end())
        return;
    const Style style = it->second; // the writes below leave the style map alone, but copy for clarity
    doc.withoutOverrides([&](Document& d) {
        std::vector<NodeID> noted;
        for (NodeID layer : d.allNodeIDs()) {
            const Node* n = d.find(layer);
            if (!n || !linked(*n, style))
                continue;
            noted.push_back(layer);
            d.mutate(layer, [&](Node& node) { copyStyle(node, style); });
        }
        applyBindings(d, noted);
    });
}

void removeStyle(Document& doc, std::string_view id) {
    if (doc.styles.erase(std::string(id)) == 0)
        return;
    for (NodeID layer : doc.allNodeIDs()) {
        const Node* n = doc.find(layer);
        if (!n)
            continue;
        auto clear = [&](OptionalBox<std::string>& link) {
            if (link == id)
                link.reset();
        };
        if (n->fillStyle == id || n->strokeStyle == id || n->textStyle == id || n->effectStyle == id ||
            n->gridStyle == id)
            doc.mutate(layer, [&](Node& node) {
                clear(node.fillStyle);
                clear(node.strokeStyle);
                clear(node.textStyle);
                clear(node.effectStyle);
                clear(node.gridStyle);
            });
    }
}

void adoptTypography(TextStyle& style, const TextStyle& from, std::optional<std::string> styleID) {
    style.fontFamily = from.fontFamily;
    style.fontStyle = from.fontStyle;
    style.fontSize = from.fontSize;
    style.lineHeight = from.lineHeight;
    style.letterSpacing = from.letterSpacing;
    style.textCase = from.textCase;
    style.decoration = from.decoration;
    style.features = from.features;
    style.axes = from.axes;
    style.styleID = std::move(styleID);
}

void adoptTypography(TextData& text, const TextStyle& from, std::optional<std::string> styleID) {
    adoptTypography(text.style, from, styleID);
    for (TextRun& run : text.runs)
        adoptTypography(run.style, from, styleID);
    text.runs = TextData::merged(std::move(text.runs));
    if (text.runs.size() < 2)
        text.runs.clear();
}

} // namespace pelto
