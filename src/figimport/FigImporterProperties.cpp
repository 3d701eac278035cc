// `apply`: the layer properties a Figma node carries, copied onto the layer. Additive: an absent
// field leaves the layer as it was, and an enumeration name not recognised maps to a fixed default.

#include "figimport/FigImporter.h"

#include <numbers>
#include <unordered_map>

namespace pelto {

namespace {

template <class Enum>
Enum lookup(std::string_view name, const std::unordered_map<std::string_view, Enum>& table, Enum fallback) {
    const auto found = table.find(name);
    return found == table.end() ? fallback : found->second;
}

// A number array of the node: integers and finite floats, other elements skipped.
std::vector<double> numbers(const KiwiValue* value) {
    std::vector<double> out;
    if (const auto* array = value ? value->asArray() : nullptr)
        for (const KiwiValue& e : *array)
            if (const auto d = e.asDouble())
                out.push_back(*d);
    return out;
}

} // namespace

std::optional<AffineTransform> FigImporter::transform(const KiwiObject* object) {
    if (!object)
        return std::nullopt;
    return AffineTransform{object->number("m00").value_or(1), object->number("m10").value_or(0),
                           object->number("m01").value_or(0), object->number("m11").value_or(1),
                           object->number("m02").value_or(0), object->number("m12").value_or(0)};
}

BlendMode FigImporter::blendMode(std::string_view name) {
    static const std::unordered_map<std::string_view, BlendMode> table{
        {"PASS_THROUGH", BlendMode::passThrough},
        {"DARKEN", BlendMode::darken},
        {"MULTIPLY", BlendMode::multiply},
        {"LINEAR_BURN", BlendMode::linearBurn},
        {"COLOR_BURN", BlendMode::colorBurn},
        {"LIGHTEN", BlendMode::lighten},
        {"SCREEN", BlendMode::screen},
        {"LINEAR_DODGE", BlendMode::linearDodge},
        {"COLOR_DODGE", BlendMode::colorDodge},
        {"OVERLAY", BlendMode::overlay},
        {"SOFT_LIGHT", BlendMode::softLight},
        {"HARD_LIGHT", BlendMode::hardLight},
        {"DIFFERENCE", BlendMode::difference},
        {"EXCLUSION", BlendMode::exclusion},
        {"HUE", BlendMode::hue},
        {"SATURATION", BlendMode::saturation},
        {"COLOR", BlendMode::color},
        {"LUMINOSITY", BlendMode::luminosity},
    };
    return lookup(name, table, BlendMode::normal);
}

Constraint FigImporter::constraint(std::string_view name) {
    static const std::unordered_map<std::string_view, Constraint> table{{"MAX", Constraint::max},
                                                                        {"CENTER", Constraint::center},
                                                                        {"STRETCH", Constraint::stretch},
                                                                        {"SCALE", Constraint::scale}};
    return lookup(name, table, Constraint::min);
}

StrokeCap FigImporter::strokeCap(std::string_view name) {
    static const std::unordered_map<std::string_view, StrokeCap> table{
        {"ROUND", StrokeCap::round},
        {"SQUARE", StrokeCap::square},
        {"ARROW_LINES", StrokeCap::lineArrow},
        {"LINE_ARROW", StrokeCap::lineArrow},
        {"ARROW_EQUILATERAL", StrokeCap::triangleArrow},
        {"TRIANGLE_ARROW", StrokeCap::triangleArrow},
        {"TRIANGLE_FILLED", StrokeCap::triangleArrow},
        {"CIRCLE_FILLED", StrokeCap::circleArrow},
        {"DIAMOND_FILLED", StrokeCap::diamondArrow},
    };
    return lookup(name, table, StrokeCap::none);
}

std::optional<Effect> FigImporter::effect(const KiwiObject& object) {
    static const std::unordered_map<std::string_view, EffectKind> kinds{
        {"DROP_SHADOW", EffectKind::dropShadow},
        {"INNER_SHADOW", EffectKind::innerShadow},
        {"FOREGROUND_BLUR", EffectKind::layerBlur},
        {"BACKGROUND_BLUR", EffectKind::backgroundBlur},
    };
    const auto kind = kinds.find(object.string("type").value_or(""));
    if (kind == kinds.end())
        return std::nullopt;
    Effect e;
    e.kind = kind->second;
    if (const auto v = object.boolean("visible"))
        e.visible = *v;
    if (const auto c = color(object.object("color")))
        e.color = *c;
    if (const KiwiObject* offset = object.object("offset"))
        e.offset = {offset->number("x").value_or(0), offset->number("y").value_or(0)};
    if (const auto v = object.number("radius"))
        e.radius = *v;
    if (const auto v = object.number("spread"))
        e.spread = *v;
    if (const auto v = object.string("blendMode")) {
        e.blendMode = blendMode(*v);
        if (e.blendMode == BlendMode::passThrough)
            e.blendMode = BlendMode::normal;
    }
    if (const auto v = object.boolean("showShadowBehindNode"))
        e.showBehindNode = *v;
    return e;
}

LayoutGrid FigImporter::layoutGrid(const KiwiObject& object) {
    LayoutGrid grid;
    if (object.string("pattern") == "GRID")
        grid.pattern = LayoutGridPattern::grid;
    else
        grid.pattern = object.string("axis") == "Y" ? LayoutGridPattern::rows : LayoutGridPattern::columns;
    grid.visible = object.boolean("visible").value_or(true);
    grid.color = color(object.object("color")).value_or(RGBA{1, 0, 0, 0.1});
    grid.sectionSize = object.number("sectionSize").value_or(10);
    grid.count = object.integer("numSections").value_or(5);
    grid.gutter = object.number("gutterSize").value_or(20);
    grid.offset = object.number("offset").value_or(0);
    static const std::unordered_map<std::string_view, LayoutGridAlignment> alignments{
        {"MIN", LayoutGridAlignment::min},
        {"MAX", LayoutGridAlignment::max},
        {"CENTER", LayoutGridAlignment::center}};
    grid.alignment = lookup(object.string("type").value_or(""), alignments, LayoutGridAlignment::stretch);
    return grid;
}

ExportSetting FigImporter::exportSetting(const KiwiObject& object) {
    static const std::unordered_map<std::string_view, ExportFormat> formats{
        {"JPEG", ExportFormat::jpg}, {"SVG", ExportFormat::svg}, {"PDF", ExportFormat::pdf}};
    ExportSetting s;
    s.format = lookup(object.string("imageType").value_or(""), formats, ExportFormat::png);
    s.suffix = std::string(object.string("suffix").value_or(""));
    if (const KiwiObject* c = object.object("constraint")) {
        s.value = c->number("value").value_or(1);
        static const std::unordered_map<std::string_view, ExportConstraint> constraints{
            {"CONTENT_WIDTH", ExportConstraint::width}, {"CONTENT_HEIGHT", ExportConstraint::height}};
        s.constraint = lookup(c->string("type").value_or(""), constraints, ExportConstraint::scale);
    }
    return s;
}

void FigImporter::apply(const KiwiObject& node, Node& layer, NodeKind /*parentKind*/,
                        LayoutMode parentLayout) {
    // In this order: a later step may overwrite what an earlier one wrote.
    applyIdentity(node, layer);
    applyPaints(node, layer);
    applyShape(node, layer);
    applyContent(node, layer);
    applyLayout(node, layer);
    applyChildLayout(node, layer, parentLayout);
    applyCollections(node, layer);
    applyStyleRefs(node, layer);
    applyComponentData(node, layer);
}

void FigImporter::applyIdentity(const KiwiObject& node, Node& layer) {
    // 1. Identity and appearance.
    if (const auto v = node.string("name"))
        layer.name = std::string(*v);
    if (const auto v = node.boolean("visible"))
        layer.visible = *v;
    if (const auto v = node.boolean("locked"))
        layer.locked = *v;
    if (const auto v = node.number("opacity"))
        layer.opacity = *v;
    if (const auto v = node.string("blendMode"))
        layer.blendMode = blendMode(*v);
    if (const KiwiObject* size = node.object("size"))
        layer.size = {size->number("x").value_or(0), size->number("y").value_or(0)};
    if (const auto t = transform(node.object("transform")))
        layer.transform = *t;
    if (const auto v = node.string("horizontalConstraint"))
        layer.constraints.horizontal = constraint(*v);
    if (const auto v = node.string("verticalConstraint"))
        layer.constraints.vertical = constraint(*v);
    if (const auto v = node.boolean("proportionsConstrained"))
        layer.aspectLocked = *v;
    if (const auto v = node.boolean("mask"))
        layer.isMask = *v;

    // 2. Mask type.
    if (const auto v = node.string("maskType"))
        layer.maskType = *v == "LUMINANCE"                   ? MaskType::luminance
                         : *v == "VECTOR" || *v == "OUTLINE" ? MaskType::vector
                                                             : MaskType::alpha;
    else if (node.boolean("maskIsOutline") == true)
        layer.maskType = MaskType::vector;

    // 3. Clipping.
    if (const auto v = node.boolean("frameMaskDisabled");
        v && (isFrameLike(layer.kind) || layer.kind == NodeKind::section))
        layer.clipsContent = !*v;
}

void FigImporter::applyPaints(const KiwiObject& node, Node& layer) {
    const bool frameLike = isFrameLike(layer.kind);
    // 4. Fills, with the background paints of frames as a fallback.
    if (node.has("fillPaints")) {
        layer.fills = paintList(node.objects("fillPaints"));
        if (frameLike && layer.fills->empty() && node.has("backgroundPaints") && !node.has("fillGeometry"))
            layer.fills = paintList(node.objects("backgroundPaints"));
    } else if (node.has("backgroundPaints")) {
        layer.fills = paintList(node.objects("backgroundPaints"));
    }

    // 5. Strokes.
    if (node.has("strokePaints"))
        layer.strokes = paintList(node.objects("strokePaints"));
    if (const auto v = node.number("strokeWeight"))
        layer.stroke.weight = *v;
    if (const auto v = node.string("strokeAlign"))
        layer.stroke.align = *v == "CENTER"    ? StrokeAlign::center
                             : *v == "OUTSIDE" ? StrokeAlign::outside
                                               : StrokeAlign::inside;
    if (const auto v = node.string("strokeCap"))
        layer.stroke.startCap = layer.stroke.endCap = strokeCap(*v);
    if (const auto v = node.string("strokeJoin"))
        layer.stroke.join = *v == "BEVEL"   ? StrokeJoin::bevel
                            : *v == "ROUND" ? StrokeJoin::round
                                            : StrokeJoin::miter;
    if (const auto v = node.number("miterLimit"))
        layer.stroke.miterLimit = *v;
    if (const KiwiValue* dashes = node["dashPattern"]; dashes && dashes->asArray())
        layer.stroke.dashes = numbers(dashes);
    if (node.boolean("borderStrokeWeightsIndependent") == true) {
        const double w = layer.stroke.weight;
        layer.stroke.sides = EdgeInsets4{
            node.number("borderTopWeight").value_or(w), node.number("borderRightWeight").value_or(w),
            node.number("borderBottomWeight").value_or(w), node.number("borderLeftWeight").value_or(w)};
    }
}

void FigImporter::applyShape(const KiwiObject& node, Node& layer) {
    // 6. Effects.
    if (node.has("effects")) {
        std::vector<Effect> effects;
        for (const KiwiObject* e : node.objects("effects"))
            if (auto made = effect(*e))
                effects.push_back(*made);
        layer.effects = Cow<std::vector<Effect>>(std::move(effects));
    }

    // 7. Corners and shape parameters.
    if (const auto v = node.number("cornerRadius"))
        layer.corners = CornerRadii::all(*v);
    if (node.boolean("rectangleCornerRadiiIndependent") == true)
        layer.corners = {node.number("rectangleTopLeftCornerRadius").value_or(0),
                         node.number("rectangleTopRightCornerRadius").value_or(0),
                         node.number("rectangleBottomRightCornerRadius").value_or(0),
                         node.number("rectangleBottomLeftCornerRadius").value_or(0)};
    if (const auto v = node.number("cornerSmoothing"))
        layer.cornerSmoothing = *v;
    if (const auto v = node.integer("count"); v && *v > 2)
        layer.pointCount = *v;
    if (const auto v = node.number("starInnerScale"))
        layer.starRatio = *v;
    if (const KiwiObject* arc = node.object("arcData"))
        layer.arc = {arc->number("startingAngle").value_or(0),
                     arc->number("endingAngle").value_or(2 * std::numbers::pi),
                     arc->number("innerRadius").value_or(0)};
    if (const auto v = node.string("booleanOperation"))
        layer.booleanOp = *v == "INTERSECT"  ? BooleanOp::intersect
                          : *v == "SUBTRACT" ? BooleanOp::subtract
                          : *v == "XOR"      ? BooleanOp::exclude
                                             : BooleanOp::union_;
}

void FigImporter::applyContent(const KiwiObject& node, Node& layer) {
    // 8. Content by kind.
    if (layer.kind == NodeKind::text) {
        applyText(node, layer);
    } else if (layer.kind == NodeKind::vector) {
        if (auto network = vectorNetwork(node, layer.size))
            layer.vector = Cow<VectorNetwork>(std::move(*network));
        else if (!layer.vector)
            if (auto outline = networkFromGeometry(node))
                layer.vector = Cow<VectorNetwork>(std::move(*outline));
    }
}

void FigImporter::applyChildLayout(const KiwiObject& node, Node& layer, LayoutMode parentLayout) {
    // 10. The layer inside its parent.
    if (const auto v = node.string("stackPositioning"))
        layer.layoutChild.positioning =
            *v == "ABSOLUTE" ? LayoutPositioning::absolute : LayoutPositioning::auto_;
    if (parentLayout == LayoutMode::horizontal || parentLayout == LayoutMode::vertical) {
        const bool horizontal = parentLayout == LayoutMode::horizontal;
        if (node.number("stackChildPrimaryGrow").value_or(0) > 0)
            (horizontal ? layer.sizingH : layer.sizingV) = SizingMode::fill;
        if (node.string("stackChildAlignSelf") == "STRETCH")
            (horizontal ? layer.sizingV : layer.sizingH) = SizingMode::fill;
    }
}

void FigImporter::applyCollections(const KiwiObject& node, Node& layer) {
    // 11. Collections.
    if (node.has("layoutGrids")) {
        std::vector<LayoutGrid> grids;
        for (const KiwiObject* g : node.objects("layoutGrids"))
            grids.push_back(layoutGrid(*g));
        layer.layoutGrids = Cow<std::vector<LayoutGrid>>(std::move(grids));
    }
    if (node.has("guides")) {
        std::vector<Guide> guides;
        for (const KiwiObject* g : node.objects("guides"))
            guides.push_back(
                {g->string("axis") == "Y" ? GuideAxis::y : GuideAxis::x, g->number("offset").value_or(0)});
        layer.guides = Cow<std::vector<Guide>>(std::move(guides));
    }
    if (node.has("exportSettings")) {
        std::vector<ExportSetting> settings;
        for (const KiwiObject* s : node.objects("exportSettings"))
            settings.push_back(exportSetting(*s));
        layer.exportSettings = Cow<std::vector<ExportSetting>>(std::move(settings));
    }
}

void FigImporter::applyComponentData(const KiwiObject& node, Node& layer) {
    // 13. Component data.
    if (const auto v = node.string("symbolDescription"))
        layer.componentDescription = std::string(*v);
    else if (const auto d = node.string("description"))
        layer.componentDescription = std::string(*d);
    if (layer.kind == NodeKind::component || layer.kind == NodeKind::componentSet)
        layer.propDefs = Cow<std::vector<ComponentPropertyDef>>(propDefs(node));
    for (const KiwiObject* ref : node.objects("componentPropRefs")) {
        const auto def = guid(ref->object("defID"));
        if (!def)
            continue;
        static const std::unordered_map<std::string_view, std::string_view> fields{
            {"VISIBLE", "visible"}, {"TEXT_DATA", "characters"}, {"OVERRIDDEN_SYMBOL_ID", "mainComponent"}};
        const auto field = fields.find(ref->string("componentPropNodeField").value_or(""));
        if (field != fields.end())
            layer.propRefs.write().insert_or_assign(std::string(field->second), propID(*def));
    }

    // 14. Scrolling.
    if (const auto v = node.string("scrollDirection"))
        layer.overflow = *v == "HORIZONTAL" ? OverflowDirection::horizontal
                         : *v == "VERTICAL" ? OverflowDirection::vertical
                         : *v == "BOTH"     ? OverflowDirection::both
                                            : OverflowDirection::none;
    if (const auto v = node.string("scrollBehavior"))
        layer.scrollBehavior = *v == "FIXED_WHEN_CHILD_OF_SCROLLING_FRAME" ? ScrollBehavior::fixed
                               : *v == "STICKY_SCROLLS"                    ? ScrollBehavior::sticky
                                                                           : ScrollBehavior::scrolls;
}

std::optional<std::string> FigImporter::styleRef(const KiwiObject& node,
                                                 std::initializer_list<std::string_view> names) const {
    for (std::string_view name : names) {
        const KiwiObject* ref = node.object(name);
        if (!ref)
            continue;
        std::optional<GUID> g;
        if (ref->has("sessionID") && ref->has("localID"))
            g = guid(ref);
        if (!g)
            g = guid(ref->object("guid"));
        if (!g)
            continue;
        if (const auto found = styleMap_.find(*g); found != styleMap_.end())
            return found->second;
    }
    return std::nullopt;
}

void FigImporter::applyStyleRefs(const KiwiObject& node, Node& layer) {
    const auto styleOf = [&](const std::optional<std::string>& id) -> const Style* {
        if (!id)
            return nullptr;
        const auto found = doc_.styles.find(*id);
        return found == doc_.styles.end() ? nullptr : &found->second;
    };
    if (auto id = styleRef(node, {"styleIdForFill", "inheritFillStyleID"})) {
        if (const Style* s = styleOf(id); s && !node.has("fillPaints"))
            layer.fills = Cow<std::vector<Paint>>(s->paints);
        layer.fillStyle = std::move(id);
    }
    if (auto id = styleRef(node, {"styleIdForStrokeFill", "inheritFillStyleIDForStroke"})) {
        if (const Style* s = styleOf(id); s && !node.has("strokePaints"))
            layer.strokes = Cow<std::vector<Paint>>(s->paints);
        layer.strokeStyle = std::move(id);
    }
    if (auto id = styleRef(node, {"styleIdForText", "inheritTextStyleID"})) {
        if (layer.text) {
            TextData& text = layer.text->write();
            if (const Style* s = styleOf(id); s && !node.has("fontName") && !node.has("fontSize")) {
                text.style = s->text;
                text.style.fills.reset();
                text.runs.clear();
            }
            text.style.styleID = *id;
        }
        layer.textStyle = std::move(id);
    }
    if (auto id = styleRef(node, {"styleIdForEffect", "inheritEffectStyleID"})) {
        if (const Style* s = styleOf(id); s && !node.has("effects"))
            layer.effects = Cow<std::vector<Effect>>(s->effects);
        layer.effectStyle = std::move(id);
    }
    if (auto id = styleRef(node, {"styleIdForGrid", "inheritGridStyleID"})) {
        if (const Style* s = styleOf(id); s && !node.has("layoutGrids"))
            layer.layoutGrids = Cow<std::vector<LayoutGrid>>(s->grids);
        layer.gridStyle = std::move(id);
    }
}

void FigImporter::applyLayout(const KiwiObject& node, Node& layer) {
    const auto mode = node.string("stackMode");
    if (!mode)
        return;
    AutoLayout& l = layer.layout;
    if (*mode == "HORIZONTAL")
        l.mode = LayoutMode::horizontal;
    else if (*mode == "VERTICAL")
        l.mode = LayoutMode::vertical;
    else if (*mode == "GRID")
        l.mode = LayoutMode::grid;
    else {
        l.mode = LayoutMode::none;
        return;
    }
    if (const auto v = node.number("stackSpacing"))
        l.gap = *v;
    if (const auto v = node.number("stackCounterSpacing"))
        l.counterGap = *v;
    if (const auto v = node.number("stackPadding"))
        l.padding = {*v, *v, *v, *v};
    if (const auto v = node.number("stackHorizontalPadding"))
        l.padding.left = l.padding.right = *v;
    if (const auto v = node.number("stackVerticalPadding"))
        l.padding.top = l.padding.bottom = *v;
    if (const auto v = node.number("stackPaddingRight"))
        l.padding.right = *v;
    if (const auto v = node.number("stackPaddingBottom"))
        l.padding.bottom = *v;
    const auto primary = node.has("stackPrimaryAlignItems") ? node.string("stackPrimaryAlignItems")
                                                            : node.string("stackJustify");
    l.primaryAlign = primary == "CENTER"                                       ? LayoutAlign::center
                     : primary == "MAX"                                        ? LayoutAlign::max
                     : primary == "SPACE_BETWEEN" || primary == "SPACE_EVENLY" ? LayoutAlign::spaceBetween
                                                                               : LayoutAlign::min;
    const auto counter = node.has("stackCounterAlignItems") ? node.string("stackCounterAlignItems")
                                                            : node.string("stackCounterAlign");
    l.counterAlign = counter == "CENTER"     ? LayoutAlign::center
                     : counter == "MAX"      ? LayoutAlign::max
                     : counter == "BASELINE" ? LayoutAlign::baseline
                                             : LayoutAlign::min;
    if (node.string("stackWrap") == "WRAP")
        l.wrap = true;
    if (node.string("stackCounterAlignContent") == "SPACE_BETWEEN")
        l.counterSpaceBetween = true;
    if (const auto v = node.boolean("stackReverseZIndex"))
        l.reverseZ = *v;
    if (const auto v = node.boolean("strokesIncludedInLayout"))
        l.strokesIncluded = *v;
    if (l.mode != LayoutMode::grid) {
        const bool horizontal = l.mode == LayoutMode::horizontal;
        if (node.string("stackPrimarySizing").value_or("FIXED") != "FIXED")
            (horizontal ? layer.sizingH : layer.sizingV) = SizingMode::hug;
        if (node.string("stackCounterSizing").value_or("RESIZE_TO_FIT") != "FIXED")
            (horizontal ? layer.sizingV : layer.sizingH) = SizingMode::hug;
        return;
    }
    const auto tracks = [](std::optional<std::int64_t> count) {
        return std::vector<GridTrack>(static_cast<std::size_t>(std::max<std::int64_t>(
                                          1, std::min<std::int64_t>(count.value_or(1), 10000))),
                                      GridTrack{GridTrackSizing::flex, 1});
    };
    l.columns = tracks(node.integer("gridColumnCount"));
    l.rows = tracks(node.integer("gridRowCount"));
    if (const auto v = node.number("gridColumnGap"))
        l.gap = *v;
    if (const auto v = node.number("gridRowGap"))
        l.counterGap = *v;
}

} // namespace pelto
