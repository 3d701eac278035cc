#pragma once

// The layer record. Every element of a document, from a page down to a single text layer, is one
// `Node`; `NodeKind` says what sort of layer it is. There is no type per kind: every kind carries
// every field, and a field that means nothing for a kind simply keeps its initial value.
//
// A node is copied whole at every read-modify-write of a document, so its heavy members (lists,
// maps, the text and vector records) sit behind `Cow` and are shared between copies until one copy
// writes them:
//
//     Node copy = stored;                             // a handful of reference counts
//     copy.fills.write().push_back(Paint::solid(RGBA::white(), 1));
//     copy.text->write().characters = u"Hello";       // only when `text` is present
//
// Equality compares every field in declaration order (shared storage short-cuts a member).

#include "base/Cow.h"
#include "core/coding/CompiledCoder.h"
#include "core/model/ArcData.h"
#include "core/model/AutoLayout.h"
#include "core/model/BooleanOp.h"
#include "core/model/Briefing.h"
#include "core/model/Color.h"
#include "core/model/ComponentProperty.h"
#include "core/model/Constraints.h"
#include "core/model/Effect.h"
#include "core/model/ExportSetting.h"
#include "core/model/Geometry.h"
#include "core/model/Guide.h"
#include "core/model/LayoutChild.h"
#include "core/model/LayoutGrid.h"
#include "core/model/MoodboardItemRef.h"
#include "core/model/MoodboardSource.h"
#include "core/model/NodeID.h"
#include "core/model/OptionalBox.h"
#include "core/model/Paint.h"
#include "core/model/PrototypeDevice.h"
#include "core/model/Reaction.h"
#include "core/model/Scrolling.h"
#include "core/model/StrokeProps.h"
#include "core/model/TextData.h"
#include "core/model/VectorNetwork.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

/// What sort of layer a node is. The case order is the stored order and the bit order of the
/// predicate masks below.
enum class NodeKind {
    page,
    frame,
    group,
    section,
    component,
    componentSet,
    instance,
    rectangle,
    ellipse,
    polygon,
    star,
    line,
    vector,
    text,
    booleanOperation,
    slice,
};

template <> struct EnumNames<NodeKind> {
    static constexpr std::string_view typeName = "NodeKind";
    static constexpr std::array<std::string_view, 16> names{
        "page",         "frame",    "group",     "section", "component",
        "componentSet", "instance", "rectangle", "ellipse", "polygon",
        "star",         "line",     "vector",    "text",    "booleanOperation",
        "slice"};
};

/// The default layer name of a kind ("Component set", "Boolean").
[[nodiscard]] std::string_view displayName(NodeKind kind);

/// The kinds of each predicate as bits over the case numbers.
namespace NodeKindMask {
inline constexpr std::uint16_t frameLike = 0x0072;
inline constexpr std::uint16_t container = 0x407F;
inline constexpr std::uint16_t groupLike = 0x4004;
inline constexpr std::uint16_t shape = 0x5F80;
inline constexpr std::uint16_t cornerRadius = 0x56FA;

[[nodiscard]] constexpr bool contains(std::uint16_t mask, NodeKind kind) {
    return (mask >> static_cast<unsigned>(kind) & 1u) != 0;
}
} // namespace NodeKindMask

/// Frames, components, component sets and instances: the kinds that can lay out their children.
/// A section is not one.
[[nodiscard]] constexpr bool isFrameLike(NodeKind k) {
    return NodeKindMask::contains(NodeKindMask::frameLike, k);
}
/// The kinds that hold children: pages, the frame-like kinds, groups, sections, boolean operations.
[[nodiscard]] constexpr bool isContainer(NodeKind k) {
    return NodeKindMask::contains(NodeKindMask::container, k);
}
/// The containers whose children are drawn as layers: all but boolean operations, whose children are
/// their geometry.
[[nodiscard]] constexpr bool drawsChildren(NodeKind k) {
    return isContainer(k) && k != NodeKind::booleanOperation;
}
/// Groups and boolean operations: containers whose bounds follow their children.
[[nodiscard]] constexpr bool isGroupLike(NodeKind k) {
    return NodeKindMask::contains(NodeKindMask::groupLike, k);
}
/// The primitive shapes, vectors and boolean operations.
[[nodiscard]] constexpr bool isShape(NodeKind k) {
    return NodeKindMask::contains(NodeKindMask::shape, k);
}
[[nodiscard]] constexpr bool supportsCornerRadius(NodeKind k) {
    return NodeKindMask::contains(NodeKindMask::cornerRadius, k);
}

struct Node {
    // The small fields are declared side by side, out of their order in the coding table below, so
    // that no padding is left between them: a large document holds one record per layer.
    NodeID id;
    NodeKind kind;
    bool visible = true;
    bool locked = false;
    bool aspectLocked = false;
    bool isMask = false;
    std::string name;
    /// Absent for a page and for a layer not yet linked into the tree.
    std::optional<NodeID> parent;
    /// The sibling order key among the parent's children.
    std::string position;
    /// The child layers in sibling order.
    Cow<std::vector<NodeID>> children;
    /// Maps the layer's own coordinates into its parent's.
    AffineTransform transform;
    /// The extent in the layer's own coordinates, from (0, 0).
    Size size;
    Constraints constraints;
    double opacity = 1;
    BlendMode blendMode = BlendMode::passThrough;
    MaskType maskType = MaskType::alpha;
    BooleanOp booleanOp = BooleanOp::union_;
    bool clipsContent = false;
    /// On a page: true for the user's own colour, false to follow the appearance; absent lets the
    /// colour decide (`followsAppearance`).
    std::optional<bool> customBackground;
    Cow<std::vector<Paint>> fills;
    Cow<std::vector<Paint>> strokes;
    /// Stroke geometry shared by every stroke paint.
    StrokeProps stroke;
    Cow<std::vector<Effect>> effects;
    CornerRadii corners;
    double cornerSmoothing = 0;
    /// The sweep and inner hole of an ellipse.
    ArcData arc;
    /// Corners of a polygon, points of a star.
    std::int64_t pointCount = 3;
    /// Inner radius of a star relative to its outer radius.
    double starRatio = 0.382;
    std::optional<Cow<VectorNetwork>> vector;
    std::optional<Cow<TextData>> text;
    /// The auto layout the layer applies to its children.
    AutoLayout layout;
    /// The layer's settings as a child of an auto-layout parent.
    LayoutChild layoutChild;
    SizingMode sizingH = SizingMode::fixed;
    SizingMode sizingV = SizingMode::fixed;
    OptionalBox<double> minWidth;
    OptionalBox<double> maxWidth;
    OptionalBox<double> minHeight;
    OptionalBox<double> maxHeight;
    Cow<std::vector<LayoutGrid>> layoutGrids;
    Cow<std::vector<Guide>> guides;
    // Ids of the styles the paints, text, effects and grids follow.
    OptionalBox<std::string> fillStyle;
    OptionalBox<std::string> strokeStyle;
    OptionalBox<std::string> textStyle;
    OptionalBox<std::string> effectStyle;
    OptionalBox<std::string> gridStyle;
    /// Binding key → variable id.
    Cow<std::map<std::string, std::string>> bindings;
    /// Variable-collection id → mode id chosen on this layer.
    Cow<std::map<std::string, std::string>> explicitModes;
    /// On an instance: the main component it shows.
    std::optional<NodeID> componentID;
    /// On a layer inside an instance: the component layer it mirrors.
    std::optional<NodeID> sourceID;
    /// The override groups (`OverrideKey`) this instance layer has changed from its component.
    Cow<std::set<std::string>> overrides;
    Cow<std::vector<ComponentPropertyDef>> propDefs;
    /// Field key ("visible", "characters", "mainComponent") → component property id.
    Cow<std::map<std::string, std::string>> propRefs;
    /// On an instance: property values by property id.
    Cow<std::map<std::string, PropValue>> propValues;
    /// On a variant: property name → value.
    Cow<std::map<std::string, std::string>> variantProps;
    std::string componentDescription;
    Cow<std::vector<ExportSetting>> exportSettings;
    Cow<std::vector<Reaction>> reactions;
    OverflowDirection overflow = OverflowDirection::none;
    ScrollBehavior scrollBehavior = ScrollBehavior::scrolls;
    /// Name of the prototype flow that starts at this frame.
    OptionalBox<std::string> flowName;
    OptionalBox<Cow<PrototypeDevice>> prototypeDevice;
    /// A page's background colour.
    RGBA background{0.96, 0.96, 0.96, 1.0};
    OptionalBox<Cow<Briefing>> briefing;
    /// On a moodboard frame: the board it is filled from.
    OptionalBox<Cow<MoodboardSource>> moodboard;
    /// On a layer placed from a moodboard: the item it shows.
    OptionalBox<MoodboardItemRef> moodboardItem;

    /// The initial page background, which also means "follow the appearance".
    static constexpr RGBA defaultPageBackground{0.96, 0.96, 0.96, 1.0};

    /// The encoder option text that asks for the full layer form (`NodeForm::full`).
    static constexpr std::string_view fullFormat = "pelto.node.full";

    /// Every field at its initial value; without a name, the kind's display name (an empty name
    /// stays empty). The compact JSON form leaves out exactly what equals this construction.
    Node(NodeID id, NodeKind kind, std::optional<std::string> name = std::nullopt);

    /// A new layer with the look of its kind: a white 100 × 100 frame, a grey shape, a black line.
    [[nodiscard]] static Node make(NodeKind kind, NodeID id, std::optional<std::string> name = std::nullopt);

    /// The rectangle id 0 with an empty name; written in full form it lists every field's default.
    [[nodiscard]] static Node schemaDefault() { return Node(NodeID(0), NodeKind::rectangle, ""); }

    // Geometry read and written through `transform` and `size`.
    [[nodiscard]] double x() const { return transform.tx; }
    void setX(double value) { transform.tx = value; }
    [[nodiscard]] double y() const { return transform.ty; }
    void setY(double value) { transform.ty = value; }
    [[nodiscard]] double width() const { return size.width; }
    void setWidth(double value) { size.width = value; }
    [[nodiscard]] double height() const { return size.height; }
    void setHeight(double value) { size.height = value; }
    [[nodiscard]] Rect localRect() const { return {{0, 0}, size}; }
    /// The bounding box of `localRect` in the parent's coordinates.
    [[nodiscard]] Rect frameInParent() const { return localRect().boundingBox(transform); }
    /// In radians: atan2(b, a) of `transform`.
    [[nodiscard]] double rotation() const { return transform.rotationAngle(); }
    /// Turns the layer about its own centre, which stays in place, until `rotation` reads `angle`.
    void setRotation(double angle);
    /// Moves the layer so the top-left corner of `frameInParent` lies at `origin`.
    void setFrameOrigin(Point origin);

    /// A frame-like layer whose layout mode is not `none`.
    [[nodiscard]] bool isAutoLayout() const;
    /// Some fill paint draws something (visible, opacity above 0, and not a transparent solid).
    [[nodiscard]] bool hasVisibleFill() const;
    /// The stroke has weight and some stroke paint draws something.
    [[nodiscard]] bool hasVisibleStroke() const;
    [[nodiscard]] bool mirrorsComponent() const { return sourceID.has_value(); }
    /// Whether a page's background follows the light or dark appearance: the negation of
    /// `customBackground` when set, else whether `background` is exactly the default.
    [[nodiscard]] bool followsAppearance() const;

    /// The colours of the visible shader effects, in effect order and then parameter order.
    [[nodiscard]] std::vector<RGBA> shaderColors() const;

    /// The override groups whose fields differ between two versions of a layer; never "size".
    [[nodiscard]] static std::set<std::string> overrideKeys(const Node& old, const Node& updated);

    /// Copies from the component layer `from` every group this instance layer has not overridden,
    /// plus the fields that always follow the component. `isRoot` is true for the instance itself,
    /// which keeps its own place, name, sizing, presets, reactions and modes.
    void adopt(const Node& from, bool isRoot);

    bool operator==(const Node&) const = default;

    template <class Self = Node> static constexpr auto codingFields() {
        return std::tuple{field("id", &Self::id),
                          field("kind", &Self::kind),
                          field("name", &Self::name),
                          field("parent", &Self::parent),
                          field("position", &Self::position),
                          field("children", &Self::children),
                          field("visible", &Self::visible),
                          field("locked", &Self::locked),
                          field("transform", &Self::transform),
                          field("size", &Self::size),
                          field("constraints", &Self::constraints),
                          field("aspectLocked", &Self::aspectLocked),
                          field("opacity", &Self::opacity),
                          field("blendMode", &Self::blendMode),
                          field("isMask", &Self::isMask),
                          field("maskType", &Self::maskType),
                          field("clipsContent", &Self::clipsContent),
                          field("fills", &Self::fills),
                          field("strokes", &Self::strokes),
                          field("stroke", &Self::stroke),
                          field("effects", &Self::effects),
                          field("corners", &Self::corners),
                          field("cornerSmoothing", &Self::cornerSmoothing),
                          field("arc", &Self::arc),
                          field("pointCount", &Self::pointCount),
                          field("starRatio", &Self::starRatio),
                          field("vector", &Self::vector),
                          field("booleanOp", &Self::booleanOp),
                          field("text", &Self::text),
                          field("layout", &Self::layout),
                          field("layoutChild", &Self::layoutChild),
                          field("sizingH", &Self::sizingH),
                          field("sizingV", &Self::sizingV),
                          field("minWidth", &Self::minWidth),
                          field("maxWidth", &Self::maxWidth),
                          field("minHeight", &Self::minHeight),
                          field("maxHeight", &Self::maxHeight),
                          field("layoutGrids", &Self::layoutGrids),
                          field("guides", &Self::guides),
                          field("fillStyle", &Self::fillStyle),
                          field("strokeStyle", &Self::strokeStyle),
                          field("textStyle", &Self::textStyle),
                          field("effectStyle", &Self::effectStyle),
                          field("gridStyle", &Self::gridStyle),
                          field("bindings", &Self::bindings),
                          field("explicitModes", &Self::explicitModes),
                          field("componentID", &Self::componentID),
                          field("sourceID", &Self::sourceID),
                          field("overrides", &Self::overrides),
                          field("propDefs", &Self::propDefs),
                          field("propRefs", &Self::propRefs),
                          field("propValues", &Self::propValues),
                          field("variantProps", &Self::variantProps),
                          field("componentDescription", &Self::componentDescription),
                          field("exportSettings", &Self::exportSettings),
                          field("reactions", &Self::reactions),
                          field("overflow", &Self::overflow),
                          field("scrollBehavior", &Self::scrollBehavior),
                          field("flowName", &Self::flowName),
                          field("prototypeDevice", &Self::prototypeDevice),
                          field("background", &Self::background),
                          field("customBackground", &Self::customBackground),
                          field("briefing", &Self::briefing),
                          field("moodboard", &Self::moodboard),
                          field("moodboardItem", &Self::moodboardItem)};
    }
};

/// The layer JSON object. The compact form (the default) writes "id", "kind", "name", every present
/// optional and every other field that differs from `Node(id, kind, name)`; `NodeForm::full` writes
/// every non-optional field. Reading takes each key only when present and not null, so a missing key
/// keeps the initial value (never the per-kind defaults of `make`); "id" and "kind" are required.
template <> struct Coder<Node> {
    static Json encode(const Node& node, const Encoder& e);
    static Node decode(const Decoder& d);
    static void write(const Node& node, JsonWriter& w);
    /// What `decode` reads, from the text: the same initial values for missing or null keys.
    static Node read(JsonPull& p);
};

} // namespace pelto
