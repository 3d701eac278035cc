#include "ServicesFixture.h"

#include "core/coding/Json.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "services/Preferences.h"
#include "services/SettingsStore.h"

#include <cmath>
#include <limits>

namespace pelto {
namespace preferencestest {

using Switch = Preferences::Switch;
using Theme = Preferences::Theme;

struct StoreFile {
    test::TempDir temp;
    std::string path = (temp / "settings.ini").string();
};

Preferences::DefaultProperties twoFillsNoStrokes() {
    Preferences::DefaultProperties look;
    look.fills = {Paint::solid(RGBA{1, 0, 0, 1}, 1), Paint::solid(RGBA{0, 0, 1, 1}, 0.5)};
    look.stroke.weight = 7;
    look.effects = {Effect::layerBlur(4)};
    look.opacity = 0.25;
    return look;
}

TEST(Preferences, AnEmptyStoreGivesTheDefaultsAndGetsNothingWritten) {
    struct Row {
        Switch which;
        const char* key;
        bool value;
    };
    const Row table[] = {
        {Switch::snapToGeometry, "Pelto.pref.snapToGeometry", true},
        {Switch::snapToObjects, "Pelto.pref.snapToObjects", true},
        {Switch::snapToPixelGrid, "Pelto.pref.snapToPixelGrid", true},
        {Switch::snapToLayoutGrids, "Pelto.pref.snapToLayoutGrids", true},
        {Switch::keepToolSelected, "Pelto.pref.keepToolSelected", false},
        {Switch::highlightLayersOnHover, "Pelto.pref.highlightLayersOnHover", true},
        {Switch::renameDuplicatedLayers, "Pelto.pref.renameDuplicatedLayers", true},
        {Switch::showDimensions, "Pelto.pref.showDimensions", true},
        {Switch::hideCanvasUIDuringChanges, "Pelto.pref.hideCanvasUIDuringChanges", true},
        {Switch::flipWhileResizing, "Pelto.pref.flipWhileResizing", true},
        {Switch::keyboardZoomsIntoSelection, "Pelto.pref.keyboardZoomsIntoSelection", true},
        {Switch::invertZoomDirection, "Pelto.pref.invertZoomDirection", false},
        {Switch::ctrlClickOpensContextMenu, "Pelto.pref.ctrlClickOpensContextMenu", false},
        {Switch::useNumberKeysForOpacity, "Pelto.pref.useNumberKeysForOpacity", true},
        {Switch::animateShaders, "Pelto.pref.animateShaders", true},
        {Switch::scrollWheelZoom, "Pelto.pref.scrollWheelZoom", false},
        {Switch::rightClickDragToPan, "Pelto.pref.rightClickDragToPan", false},
    };
    ASSERT_EQ(std::size(table), allCases<Switch>().size());
    StoreFile file;
    SettingsStore store(file.path);
    int writes = 0;
    QObject::connect(&store, &SettingsStore::changed, [&](const QString& key) {
        ++writes;
        EXPECT_TRUE(key == "Pelto.pref.defaultShape" || key == "Pelto.pref.defaultText") << key.toStdString();
    });
    const Preferences prefs(store);
    for (const Row& row : table) {
        EXPECT_EQ(Preferences::key(row.which), row.key);
        EXPECT_EQ(prefs.value(row.which), row.value) << row.key;
    }
    EXPECT_EQ(prefs.theme(), Theme::system);
    EXPECT_EQ(prefs.smallNudge(), 1);
    EXPECT_EQ(prefs.bigNudge(), 10);
    EXPECT_FALSE(prefs.defaultShape());
    EXPECT_FALSE(prefs.defaultText());
    EXPECT_EQ(writes, 2) << "only the removals of the two absent default looks";
    EXPECT_TRUE(store.keys().empty());
}

TEST(Preferences, StoredValuesAreReadOnceWithFiniteNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* label;
        SettingValue smallNudge;
        double small;
        SettingValue theme;
        Theme readTheme;
    };
    const Case cases[] = {
        {"negative nudge, capital theme", -2.0, 1, "Dark", Theme::system},
        {"fraction, dark", 0.5, 0.5, "dark", Theme::dark},
        {"zero, light", 0.0, 1, "light", Theme::light},
        {"integer, system", 3, 3, "system", Theme::system},
        {"not a number", nan, 1, "", Theme::system},
        {"infinity", inf, 1, "LIGHT", Theme::system},
        {"negative infinity", -inf, 1, 7, Theme::system},
        {"plain text number", "0.25", 0.25, "dark", Theme::dark},
        {"text infinity", "inf", 1, "dark", Theme::dark},
        {"text not a number", "1.5pt", 1, "dark", Theme::dark},
        {"a Boolean", true, 1, "dark", Theme::dark},
    };
    for (const Case& c : cases) {
        StoreFile file;
        SettingsStore store(file.path);
        store.set("Pelto.pref.smallNudge", c.smallNudge);
        store.set("Pelto.pref.bigNudge", c.smallNudge);
        store.set("Pelto.pref.theme", c.theme);
        const Preferences prefs(store);
        EXPECT_EQ(prefs.smallNudge(), c.small) << c.label;
        EXPECT_EQ(prefs.bigNudge(), c.small == 1 ? 10 : c.small) << c.label;
        EXPECT_EQ(prefs.theme(), c.readTheme) << c.label;
        EXPECT_TRUE(store.value("Pelto.pref.theme") == c.theme) << c.label << ": the theme text stays";
    }
}

TEST(Preferences, SwitchesReadThroughTheStoresBooleanConversion) {
    struct Case {
        SettingValue stored;
        bool read;
    };
    const Case cases[] = {{false, false}, {true, true},     {0, false},       {2, true},
                          {0.0, false},   {"YES", true},    {"true", true},   {"1", true},
                          {"no", false},  {"false", false}, {"maybe", false}, {SettingArray{true}, false}};
    for (const Case& c : cases) {
        StoreFile file;
        SettingsStore store(file.path);
        store.set("Pelto.pref.keepToolSelected", c.stored);       // default false
        store.set("Pelto.pref.highlightLayersOnHover", c.stored); // default true
        const Preferences prefs(store);
        EXPECT_EQ(prefs.value(Switch::keepToolSelected), c.read) << SettingsStore::encode(c.stored);
        EXPECT_EQ(prefs.value(Switch::highlightLayersOnHover), c.read) << SettingsStore::encode(c.stored);
    }
}

TEST(Preferences, EverySetWritesTheStoreAndIsAnnounced) {
    StoreFile file;
    SettingsStore store(file.path);
    Preferences prefs(store);
    std::vector<std::string> heard;
    QObject::connect(&prefs, &Preferences::switchPublished, [&](Switch which, bool value) {
        heard.push_back(std::string(toString(which)) + "=" + (value ? "1" : "0"));
    });
    QObject::connect(&prefs, &Preferences::themePublished,
                     [&](Theme theme) { heard.push_back("theme=" + std::string(toString(theme))); });
    QObject::connect(&prefs, &Preferences::smallNudgePublished,
                     [&](double v) { heard.push_back("small=" + std::to_string(static_cast<int>(v))); });

    prefs.set(Switch::animateShaders, false);
    prefs.set(Switch::animateShaders, false); // equal values are announced too
    prefs.setTheme(Theme::dark);
    prefs.setSmallNudge(0);
    const std::vector<std::string> expected = {"animateShaders=0", "animateShaders=0", "theme=dark",
                                               "small=0"};
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(store.boolean("Pelto.pref.animateShaders"), false);
    EXPECT_EQ(store.string("Pelto.pref.theme"), "dark");
    EXPECT_EQ(store.number("Pelto.pref.smallNudge"), 0.0) << "the setter stores 0 as it is";

    const Preferences next(store);
    EXPECT_FALSE(next.value(Switch::animateShaders));
    EXPECT_EQ(next.theme(), Theme::dark);
    EXPECT_EQ(next.smallNudge(), 1) << "a stored 0 reads as the default";
}

TEST(Preferences, NudgesThatAreNotFiniteAreRefused) {
    StoreFile file;
    SettingsStore store(file.path);
    Preferences prefs(store);
    prefs.setSmallNudge(2);
    prefs.setBigNudge(20);
    int announced = 0;
    QObject::connect(&prefs, &Preferences::smallNudgePublished, [&](double) { ++announced; });
    QObject::connect(&prefs, &Preferences::bigNudgePublished, [&](double) { ++announced; });
    for (const double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        prefs.setSmallNudge(bad);
        prefs.setBigNudge(bad);
    }
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(prefs.smallNudge(), 2);
    EXPECT_EQ(prefs.bigNudge(), 20);
    EXPECT_EQ(store.number("Pelto.pref.smallNudge"), 2.0);
    EXPECT_EQ(store.number("Pelto.pref.bigNudge"), 20.0);
}

TEST(Preferences, ThemeNamesAndTitles) {
    const auto themes = allCases<Theme>();
    ASSERT_EQ(themes.size(), 3u);
    const char* raw[] = {"light", "dark", "system"};
    const char* titles[] = {"Light", "Dark", "System"};
    for (std::size_t i = 0; i < themes.size(); ++i) {
        EXPECT_EQ(toString(themes[i]), raw[i]);
        EXPECT_EQ(Preferences::title(themes[i]), titles[i]);
        EXPECT_EQ(fromString<Theme>(raw[i]), themes[i]);
    }
    EXPECT_FALSE(fromString<Theme>("Dark"));
    EXPECT_FALSE(fromString<Theme>(""));
}

TEST(Preferences, DefaultLooksAreStoredAsJSONDataAndDamagedOnesRemoved) {
    StoreFile file;
    Preferences::DefaultText text;
    text.style.fontSize = 31;
    text.style.styleID = "S:1";
    text.fills = {Paint::solid(RGBA{0, 1, 0, 1}, 1)};
    {
        SettingsStore store(file.path);
        Preferences prefs(store);
        prefs.setDefaultShape(twoFillsNoStrokes());
        prefs.setDefaultText(text);
        ASSERT_TRUE(store.data("Pelto.pref.defaultShape"));
        const Json stored = parseJson(store.data("Pelto.pref.defaultShape")->bytes);
        for (const char* key : {"fills", "strokes", "stroke", "effects", "opacity"})
            EXPECT_TRUE(stored.contains(key)) << key;
    }
    {
        SettingsStore store(file.path);
        const Preferences prefs(store);
        EXPECT_EQ(prefs.defaultShape(), twoFillsNoStrokes());
        EXPECT_EQ(prefs.defaultText(), text);
    }

    struct Damaged {
        const char* label;
        SettingValue stored;
    };
    const Damaged cases[] = {
        {"no opacity key", SettingData{R"({"fills":[],"strokes":[],"stroke":{},"effects":[]})"}},
        {"not JSON", SettingData{"{fills"}},
        {"a JSON array", SettingData{"[]"}},
        {"a text, not data", R"({"fills":[],"strokes":[],"effects":[],"opacity":1})"},
        {"a number", 4},
    };
    for (const Damaged& c : cases) {
        StoreFile damaged;
        SettingsStore store(damaged.path);
        store.set("Pelto.pref.defaultShape", c.stored);
        store.set("Pelto.pref.defaultText", c.stored);
        const Preferences prefs(store);
        EXPECT_FALSE(prefs.defaultShape()) << c.label;
        EXPECT_FALSE(prefs.defaultText()) << c.label;
        EXPECT_FALSE(store.contains("Pelto.pref.defaultShape")) << c.label;
        EXPECT_FALSE(store.contains("Pelto.pref.defaultText")) << c.label;
    }
}

TEST(Preferences, ADefaultLookThatCannotBeEncodedRemovesItsKeyButStaysSet) {
    StoreFile file;
    SettingsStore store(file.path);
    Preferences prefs(store);
    prefs.setDefaultShape(twoFillsNoStrokes());
    ASSERT_TRUE(store.contains("Pelto.pref.defaultShape"));
    Preferences::DefaultProperties broken = twoFillsNoStrokes();
    broken.opacity = std::numeric_limits<double>::quiet_NaN();
    prefs.setDefaultShape(broken);
    EXPECT_FALSE(store.contains("Pelto.pref.defaultShape"));
    ASSERT_TRUE(prefs.defaultShape());
    EXPECT_TRUE(std::isnan(prefs.defaultShape()->opacity));
    prefs.setDefaultShape(std::nullopt);
    EXPECT_FALSE(prefs.defaultShape());
}

Node textLayer() {
    Node node = Node::make(NodeKind::text, NodeID(1, 9));
    TextData text(u"Hello world", TextStyle{});
    text.style.styleID = "S:heading";
    text.runs = {TextRun(3, TextStyle{}), TextRun(4, TextStyle{}), TextRun(4, TextStyle{})};
    text.runs[1].style.fontSize = 30;
    text.runs[2].style.fontSize = 40;
    text.alignH = TextAlignH::center;
    node.text = text;
    node.textStyle = "S:heading";
    node.fills = std::vector<Paint>{Paint::solid(RGBA{0, 0, 0, 1}, 1)};
    return node;
}

TEST(Preferences, DefaultsApplyByKind) {
    StoreFile file;
    SettingsStore store(file.path);
    Preferences prefs(store);
    const Preferences::DefaultProperties shape = twoFillsNoStrokes();
    Preferences::DefaultProperties stroked = shape;
    stroked.strokes = {Paint::solid(RGBA{0, 1, 1, 1}, 1)};
    Preferences::DefaultText text;
    text.style.fontSize = 22;
    text.style.fontFamily = "Noto Sans";
    text.style.styleID = "S:other";
    text.fills = {Paint::solid(RGBA{1, 0, 1, 1}, 1)};
    prefs.setDefaultText(text);

    for (const NodeKind kind :
         {NodeKind::rectangle, NodeKind::ellipse, NodeKind::polygon, NodeKind::star, NodeKind::vector}) {
        prefs.setDefaultShape(shape);
        Node node = Node::make(kind, NodeID(1, 5));
        node.strokes = std::vector<Paint>{Paint::solid(RGBA{0, 0, 0, 1}, 1)};
        prefs.applyDefaults(node);
        EXPECT_EQ(*node.fills, shape.fills) << toString(kind);
        EXPECT_TRUE(node.strokes->empty()) << toString(kind);
        EXPECT_EQ(node.stroke, shape.stroke) << toString(kind);
        EXPECT_EQ(*node.effects, shape.effects) << toString(kind);
        EXPECT_EQ(node.opacity, shape.opacity) << toString(kind);
    }

    // A line keeps its fills; its stroke changes only when the default has a stroke paint.
    const Node line = Node::make(NodeKind::line, NodeID(1, 6));
    Node plain = line;
    prefs.setDefaultShape(shape);
    prefs.applyDefaults(plain);
    EXPECT_EQ(*plain.fills, *line.fills);
    EXPECT_EQ(*plain.strokes, *line.strokes);
    EXPECT_EQ(plain.stroke, line.stroke);
    EXPECT_EQ(*plain.effects, shape.effects);
    EXPECT_EQ(plain.opacity, shape.opacity);
    Node withStroke = line;
    prefs.setDefaultShape(stroked);
    prefs.applyDefaults(withStroke);
    EXPECT_EQ(*withStroke.fills, *line.fills);
    EXPECT_EQ(*withStroke.strokes, stroked.strokes);
    EXPECT_EQ(withStroke.stroke, stroked.stroke);

    // A text loses its runs and its style link and keeps its characters and paragraph settings.
    Node words = textLayer();
    prefs.applyDefaults(words);
    ASSERT_TRUE(words.text);
    EXPECT_EQ((*words.text)->characters, u"Hello world");
    EXPECT_TRUE((*words.text)->runs.empty());
    EXPECT_EQ((*words.text)->style.fontSize, 22);
    EXPECT_EQ((*words.text)->style.fontFamily, "Noto Sans");
    EXPECT_FALSE((*words.text)->style.styleID);
    EXPECT_FALSE(words.textStyle);
    EXPECT_EQ((*words.text)->alignH, TextAlignH::center);
    EXPECT_EQ(*words.fills, text.fills);

    // Containers and other kinds are left alone.
    for (const NodeKind kind :
         {NodeKind::frame, NodeKind::group, NodeKind::instance, NodeKind::section, NodeKind::component,
          NodeKind::booleanOperation, NodeKind::slice, NodeKind::page}) {
        const Node before = Node::make(kind, NodeID(1, 7));
        Node after = before;
        prefs.applyDefaults(after);
        EXPECT_EQ(after, before) << toString(kind);
    }
}

TEST(Preferences, WithoutADefaultLookNothingChanges) {
    StoreFile file;
    SettingsStore store(file.path);
    const Preferences prefs(store);
    for (Node before : {Node::make(NodeKind::rectangle, NodeID(1, 5)),
                        Node::make(NodeKind::line, NodeID(1, 6)), textLayer()}) {
        Node after = before;
        prefs.applyDefaults(after);
        EXPECT_EQ(after, before) << toString(before.kind);
    }
    // A text layer without text data takes no default text.
    Preferences withText(store);
    withText.setDefaultText(Preferences::DefaultText{});
    Node empty = Node::make(NodeKind::text, NodeID(1, 8));
    empty.text.reset();
    const Node before = empty;
    withText.applyDefaults(empty);
    EXPECT_EQ(empty, before);
}

TEST(Preferences, DefaultsApplyToAStoredLayerThroughTheDocument) {
    StoreFile file;
    SettingsStore store(file.path);
    Preferences prefs(store);
    prefs.setDefaultShape(twoFillsNoStrokes());
    Document document;
    const NodeID rect = document.create(NodeKind::rectangle, std::nullopt, document.pages().front());
    (void)document.takeChanges();
    EXPECT_TRUE(prefs.applyDefaults(document, rect));
    EXPECT_EQ(document.find(rect)->opacity, 0.25);
    EXPECT_EQ(document.changes().before.count(rect), 1u) << "written through the document's write path";
    EXPECT_FALSE(prefs.applyDefaults(document, NodeID(77, 77)));
}

TEST(Preferences, TheLookOfALayerBecomesTheDefault) {
    StoreFile file;
    SettingsStore store(file.path);
    Preferences prefs(store);
    Node rect = Node::make(NodeKind::rectangle, NodeID(1, 2));
    rect.opacity = 0.5;
    rect.effects = std::vector<Effect>{Effect::layerBlur(3)};
    prefs.setDefaultsFrom(rect);
    ASSERT_TRUE(prefs.defaultShape());
    EXPECT_EQ(prefs.defaultShape()->opacity, 0.5);
    EXPECT_EQ(prefs.defaultShape()->fills, *rect.fills);
    EXPECT_EQ(prefs.defaultShape()->effects, *rect.effects);
    EXPECT_FALSE(prefs.defaultText());

    const Node words = textLayer();
    prefs.setDefaultsFrom(words);
    ASSERT_TRUE(prefs.defaultText());
    EXPECT_EQ(prefs.defaultText()->style, (*words.text)->style);
    EXPECT_EQ(prefs.defaultText()->fills, *words.fills);
    EXPECT_EQ(prefs.defaultShape()->opacity, 0.5) << "the shape default stays";
}

TEST(Preferences, SnapSwitchesReachEditors) {
    StoreFile file;
    SettingsStore store(file.path);
    Preferences prefs(store);
    auto clock = std::make_shared<FakeClock>();
    Editor editor{Document(), clock};
    prefs.set(Switch::snapToPixelGrid, false);
    prefs.apply(editor);
    EXPECT_FALSE(editor.snapToPixelGrid());
    EXPECT_TRUE(editor.snapToObjects());
    prefs.set(Switch::snapToObjects, false);
    prefs.set(Switch::snapToPixelGrid, true);
    prefs.apply(editor);
    EXPECT_TRUE(editor.snapToPixelGrid());
    EXPECT_FALSE(editor.snapToObjects());
}

} // namespace preferencestest
} // namespace pelto
