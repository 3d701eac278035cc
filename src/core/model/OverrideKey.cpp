#include "core/model/OverrideKey.h"
#include "core/model/Node.h"

#include <string>

namespace pelto {

std::set<std::string> Node::overrideKeys(const Node& old, const Node& updated) {
    const Node& a = old;
    const Node& b = updated;
    const std::pair<std::string_view, bool> groups[] = {
        {OverrideKey::name, a.name != b.name},
        {OverrideKey::visible, a.visible != b.visible},
        {OverrideKey::locked, a.locked != b.locked},
        {OverrideKey::opacity, a.opacity != b.opacity},
        {OverrideKey::blendMode, a.blendMode != b.blendMode},
        {OverrideKey::fills, a.fills != b.fills || a.fillStyle != b.fillStyle},
        {OverrideKey::strokes, a.strokes != b.strokes || a.strokeStyle != b.strokeStyle},
        {OverrideKey::stroke, a.stroke != b.stroke},
        {OverrideKey::effects, a.effects != b.effects || a.effectStyle != b.effectStyle},
        {OverrideKey::corners, a.corners != b.corners || a.cornerSmoothing != b.cornerSmoothing},
        {OverrideKey::text, a.text != b.text || a.textStyle != b.textStyle},
        {OverrideKey::layout, a.layout != b.layout},
        {OverrideKey::sizing, a.sizingH != b.sizingH || a.sizingV != b.sizingV || a.minWidth != b.minWidth ||
                                  a.maxWidth != b.maxWidth || a.minHeight != b.minHeight ||
                                  a.maxHeight != b.maxHeight},
        {OverrideKey::layoutGrids, a.layoutGrids != b.layoutGrids || a.gridStyle != b.gridStyle},
        {OverrideKey::exportSettings, a.exportSettings != b.exportSettings},
        {OverrideKey::component, a.componentID != b.componentID},
        {OverrideKey::propValues, a.propValues != b.propValues},
        {OverrideKey::clipsContent, a.clipsContent != b.clipsContent},
        {OverrideKey::bindings, a.bindings != b.bindings || a.explicitModes != b.explicitModes},
        {OverrideKey::reactions, a.reactions != b.reactions},
        {OverrideKey::arc, a.arc != b.arc},
        {OverrideKey::shape, a.pointCount != b.pointCount || a.starRatio != b.starRatio},
    };
    std::set<std::string> keys;
    for (const auto& [key, differs] : groups) {
        if (differs)
            keys.emplace(key);
    }
    return keys;
}

void Node::adopt(const Node& from, bool isRoot) {
    const std::set<std::string>& own = *overrides;
    // A group follows the component unless overridden here; an inner-only group never touches the root.
    const auto follows = [&](std::string_view key) { return !own.contains(std::string(key)); };
    const bool inner = !isRoot;

    if (inner && follows(OverrideKey::name))
        name = from.name;
    if (inner && follows(OverrideKey::visible))
        visible = from.visible;
    if (inner && follows(OverrideKey::locked))
        locked = from.locked;
    if (follows(OverrideKey::opacity))
        opacity = from.opacity;
    if (follows(OverrideKey::blendMode))
        blendMode = from.blendMode;
    if (follows(OverrideKey::fills)) {
        fills = from.fills;
        fillStyle = from.fillStyle;
    }
    if (follows(OverrideKey::strokes)) {
        strokes = from.strokes;
        strokeStyle = from.strokeStyle;
    }
    if (follows(OverrideKey::stroke))
        stroke = from.stroke;
    if (follows(OverrideKey::effects)) {
        effects = from.effects;
        effectStyle = from.effectStyle;
    }
    if (follows(OverrideKey::corners)) {
        corners = from.corners;
        cornerSmoothing = from.cornerSmoothing;
    }
    if (follows(OverrideKey::text)) {
        text = from.text;
        textStyle = from.textStyle;
    }
    if (follows(OverrideKey::layout))
        layout = from.layout;
    if (inner && follows(OverrideKey::sizing)) {
        sizingH = from.sizingH;
        sizingV = from.sizingV;
        minWidth = from.minWidth;
        maxWidth = from.maxWidth;
        minHeight = from.minHeight;
        maxHeight = from.maxHeight;
    }
    if (follows(OverrideKey::layoutGrids)) {
        layoutGrids = from.layoutGrids;
        gridStyle = from.gridStyle;
    }
    if (inner && follows(OverrideKey::exportSettings))
        exportSettings = from.exportSettings;
    if (follows(OverrideKey::clipsContent))
        clipsContent = from.clipsContent;
    if (follows(OverrideKey::bindings))
        bindings = from.bindings;
    if (inner && follows(OverrideKey::bindings))
        explicitModes = from.explicitModes;
    if (inner && follows(OverrideKey::reactions))
        reactions = from.reactions;
    if (follows(OverrideKey::arc))
        arc = from.arc;
    if (follows(OverrideKey::shape)) {
        pointCount = from.pointCount;
        starRatio = from.starRatio;
    }
    // A layer inside an instance always sits where its component layer sits, whatever its overrides.
    if (inner) {
        transform = from.transform;
        size = from.size;
        constraints = from.constraints;
        layoutChild = from.layoutChild;
        aspectLocked = from.aspectLocked;
    }
    // The instance itself follows its component's size until its own size is overridden.
    if (isRoot && follows(OverrideKey::size))
        size = from.size;
    if (inner && follows(OverrideKey::component))
        componentID = from.componentID;
    if (inner && follows(OverrideKey::propValues))
        propValues = from.propValues;

    vector = from.vector;
    booleanOp = from.booleanOp;
    isMask = from.isMask;
    maskType = from.maskType;
    propRefs = from.propRefs;
    guides = from.guides;
    overflow = from.overflow;
    scrollBehavior = from.scrollBehavior;
}

} // namespace pelto
