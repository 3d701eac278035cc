// The layer form applied to one layer: lookup, instance rules, the raw merge, then identity,
// geometry, paints, strokes, shape, effects, text, auto layout, sizing, positioning, constraints,
// limits, polygon and star, vector path, bindings and description, in that order, on a working copy
// that is written back in one step.

#include "mcp/NodeSpec.h"
#include "mcp/NodeSpec_p.h"

#include "commands/svg/SVGImport.h"
#include "core/document/components/Components.h"
#include "core/document/components/InstanceSwap.h"
#include "core/document/file/NodeJsonObject.h"
#include "core/document/sync/ClientMove.h"
#include "core/document/tree/Document.h"
#include "core/model/Node.h"

#include <cmath>
#include <numbers>

namespace pelto::NodeSpec {

using namespace NodeSpecDetail;

namespace {

const std::array<const char*, 15> instanceLocked{"x",
                                                 "y",
                                                 "width",
                                                 "height",
                                                 "rotation",
                                                 "constraints",
                                                 "layoutPositioning",
                                                 "path",
                                                 "svgPath",
                                                 "horizontalSizing",
                                                 "verticalSizing",
                                                 "minWidth",
                                                 "maxWidth",
                                                 "minHeight",
                                                 "maxHeight"};

bool wantsAutoLayout(const std::string& mode) {
    const std::string m = asciiLower(mode);
    return m != "none" && m != "off";
}

void checkInstanceRules(const Json& form, const Args& args, const Node& node) {
    for (const char* key : instanceLocked)
        if (present(form, key))
            throw ToolError(instanceLayerMessage(node.name, node.id, key));
    if (const Json* bindings = args.object("bindings"))
        if (bindings->contains("width") || bindings->contains("height"))
            throw ToolError(instanceLayerMessage(node.name, node.id, "its size binding"));
    if (const Json* layout = args.object("layout")) {
        const Json* mode = layout->contains("mode")        ? &(*layout)["mode"]
                           : layout->contains("direction") ? &(*layout)["direction"]
                                                           : nullptr;
        const std::optional<std::string> text = mode ? JSONValue::string(*mode) : std::nullopt;
        if (text && wantsAutoLayout(*text) != node.layout.isActive())
            throw ToolError(instanceLayerMessage(node.name, node.id, "whether it uses auto layout"));
    }
}

bool sameGeometry(const Node& a, const Node& b) {
    return a.transform == b.transform && a.size == b.size && a.constraints == b.constraints &&
           a.layoutChild == b.layoutChild && a.vector == b.vector && a.sizingH == b.sizingH &&
           a.sizingV == b.sizingV && a.minWidth == b.minWidth && a.maxWidth == b.maxWidth &&
           a.minHeight == b.minHeight && a.maxHeight == b.maxHeight && a.isMask == b.isMask &&
           a.layout.isActive() == b.layout.isActive();
}

// The raw form may change any stored field but the ones the document tree keeps: a layer whose id,
// parent, children or order key were rewritten here would disagree with its neighbours.
void checkTreeFields(const Node& stored, const Node& decoded) {
    if (decoded.id != stored.id)
        throw ToolError("raw: \"id\" can't change; a layer keeps its id");
    if (decoded.parent != stored.parent || decoded.position != stored.position)
        throw ToolError("raw: \"parent\" and \"position\" can't change here; use move_nodes to move or "
                        "reorder layers");
    if (!(decoded.children == stored.children))
        throw ToolError("raw: \"children\" can't change here; use create_nodes, move_nodes or delete_nodes");
    if (decoded.kind != stored.kind) {
        const bool pageInvolved = decoded.kind == NodeKind::page || stored.kind == NodeKind::page;
        const bool losesChildren = !stored.children->empty() && !isContainer(decoded.kind);
        if (pageInvolved || losesChildren)
            throw ToolError("raw: \"kind\" can't change from " + std::string(toString(stored.kind)) + " to " +
                            std::string(toString(decoded.kind)) + " here");
    }
}

/// `merged` with the values the patch gave taken from `followed` instead: the patch merges objects
/// key by key and replaces everything else whole, so a value lies under one of its non-object values
/// or keys only the patch has.
Json patchedFrom(const Json& patch, const Json& merged, const Json& followed) {
    if (!patch.is_object() || !merged.is_object() || !followed.is_object())
        return followed;
    Json out = merged;
    for (auto it = merged.begin(); it != merged.end(); ++it)
        if (const auto given = patch.find(it.key()); given != patch.end() && followed.contains(it.key()))
            out[it.key()] = patchedFrom(*given, *it, followed[it.key()]);
    return out;
}

Node rawMerged(const Json& patch, const Node& working, bool insideInstance,
               const std::map<NodeID, NodeID>* moved) {
    Json target;
    try {
        target = Json(jsonObject(working));
    } catch (const std::exception& e) {
        throw ToolError(e.what());
    }
    merge(patch, target);
    Node decoded = working;
    try {
        decoded = decodeNode(target);
        // The ids the patch gives are the caller's, given before a move: each follows to the layer it
        // named. Those the layer held already are the document's own, whatever layer bears them now.
        if (Node followed = decoded; moved && DocumentSync::moveReferences(followed, ClientMove{{}, *moved}))
            decoded = decodeNode(patchedFrom(patch, Json(jsonObject(decoded)), Json(jsonObject(followed))));
    } catch (const std::exception& e) {
        throw ToolError(std::string("raw: ") + e.what());
    }
    checkTreeFields(working, decoded);
    if (insideInstance && !sameGeometry(working, decoded))
        throw ToolError(instanceLayerMessage(working.name, working.id, "raw geometry"));
    return decoded;
}

std::optional<BlendMode> blendModeNamed(const std::string& text) {
    if (auto exact = exactCase<BlendMode>(EnumNames<BlendMode>::names, text))
        return exact;
    std::string key;
    for (char c : asciiLower(text))
        if (c != '-')
            key += c;
    return loweredCase<BlendMode>(EnumNames<BlendMode>::names, key);
}

void applyPath(const std::string& data, const Json& form, const Args& args, Node& node, bool widthGiven,
               bool heightGiven) {
    if (node.kind != NodeKind::vector)
        throw ToolError("path: only vector layers take a path (type \"vector\")");
    const bool evenOdd = asciiLower(args.string("fillRule").value_or("")) == "evenodd";
    std::optional<VectorNetwork> network =
        SVGImport::vectorNetworkFromSVGPathData(data, evenOdd ? WindingRule::evenOdd : WindingRule::nonZero);
    if (!network)
        throw ToolError("path: could not parse the SVG path data");
    const Rect bounds = network->bounds();
    if (bounds.minX() != 0 || bounds.minY() != 0)
        network->apply(AffineTransform::translation(-bounds.minX(), -bounds.minY()));
    if (!widthGiven)
        node.size.width = bounds.width();
    if (!heightGiven)
        node.size.height = bounds.height();
    if ((widthGiven || heightGiven) && bounds.width() > 0 && bounds.height() > 0)
        network->apply(AffineTransform::scale(widthGiven ? node.size.width / bounds.width() : 1,
                                              heightGiven ? node.size.height / bounds.height() : 1));
    node.vector = Cow<VectorNetwork>(std::move(*network));
    if (!present(form, "x"))
        node.transform.tx += bounds.minX();
    if (!present(form, "y"))
        node.transform.ty += bounds.minY();
}

void applyBindings(const Json& bindings, Node& node, const Document& doc) {
    // Object keys come in ascending order, so "fills/0" binds before "strokes/0".
    for (auto it = bindings.begin(); it != bindings.end(); ++it) {
        if (it->is_null()) {
            // Qualified: with std arguments an unqualified call finds std::bind and does nothing.
            NodeSpec::bind(it.key(), std::nullopt, node, doc);
            continue;
        }
        const std::optional<std::string> reference =
            it->is_string() || it->is_number() ? JSONValue::string(*it) : std::nullopt;
        const std::optional<std::string> variable = reference ? variableID(*reference, doc) : std::nullopt;
        if (!variable)
            throw ToolError("bindings." + it.key() + ": no variable " + printed(*it));
        NodeSpec::bind(it.key(), variable, node, doc);
    }
}

} // namespace

const std::set<std::string, std::less<>>& knownKeys() {
    static const std::set<std::string, std::less<>> keys{"type",
                                                         "children",
                                                         "id",
                                                         "componentId",
                                                         "name",
                                                         "visible",
                                                         "locked",
                                                         "opacity",
                                                         "blendMode",
                                                         "x",
                                                         "y",
                                                         "width",
                                                         "height",
                                                         "rotation",
                                                         "fill",
                                                         "fills",
                                                         "stroke",
                                                         "strokes",
                                                         "strokeWeight",
                                                         "strokeAlign",
                                                         "dashes",
                                                         "strokeCap",
                                                         "cornerRadius",
                                                         "cornerSmoothing",
                                                         "clipsContent",
                                                         "effects",
                                                         "text",
                                                         "characters",
                                                         "fontFamily",
                                                         "fontStyle",
                                                         "fontWeight",
                                                         "fontSize",
                                                         "lineHeight",
                                                         "letterSpacing",
                                                         "textAlign",
                                                         "textAlignVertical",
                                                         "textAutoResize",
                                                         "textCase",
                                                         "textDecoration",
                                                         "textColor",
                                                         "italic",
                                                         "layout",
                                                         "horizontalSizing",
                                                         "verticalSizing",
                                                         "layoutPositioning",
                                                         "constraints",
                                                         "minWidth",
                                                         "maxWidth",
                                                         "minHeight",
                                                         "maxHeight",
                                                         "pointCount",
                                                         "starRatio",
                                                         "path",
                                                         "svgPath",
                                                         "fillRule",
                                                         "bindings",
                                                         "description",
                                                         "raw"};
    return keys;
}

std::string instanceLayerMessage(const std::string& name, NodeID id, const std::string& changing) {
    return name + " (" + idText(id) + ") is a layer inside an instance, so " + changing +
           " can't change: its position, size, rotation, constraints and place among its siblings come "
           "from the main component. Change the instance itself, edit the main component, or detach the "
           "instance. Its look can be overridden: fills, strokes, effects, opacity, text, visibility, name, "
           "corner radius, component properties.";
}

void merge(const Json& patch, Json& target) {
    if (!patch.is_object())
        return;
    // Depth follows the target, whose own depth is bounded, so the recursion is too.
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (it->is_null()) {
            if (target.is_object())
                target.erase(it.key());
            continue;
        }
        auto existing = target.find(it.key());
        if (it->is_object() && existing != target.end() && existing->is_object())
            merge(*it, *existing);
        else
            target[it.key()] = *it;
    }
}

std::vector<std::string> apply(const Json& form, NodeID id, Document& doc, const Context& context) {
    const Node* stored = doc.find(id);
    if (!stored)
        throw ToolError("Node " + idText(id) + " not found");
    const Args args = Args::view(form);
    const bool insideInstance = Components::enclosingInstance(doc, id).has_value();
    if (insideInstance)
        checkInstanceRules(form, args, *stored);

    Node node = *stored;
    const auto valuesBefore = stored->propValues;
    if (const Json* raw = args.object("raw"))
        node = rawMerged(*raw, node, insideInstance, context.moved);

    if (auto name = args.string("name"))
        node.name = *name;
    if (auto visible = args.boolean("visible"))
        node.visible = *visible;
    if (auto locked = args.boolean("locked"))
        node.locked = *locked;
    if (auto opacity = args.number("opacity"))
        node.opacity = fraction(*opacity);
    if (auto mode = args.string("blendMode")) {
        auto blend = blendModeNamed(*mode);
        if (!blend)
            throw ToolError("blendMode: unknown value " + *mode);
        node.blendMode = *blend;
    }

    if (auto x = args.number("x"))
        node.transform.tx = *x;
    if (auto y = args.number("y"))
        node.transform.ty = *y;
    const std::optional<double> width = args.number("width");
    const std::optional<double> height = args.number("height");
    if (width)
        node.size.width = std::max(*width, 0.0);
    if (height)
        node.size.height = std::max(*height, 0.0);
    if (auto degrees = args.number("rotation"))
        node.setRotation(*degrees * std::numbers::pi / 180);

    if (const Json* value = args["fills"] ? args["fills"] : args["fill"])
        node.fills = paints(*value, doc, context);
    else if (present(form, "fills") || present(form, "fill"))
        node.fills = std::vector<Paint>{};
    if (const Json* value = args["strokes"] ? args["strokes"] : args["stroke"]) {
        node.strokes = paints(*value, doc, context);
        if (!node.strokes->empty() && node.stroke.weight == 0)
            node.stroke.weight = 1;
    } else if (present(form, "strokes") || present(form, "stroke")) {
        node.strokes = std::vector<Paint>{};
    }
    if (auto weight = args.number("strokeWeight"))
        node.stroke.weight = std::max(*weight, 0.0);
    if (args["strokeAlign"]) {
        auto align = loweredCase<StrokeAlign>(EnumNames<StrokeAlign>::names,
                                              asciiLower(args.string("strokeAlign").value_or("")));
        if (!align)
            throw ToolError("strokeAlign: use inside, center or outside");
        node.stroke.align = *align;
    }
    if (const Json* dashes = args.array("dashes")) {
        node.stroke.dashes.clear();
        for (const Json& e : *dashes)
            if (auto n = JSONValue::number(e))
                node.stroke.dashes.push_back(*n);
    }
    if (auto cap = args.string("strokeCap")) {
        auto named = exactCase<StrokeCap>(EnumNames<StrokeCap>::names, *cap);
        if (!named)
            throw ToolError("strokeCap: unknown value " + *cap);
        node.stroke.startCap = node.stroke.endCap = *named;
    }
    if (auto radius = args.number("cornerRadius")) {
        node.corners = CornerRadii::all(std::max(*radius, 0.0));
    } else if (const Json* list = args.array("cornerRadius")) {
        std::vector<double> n;
        for (const Json& e : *list)
            if (auto v = JSONValue::number(e))
                n.push_back(*v);
        if (n.size() != 4)
            throw ToolError("cornerRadius: a number or [topLeft, topRight, bottomRight, bottomLeft]");
        node.corners = {n[0], n[1], n[2], n[3]};
    }
    if (auto smoothing = args.number("cornerSmoothing"))
        node.cornerSmoothing = std::clamp(*smoothing, 0.0, 1.0);
    if (auto clips = args.boolean("clipsContent"))
        node.clipsContent = *clips;
    if (present(form, "effects")) {
        std::vector<Effect> effects;
        if (const Json* list = args.array("effects"))
            for (const Json& e : *list)
                effects.push_back(effect(e));
        node.effects = std::move(effects);
    }

    std::vector<std::string> notes;
    if (node.kind == NodeKind::text) {
        applyText(args, node, width.has_value(), height.has_value());
    } else {
        for (const char* key : {"text", "characters", "fontSize", "fontFamily"})
            if (present(form, key))
                notes.push_back(std::string(key) + " ignored: " + std::string(toString(node.kind)) +
                                " is not a text layer");
    }

    if (const Json* layout = args.object("layout")) {
        if (!isFrameLike(node.kind))
            throw ToolError("layout: only frames, components and instances have auto layout");
        const bool wasActive = node.layout.isActive();
        applyLayout(Args::view(*layout), node.layout);
        if (!wasActive && node.layout.isActive()) {
            if (!width && !present(form, "horizontalSizing"))
                node.sizingH = SizingMode::hug;
            if (!height && !present(form, "verticalSizing"))
                node.sizingV = SizingMode::hug;
        }
    }
    for (auto [key, axis, bound] : {std::tuple{"horizontalSizing", &node.sizingH, "width"},
                                    std::tuple{"verticalSizing", &node.sizingV, "height"}})
        if (auto name = args.string(key)) {
            *axis = sizing(*name);
            if (*axis != SizingMode::fixed && node.bindings->contains(bound))
                node.bindings.write().erase(bound);
        }
    if (args["layoutPositioning"]) {
        const std::string p = asciiLower(args.string("layoutPositioning").value_or(""));
        if (p == "auto")
            node.layoutChild.positioning = LayoutPositioning::auto_;
        else if (p == "absolute")
            node.layoutChild.positioning = LayoutPositioning::absolute;
        else
            throw ToolError("layoutPositioning: use auto or absolute");
    }
    if (const Json* constraints = args.object("constraints")) {
        const Args c = Args::view(*constraints);
        if (auto h = c.string("horizontal"))
            node.constraints.horizontal = constraint(*h);
        if (auto v = c.string("vertical"))
            node.constraints.vertical = constraint(*v);
    }
    for (auto [key, limit] :
         {std::pair{"minWidth", &node.minWidth}, std::pair{"maxWidth", &node.maxWidth},
          std::pair{"minHeight", &node.minHeight}, std::pair{"maxHeight", &node.maxHeight}})
        if (present(form, key))
            *limit = args.number(key);
    if (auto count = args.integer("pointCount"))
        node.pointCount = std::clamp<std::int64_t>(*count, 3, 60);
    if (auto ratio = args.number("starRatio"))
        node.starRatio = std::clamp(*ratio, 0.01, 1.0);

    if (auto data = args["path"] ? args.string("path") : args.string("svgPath"))
        applyPath(*data, form, args, node, width.has_value(), height.has_value());

    if (const Json* bindings = args.object("bindings"))
        applyBindings(*bindings, node, doc);
    if (auto description = args.string("description"))
        if (node.kind == NodeKind::component || node.kind == NodeKind::componentSet)
            node.componentDescription = *description;

    std::string unknown;
    if (form.is_object())
        for (auto it = form.begin(); it != form.end(); ++it)
            if (!knownKeys().contains(it.key()))
                unknown += (unknown.empty() ? "" : ", ") + it.key();
    if (!unknown.empty())
        notes.push_back("ignored unknown keys: " + unknown + " (use \"raw\" for file-format fields)");

    // Values of component properties written in the raw record show in the instance's layers at once,
    // as a value set in the inspector does.
    const bool valuesChanged = node.kind == NodeKind::instance && !(node.propValues == valuesBefore);
    doc.mutate(id, [&](Node& n) { n = std::move(node); });
    if (valuesChanged)
        showPropValues(doc, id);
    return notes;
}

} // namespace pelto::NodeSpec
