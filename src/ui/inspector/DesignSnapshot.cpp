#include "ui/inspector/DesignSnapshot.h"

#include "core/document/components/Components.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "interaction/Interaction.h"
#include "ui/inspector/SnapshotNames.h"

#include <cmath>
#include <numbers>
#include <set>

namespace pelto {
namespace {

/// Flags the walk keeps besides the records.
struct Walk {
    bool openPath = false;
    bool fillCapableSeen = false;
    bool linesOnly = true;
    bool effectsSeen = false;
    bool allText = true;
    bool textFolded = false;
    bool canHug = true;
    bool canFill = true;
    bool frameLike = true;
    bool supportsCorners = true;
    bool supportsSides = true;
    bool containerSeen = false;
    bool firstFolded = true;
    std::optional<std::map<std::string, std::string>> bindings;
    std::set<std::string> fillVariables;
    std::set<std::string> strokeVariables;
};

/// Corner radii in the snapshot: not sections (their corners are edited, but not shown here).
bool snapshotCorners(NodeKind kind) {
    switch (kind) {
    case NodeKind::frame:
    case NodeKind::component:
    case NodeKind::componentSet:
    case NodeKind::instance:
    case NodeKind::rectangle:
    case NodeKind::polygon:
    case NodeKind::star:
    case NodeKind::vector:
    case NodeKind::booleanOperation:
        return true;
    default:
        return false;
    }
}

ParentContext contextOf(const Document& doc, const Node& node) {
    if (!node.parent) {
        return ParentContext::canvas;
    }
    const Node* parent = doc.find(*node.parent);
    if (!parent || parent->kind == NodeKind::page || parent->kind == NodeKind::section) {
        return ParentContext::canvas;
    }
    if (parent->isAutoLayout()) {
        return ParentContext::autoLayout;
    }
    return isFrameLike(parent->kind) ? ParentContext::frame : ParentContext::group;
}

double shownRotation(const Node& node) {
    const double degrees = node.rotation() * -180.0 / std::numbers::pi;
    if (std::abs(degrees) < 0.005) {
        return 0;
    }
    return std::round(degrees * 100) / 100;
}

std::optional<double> unboxed(const OptionalBox<double>& box) {
    return box ? std::optional<double>(*box) : std::nullopt;
}
std::optional<std::string> unboxed(const OptionalBox<std::string>& box) {
    return box ? std::optional<std::string>(*box) : std::nullopt;
}

void foldHeaderAndPosition(DesignSnapshot& s, Walk& w, const Document& doc, const Node& node) {
    s.header.name.add(node.name);
    s.header.kind.add(node.kind);
    if (!node.overrides->empty()) {
        s.header.hasOverrides = true;
    }
    const ParentContext context = contextOf(doc, node);
    if (node.sourceID && Components::enclosingInstance(doc, node.id)) {
        s.header.insideInstance = true;
        s.position.readOnly = true;
        s.position.inInstance = true;
        s.layout.readOnly = true;
    }
    if (context == ParentContext::autoLayout && node.layoutChild.positioning == LayoutPositioning::auto_) {
        s.position.readOnly = true;
    }
    const Rect box = node.frameInParent();
    s.position.x.add(box.minX());
    s.position.y.add(box.minY());
    s.position.rotation.add(shownRotation(node));
    s.position.context.add(context);
    s.position.constraintH.add(node.constraints.horizontal);
    s.position.constraintV.add(node.constraints.vertical);
    s.position.positioning.add(node.layoutChild.positioning);

    if (!node.isAutoLayout() && node.kind != NodeKind::text) {
        w.canHug = false;
    }
    if (context != ParentContext::autoLayout || node.layoutChild.positioning != LayoutPositioning::auto_) {
        w.canFill = false;
    }
}

void foldLayout(DesignSnapshot& s, Walk& w, const Node& node) {
    DesignSnapshot::Layout& l = s.layout;
    l.w.add(node.width());
    l.h.add(node.height());
    l.aspectLocked.add(node.aspectLocked);
    l.sizingH.add(node.sizingH);
    l.sizingV.add(node.sizingV);
    l.minW.add(unboxed(node.minWidth));
    l.maxW.add(unboxed(node.maxWidth));
    l.minH.add(unboxed(node.minHeight));
    l.maxH.add(unboxed(node.maxHeight));
    if (!isFrameLike(node.kind)) {
        w.frameLike = false;
        return;
    }
    const AutoLayout& a = node.layout;
    l.mode.add(a.mode);
    l.wrap.add(a.wrap);
    l.gap.add(a.gap);
    l.counterGap.add(a.counterGap);
    l.padL.add(a.padding.left);
    l.padR.add(a.padding.right);
    l.padT.add(a.padding.top);
    l.padB.add(a.padding.bottom);
    l.primaryAlign.add(a.primaryAlign);
    l.counterAlign.add(a.counterAlign);
    l.counterSpaceBetween.add(a.counterSpaceBetween);
    l.strokesIncluded.add(a.strokesIncluded);
    l.reverseZ.add(a.reverseZ);
    l.clips.add(node.clipsContent);
    if (w.firstFolded) {
        l.columns = a.columns;
        l.rows = a.rows;
    }
}

void foldAppearance(DesignSnapshot& s, Walk& w, const Node& node) {
    s.appearance.opacity.add(std::round(node.opacity * 1000) / 10);
    s.appearance.blend.add(node.blendMode);
    s.appearance.visible.add(node.visible);
    if (snapshotCorners(node.kind)) {
        s.appearance.corners.add(node.corners);
        s.appearance.smoothing.add(node.cornerSmoothing);
    } else {
        w.supportsCorners = false;
    }
}

void foldPaints(DesignSnapshot& s, Walk& w, const Node& node) {
    if (node.kind == NodeKind::group || node.kind == NodeKind::slice) {
        return;
    }
    s.fill.paints.add(*node.fills);
    s.fill.style.add(unboxed(node.fillStyle));
    s.stroke.paints.paints.add(*node.strokes);
    s.stroke.paints.style.add(unboxed(node.strokeStyle));
    for (const Paint& p : *node.fills) {
        if (p.colorVariable) {
            w.fillVariables.insert(*p.colorVariable);
        }
    }
    for (const Paint& p : *node.strokes) {
        if (p.colorVariable) {
            w.strokeVariables.insert(*p.colorVariable);
        }
    }
    const StrokeProps& st = node.stroke;
    s.stroke.weight.add(st.weight);
    s.stroke.sides.add(st.sides ? std::optional<EdgeInsets4>(*st.sides) : std::nullopt);
    s.stroke.align.add(st.align);
    s.stroke.dashes.add(st.dashes);
    s.stroke.join.add(st.join);
    s.stroke.miter.add(st.miterLimit);
    s.stroke.startCap.add(st.startCap);
    s.stroke.endCap.add(st.endCap);
    if (node.kind != NodeKind::rectangle && !isFrameLike(node.kind)) {
        w.supportsSides = false;
    }
    if (node.kind == NodeKind::line) {
        w.openPath = true;
    } else {
        w.linesOnly = false;
        if (node.kind == NodeKind::vector) {
            w.openPath = true;
        }
    }
    w.fillCapableSeen = true;
}

void foldEffects(DesignSnapshot& s, Walk& w, const Node& node) {
    if (node.kind == NodeKind::slice) {
        return;
    }
    s.effects.effects.add(*node.effects);
    if (node.kind == NodeKind::line || node.kind == NodeKind::group) {
        s.effects.shaderable = false;
    }
    s.effects.style.add(unboxed(node.effectStyle));
    w.effectsSeen = true;
}

void addCharacterStyle(DesignSnapshot::Text& t, const TextStyle& style) {
    t.family.add(style.fontFamily);
    t.fontStyle.add(style.fontStyle);
    t.size.add(style.fontSize);
    t.lineHeight.add(style.lineHeight);
    t.letterSpacing.add(style.letterSpacing);
    t.textCase.add(style.textCase);
    t.decoration.add(style.decoration);
}

void foldText(DesignSnapshot& s, Walk& w, const Node& node) {
    if (node.kind != NodeKind::text || !node.text) {
        w.allText = false;
        return;
    }
    const TextData& text = **node.text;
    DesignSnapshot::Text& t = s.text;
    addCharacterStyle(t, text.style);
    for (const TextRun& run : text.runs) {
        addCharacterStyle(t, run.style);
    }
    if (w.firstFolded) {
        t.features = text.style.features;
    }
    t.paragraphSpacing.add(text.paragraphSpacing);
    t.paragraphIndent.add(text.paragraphIndent);
    t.alignH.add(text.alignH);
    t.alignV.add(text.alignV);
    t.autoResize.add(text.autoResize);
    t.truncate.add(text.truncate);
    t.maxLines.add(text.maxLines);
    t.list.add(text.lines.empty() ? ListType::none : text.lines.front().list);
    t.style.add(unboxed(node.textStyle));
    w.textFolded = true;
}

void foldBindings(Walk& w, const Node& node) {
    const std::map<std::string, std::string>& own = *node.bindings;
    if (!w.bindings) {
        w.bindings = own;
        return;
    }
    for (auto it = w.bindings->begin(); it != w.bindings->end();) {
        const auto found = own.find(it->first);
        if (found == own.end() || found->second != it->second) {
            it = w.bindings->erase(it);
        } else {
            ++it;
        }
    }
}

void foldNode(DesignSnapshot& s, Walk& w, const Document& doc, const Node& node, std::size_t selected) {
    foldHeaderAndPosition(s, w, doc, node);
    foldLayout(s, w, node);
    foldAppearance(s, w, node);
    foldPaints(s, w, node);
    foldEffects(s, w, node);
    foldText(s, w, node);
    if (isFrameLike(node.kind)) {
        s.grids.grids.add(*node.layoutGrids);
        s.grids.style.add(unboxed(node.gridStyle));
    }
    s.exportRecord.settings.add(*node.exportSettings);
    if (s.exportRecord.names.size() < DesignSnapshot::exportLimit) {
        s.exportRecord.ids.push_back(node.id);
        s.exportRecord.names.push_back(node.name);
    }
    foldBindings(w, node);
    if (isContainer(node.kind)) {
        w.containerSeen = true;
    }
    if (w.firstFolded && selected == 1) {
        if (node.kind == NodeKind::instance) {
            DesignSnapshot::fillInstance(s.header, node, doc);
        } else if (node.kind == NodeKind::component || node.kind == NodeKind::componentSet) {
            s.header.isComponent = true;
            s.header.description = node.componentDescription;
        }
    }
    w.firstFolded = false;
}

void applyTextEditing(DesignSnapshot& s, const Document& doc, std::size_t selected, const Walk& w,
                      const std::optional<DesignSnapshot::TextEditing>& editing) {
    if (!editing || selected != 1 || !w.textFolded || !editing->style) {
        return;
    }
    s.text.editingRange = editing->hasRange;
    if (!editing->hasRange) {
        const Node* node = doc.find(editing->node);
        if (!node || !node->text || (*node->text)->runs.empty()) {
            return;
        }
    }
    const TextStyle& style = *editing->style;
    DesignSnapshot::Text& t = s.text;
    t.family = Mixed<std::string>::of(style.fontFamily);
    t.fontStyle = Mixed<std::string>::of(style.fontStyle);
    t.size = Mixed<double>::of(style.fontSize);
    t.lineHeight = Mixed<LineHeight>::of(style.lineHeight);
    t.letterSpacing = Mixed<LetterSpacing>::of(style.letterSpacing);
    t.textCase = Mixed<TextCase>::of(style.textCase);
    t.decoration = Mixed<TextDecoration>::of(style.decoration);
    t.features = style.features;
}

} // namespace

DesignSnapshot DesignSnapshot::make(const Editor& editor) {
    std::optional<TextEditing> editing;
    if (const auto* interaction = dynamic_cast<const Interaction*>(editor.interaction())) {
        if (const auto& session = interaction->textEdit()) {
            editing = TextEditing{session->node, session->hasSelection(), interaction->currentTextStyle()};
        }
    }
    return make(editor.document(), editor.selection(), editor.currentPage(), editing);
}

DesignSnapshot DesignSnapshot::make(const Document& doc, const std::vector<NodeID>& selection,
                                    NodeID currentPage, const std::optional<TextEditing>& editing) {
    DesignSnapshot s;
    s.modes = makeModes(doc, selection, currentPage);
    if (selection.empty()) {
        s.page = makePage(doc, currentPage);
        return s;
    }
    s.isEmpty = false;
    s.header.ids = selection;
    s.header.count = static_cast<std::int64_t>(selection.size());
    s.position.count = s.header.count;

    Walk w;
    const std::size_t folded = std::min(selection.size(), foldLimit);
    for (std::size_t i = 0; i < folded; ++i) {
        if (const Node* node = doc.find(selection[i])) {
            foldNode(s, w, doc, *node, selection.size());
        }
    }

    const std::size_t count = selection.size();
    const auto context = s.position.context.value();
    s.position.canAlign = count > 1 || (context && *context != ParentContext::canvas);
    s.position.canDistribute = count > 2;
    s.layout.canHug = w.canHug;
    s.layout.canFill = w.canFill;
    s.layout.frameLike = w.frameLike;
    s.appearance.supportsCorners = w.supportsCorners;
    s.layout.canAddAutoLayout = !s.header.insideInstance;
    s.showsSelectionColors = count > 1 || w.containerSeen;

    s.fill.applicable = w.fillCapableSeen && !w.linesOnly;
    s.stroke.paints.applicable = w.fillCapableSeen;
    s.stroke.supportsAlign = !w.linesOnly;
    s.stroke.openPath = w.openPath;
    s.stroke.supportsSides = w.supportsSides;
    s.layout.isText = w.allText;
    s.text.applicable = w.allText && w.textFolded;
    s.effects.applicable = w.effectsSeen;
    s.grids.applicable = s.layout.frameLike;

    const Bound bound = SnapshotNames::boundNames(doc, w.bindings.value_or(Bound{}));
    s.layout.bound = bound;
    s.appearance.bound = bound;
    s.stroke.bound = bound;
    s.text.bound = bound;

    s.fill.styleName = SnapshotNames::styleName(doc, s.fill.style);
    s.stroke.paints.styleName = SnapshotNames::styleName(doc, s.stroke.paints.style);
    s.text.styleName = SnapshotNames::styleName(doc, s.text.style);
    s.effects.styleName = SnapshotNames::styleName(doc, s.effects.style);
    s.grids.styleName = SnapshotNames::styleName(doc, s.grids.style);
    s.fill.variableNames = SnapshotNames::variableLeaves(doc, w.fillVariables);
    s.stroke.paints.variableNames = SnapshotNames::variableLeaves(doc, w.strokeVariables);

    applyTextEditing(s, doc, count, w, editing);
    return s;
}

void DesignSnapshot::fillInstance(Header& header, const Node& node, const Document& doc) {
    header.isInstance = true;
    header.componentID = node.componentID;
    if (!node.componentID) {
        return;
    }
    const Node* component = doc.find(*node.componentID);
    if (!component) {
        return;
    }
    const Node* set = nullptr;
    if (const auto setID = Components::componentSet(doc, component->id)) {
        set = doc.find(*setID);
    }
    header.componentName = SnapshotNames::leaf(set ? set->name : component->name);
    for (const ComponentPropertyDef& def : propDefinitions(doc, component->id)) {
        PropValue value = def.defaultValue;
        if (const auto own = node.propValues->find(def.id); own != node.propValues->end()) {
            value = own->second;
        }
        if (def.type == ComponentPropertyType::variant) {
            if (const auto v = component->variantProps->find(def.name); v != component->variantProps->end()) {
                value = PropValue::makeString(v->second);
            }
        }
        header.props.push_back({def, std::move(value)});
    }
}

} // namespace pelto
