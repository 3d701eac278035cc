#include "core/model/OverrideKey.h"
#include "core/coding/Record.h"
#include "core/model/Node.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace pelto {
namespace overridekeytest {

using Keys = std::set<std::string>;

TEST(OverrideKey, Texts) {
    const std::vector<std::string_view> expected{
        "name",     "visible",     "locked",         "opacity",   "blendMode",  "fills",
        "strokes",  "stroke",      "effects",        "corners",   "text",       "size",
        "layout",   "layoutGrids", "exportSettings", "component", "propValues", "clipsContent",
        "bindings", "reactions",   "sizing",         "arc",       "shape"};
    EXPECT_EQ(std::vector<std::string_view>(OverrideKey::all.begin(), OverrideKey::all.end()), expected);
}

TEST(OverrideKeys, OneChangedFieldNamesItsGroup) {
    struct Case {
        const char* label;
        std::function<void(Node&)> change;
        Keys expected;
    };
    const Case cases[] = {
        {"name", [](Node& n) { n.name = "Other"; }, {"name"}},
        {"visible", [](Node& n) { n.visible = false; }, {"visible"}},
        {"locked", [](Node& n) { n.locked = true; }, {"locked"}},
        {"opacity", [](Node& n) { n.opacity = 0.4; }, {"opacity"}},
        {"blendMode", [](Node& n) { n.blendMode = BlendMode::screen; }, {"blendMode"}},
        {"fills", [](Node& n) { n.fills.write().clear(); }, {"fills"}},
        {"fillStyle", [](Node& n) { n.fillStyle = "S:1"; }, {"fills"}},
        {"strokes", [](Node& n) { n.strokes = std::vector<Paint>{Paint{}}; }, {"strokes"}},
        {"strokeStyle", [](Node& n) { n.strokeStyle = "S:2"; }, {"strokes"}},
        {"stroke", [](Node& n) { n.stroke.weight = 3; }, {"stroke"}},
        {"effects", [](Node& n) { n.effects = std::vector<Effect>{Effect{}}; }, {"effects"}},
        {"effectStyle", [](Node& n) { n.effectStyle = "S:3"; }, {"effects"}},
        {"corners", [](Node& n) { n.corners.topLeft = 2; }, {"corners"}},
        {"cornerSmoothing", [](Node& n) { n.cornerSmoothing = 0.6; }, {"corners"}},
        {"text", [](Node& n) { n.text = TextData{}; }, {"text"}},
        {"textStyle", [](Node& n) { n.textStyle = "S:4"; }, {"text"}},
        {"layout", [](Node& n) { n.layout.gap = 8; }, {"layout"}},
        {"sizingH", [](Node& n) { n.sizingH = SizingMode::hug; }, {"sizing"}},
        {"sizingV", [](Node& n) { n.sizingV = SizingMode::fill; }, {"sizing"}},
        {"minWidth", [](Node& n) { n.minWidth = 1; }, {"sizing"}},
        {"maxWidth", [](Node& n) { n.maxWidth = 0; }, {"sizing"}},
        {"minHeight", [](Node& n) { n.minHeight = 1; }, {"sizing"}},
        {"maxHeight", [](Node& n) { n.maxHeight = 200; }, {"sizing"}},
        {"layoutGrids",
         [](Node& n) { n.layoutGrids = std::vector<LayoutGrid>{LayoutGrid{}}; },
         {"layoutGrids"}},
        {"gridStyle", [](Node& n) { n.gridStyle = "S:5"; }, {"layoutGrids"}},
        {"exportSettings",
         [](Node& n) { n.exportSettings = std::vector<ExportSetting>{{}}; },
         {"exportSettings"}},
        {"componentID", [](Node& n) { n.componentID = NodeID(4); }, {"component"}},
        {"propValues",
         [](Node& n) { n.propValues.write()["P:1"] = PropValue::makeBool(true); },
         {"propValues"}},
        {"clipsContent", [](Node& n) { n.clipsContent = false; }, {"clipsContent"}},
        {"bindings", [](Node& n) { n.bindings.write()["opacity"] = "V:1"; }, {"bindings"}},
        {"explicitModes", [](Node& n) { n.explicitModes.write()["C:1"] = "M:1"; }, {"bindings"}},
        {"reactions", [](Node& n) { n.reactions = std::vector<Reaction>{Reaction{}}; }, {"reactions"}},
        {"arc", [](Node& n) { n.arc.start = 1; }, {"arc"}},
        {"pointCount", [](Node& n) { n.pointCount = 5; }, {"shape"}},
        {"starRatio", [](Node& n) { n.starRatio = 0.5; }, {"shape"}},
        // Fields no group covers.
        {"transform", [](Node& n) { n.transform.tx = 10; }, {}},
        {"size", [](Node& n) { n.size.width = 1; }, {}},
        {"constraints", [](Node& n) { n.constraints.vertical = Constraint::max; }, {}},
        {"position", [](Node& n) { n.position = "b"; }, {}},
        {"children", [](Node& n) { n.children = std::vector<NodeID>{NodeID(1)}; }, {}},
        {"isMask", [](Node& n) { n.isMask = true; }, {}},
        {"vector", [](Node& n) { n.vector = VectorNetwork{}; }, {}},
        {"booleanOp", [](Node& n) { n.booleanOp = BooleanOp::subtract; }, {}},
        {"layoutChild", [](Node& n) { n.layoutChild.rowSpan = 2; }, {}},
        {"guides", [](Node& n) { n.guides = std::vector<Guide>{Guide{}}; }, {}},
        {"overrides", [](Node& n) { n.overrides.write().insert("name"); }, {}},
        {"propRefs", [](Node& n) { n.propRefs.write()["visible"] = "P:1"; }, {}},
        {"background", [](Node& n) { n.background = RGBA::black(); }, {}},
        {"moodboardItem", [](Node& n) { n.moodboardItem = MoodboardItemRef{}; }, {}},
    };
    const Node base = Node::make(NodeKind::frame, NodeID(1));
    EXPECT_EQ(Node::overrideKeys(base, base), Keys{});
    for (const Case& c : cases) {
        Node changed = base;
        c.change(changed);
        ASSERT_NE(changed, base) << c.label << " changes nothing";
        EXPECT_EQ(Node::overrideKeys(base, changed), c.expected) << c.label;
        EXPECT_EQ(Node::overrideKeys(changed, base), c.expected) << c.label << " reversed";
    }

    Node several = base;
    several.name = "Other";
    several.pointCount = 7;
    several.arc.end = 1;
    EXPECT_EQ(Node::overrideKeys(base, several), (Keys{"name", "arc", "shape"}));
    Node resizedInstance = Node::make(NodeKind::instance, NodeID(2));
    Node bigger = resizedInstance;
    bigger.size = {500, 500};
    EXPECT_EQ(Node::overrideKeys(resizedInstance, bigger), Keys{}) << "\"size\" is never produced";
}

// ---- adopt ----------------------------------------------------------------------------------------

enum class Scope {
    both,      ///< root and inner layers follow the group
    innerOnly, ///< the instance itself keeps its own value
    never,     ///< nobody copies it
};

struct AdoptRow {
    const char* label;
    std::function<void(Node&)> setOnComponent; // changes every field of the row
    std::vector<const char*> fields;           // the layer JSON keys of the row's fields
    std::string_view key;                      // the override that blocks it; empty: nothing blocks it
    Scope scope;
    bool innerAlways = false; // an inner layer takes it whatever its overrides
};

// The row's fields as written in full form; absent optionals read as null.
Json project(const Node& n, const std::vector<const char*>& fields) {
    const Json full = encodeJson(n, EncodeOptions{NodeForm::full});
    Json out = Json::object();
    for (const char* f : fields)
        out[f] = full.contains(f) ? full[f] : Json();
    return out;
}

std::vector<AdoptRow> adoptRows() {
    using K = std::string_view;
    return {
        {"name", [](Node& n) { n.name = "Main"; }, {"name"}, K("name"), Scope::innerOnly},
        {"visible", [](Node& n) { n.visible = false; }, {"visible"}, K("visible"), Scope::innerOnly},
        {"locked", [](Node& n) { n.locked = true; }, {"locked"}, K("locked"), Scope::innerOnly},
        {"opacity", [](Node& n) { n.opacity = 0.3; }, {"opacity"}, K("opacity"), Scope::both},
        {"blendMode",
         [](Node& n) { n.blendMode = BlendMode::darken; },
         {"blendMode"},
         K("blendMode"),
         Scope::both},
        {"fills",
         [](Node& n) {
             n.fills = std::vector<Paint>{Paint::solid(RGBA{0, 1, 0, 1}, 1)};
             n.fillStyle = "S:f";
         },
         {"fills", "fillStyle"},
         K("fills"),
         Scope::both},
        {"strokes",
         [](Node& n) {
             n.strokes = std::vector<Paint>{Paint{}};
             n.strokeStyle = "S:s";
         },
         {"strokes", "strokeStyle"},
         K("strokes"),
         Scope::both},
        {"stroke", [](Node& n) { n.stroke.miterLimit = 9; }, {"stroke"}, K("stroke"), Scope::both},
        {"effects",
         [](Node& n) {
             n.effects = std::vector<Effect>{Effect::layerBlur(2)};
             n.effectStyle = "S:e";
         },
         {"effects", "effectStyle"},
         K("effects"),
         Scope::both},
        {"corners",
         [](Node& n) {
             n.corners = CornerRadii::all(8);
             n.cornerSmoothing = 0.6;
         },
         {"corners", "cornerSmoothing"},
         K("corners"),
         Scope::both},
        {"text",
         [](Node& n) {
             n.text = TextData(u"Main", TextStyle{});
             n.textStyle = "S:t";
         },
         {"text", "textStyle"},
         K("text"),
         Scope::both},
        {"layout", [](Node& n) { n.layout.mode = LayoutMode::grid; }, {"layout"}, K("layout"), Scope::both},
        {"sizing",
         [](Node& n) {
             n.sizingH = SizingMode::hug;
             n.sizingV = SizingMode::fill;
             n.minWidth = 1;
             n.maxWidth = 2;
             n.minHeight = 3;
             n.maxHeight = 4;
         },
         {"sizingH", "sizingV", "minWidth", "maxWidth", "minHeight", "maxHeight"},
         K("sizing"),
         Scope::innerOnly},
        {"layoutGrids",
         [](Node& n) {
             n.layoutGrids = std::vector<LayoutGrid>{LayoutGrid{}};
             n.gridStyle = "S:g";
         },
         {"layoutGrids", "gridStyle"},
         K("layoutGrids"),
         Scope::both},
        {"exportSettings",
         [](Node& n) { n.exportSettings = std::vector<ExportSetting>{{}}; },
         {"exportSettings"},
         K("exportSettings"),
         Scope::innerOnly},
        {"clipsContent",
         [](Node& n) { n.clipsContent = !n.clipsContent; },
         {"clipsContent"},
         K("clipsContent"),
         Scope::both},
        {"bindings",
         [](Node& n) { n.bindings.write()["opacity"] = "V:1"; },
         {"bindings"},
         K("bindings"),
         Scope::both},
        {"explicitModes",
         [](Node& n) { n.explicitModes.write()["C:1"] = "M:1"; },
         {"explicitModes"},
         K("bindings"),
         Scope::innerOnly},
        {"reactions",
         [](Node& n) { n.reactions = std::vector<Reaction>{Reaction{}}; },
         {"reactions"},
         K("reactions"),
         Scope::innerOnly},
        {"arc", [](Node& n) { n.arc.innerRatio = 0.2; }, {"arc"}, K("arc"), Scope::both},
        {"shape",
         [](Node& n) {
             n.pointCount = 8;
             n.starRatio = 0.1;
         },
         {"pointCount", "starRatio"},
         K("shape"),
         Scope::both},
        {"placement",
         [](Node& n) {
             n.transform = AffineTransform::translation(40, 50);
             n.constraints.horizontal = Constraint::center;
             n.layoutChild.positioning = LayoutPositioning::absolute;
             n.aspectLocked = true;
         },
         {"transform", "constraints", "layoutChild", "aspectLocked"},
         K(),
         Scope::innerOnly},
        {"size",
         [](Node& n) {
             n.size = {321, 123};
         },
         {"size"},
         K("size"),
         Scope::both,
         true},
        {"componentID",
         [](Node& n) { n.componentID = NodeID(55); },
         {"componentID"},
         K("component"),
         Scope::innerOnly},
        {"propValues",
         [](Node& n) { n.propValues.write()["P:1"] = PropValue::makeString("x"); },
         {"propValues"},
         K("propValues"),
         Scope::innerOnly},
        {"always followed",
         [](Node& n) {
             n.vector = VectorNetwork{};
             n.booleanOp = BooleanOp::intersect;
             n.isMask = true;
             n.maskType = MaskType::vector;
             n.propRefs.write()["visible"] = "P:9";
             n.guides = std::vector<Guide>{Guide{GuideAxis::x, 3}};
             n.overflow = OverflowDirection::vertical;
             n.scrollBehavior = ScrollBehavior::fixed;
         },
         {"vector", "booleanOp", "isMask", "maskType", "propRefs", "guides", "overflow", "scrollBehavior"},
         K(),
         Scope::both},
        {"never copied",
         [](Node& n) {
             n.id = NodeID(999);
             n.kind = NodeKind::component;
             n.parent = NodeID(998);
             n.position = "zz";
             n.children = std::vector<NodeID>{NodeID(997)};
             n.sourceID = NodeID(996);
             n.overrides = std::set<std::string>{"opacity"};
             n.propDefs = std::vector<ComponentPropertyDef>{{}};
             n.variantProps.write()["Size"] = "S";
             n.componentDescription = "Main";
             n.flowName = "Flow";
             n.prototypeDevice = PrototypeDevice{};
             n.background = RGBA::white();
             n.customBackground = true;
             n.briefing = Briefing{};
             n.moodboard = MoodboardSource{};
             n.moodboardItem = MoodboardItemRef{};
         },
         {"id", "kind", "parent", "position", "children", "sourceID", "propDefs", "variantProps",
          "componentDescription", "flowName", "prototypeDevice", "background", "customBackground", "briefing",
          "moodboard", "moodboardItem"},
         K(),
         Scope::never},
    };
}

TEST(Adopt, RootAndInnerMatrix) {
    std::set<std::string> everyKey;
    for (std::string_view k : OverrideKey::all)
        everyKey.emplace(k);

    for (const AdoptRow& row : adoptRows()) {
        for (bool isRoot : {true, false}) {
            struct Overrides {
                const char* label;
                std::set<std::string> keys;
            };
            const Overrides overrideSets[] = {
                {"none", {}},
                {"its own",
                 row.key.empty() ? std::set<std::string>{} : std::set<std::string>{std::string(row.key)}},
                {"every key", everyKey},
            };
            for (const Overrides& o : overrideSets) {
                Node component(NodeID(10), NodeKind::component);
                component.sourceID = NodeID(11);
                row.setOnComponent(component);
                Node instance =
                    Node::make(isRoot ? NodeKind::instance : NodeKind::rectangle, NodeID(20), "Mine");
                instance.transform = AffineTransform::translation(1, 2);
                instance.size = {10, 10};
                instance.overrides = o.keys;
                const Node before = instance;
                instance.adopt(component, isRoot);

                const bool blocked = !row.key.empty() && o.keys.contains(std::string(row.key));
                bool copied = false;
                switch (row.scope) {
                case Scope::both:
                    copied = !blocked || (!isRoot && row.innerAlways);
                    break;
                case Scope::innerOnly:
                    copied = !isRoot && !blocked;
                    break;
                case Scope::never:
                    copied = false;
                    break;
                }
                const std::string label =
                    std::string(row.label) + (isRoot ? ", root" : ", inner") + ", overrides " + o.label;
                ASSERT_NE(project(component, row.fields), project(before, row.fields)) << label;
                const Json expected = project(copied ? component : before, row.fields);
                EXPECT_EQ(project(instance, row.fields), expected) << label;
                EXPECT_EQ(*instance.overrides, o.keys) << label;
            }
        }
    }
}

TEST(Adopt, SharesTheComponentsStorage) {
    Node component = Node::make(NodeKind::component, NodeID(1));
    component.fills = std::vector<Paint>(100, Paint{});
    Node instance = Node::make(NodeKind::instance, NodeID(2));
    instance.adopt(component, true);
    EXPECT_TRUE(instance.fills.sharesStorageWith(component.fills));
}

} // namespace overridekeytest
} // namespace pelto
