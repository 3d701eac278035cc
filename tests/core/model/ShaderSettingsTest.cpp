#include "core/model/ShaderSettings.h"
#include "core/coding/SchemaDefault.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace pelto {
namespace shadersettingstest {

using testing::decodeFailure;
using testing::ModeFailureCase;

RGBA hex(std::uint32_t rgb) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1};
}

TEST(ShaderKind, NamesTitlesAndParameterKeys) {
    struct Case {
        ShaderKind kind;
        const char* name;
        const char* title;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {ShaderKind::dithering,
         "dithering",
         "Dithering",
         {"speed", "type", "shape", "scale", "size", "color"}},
        {ShaderKind::meshGradient,
         "meshGradient",
         "Mesh gradient",
         {"speed", "distortion", "swirl", "seed", "color1", "color2", "color3", "color4"}},
        {ShaderKind::noise,
         "noise",
         "Noise field",
         {"speed", "scale", "detail", "contrast", "seed", "color1", "color2"}},
        {ShaderKind::waves,
         "waves",
         "Waves",
         {"speed", "frequency", "amplitude", "angle", "thickness", "softness", "color"}},
        {ShaderKind::voronoi,
         "voronoi",
         "Voronoi",
         {"speed", "cells", "jitter", "edge", "seed", "color1", "color2", "edgeColor"}},
        {ShaderKind::spiral,
         "spiral",
         "Spiral",
         {"speed", "arms", "twist", "thickness", "softness", "color"}},
        {ShaderKind::metaballs,
         "metaballs",
         "Metaballs",
         {"speed", "count", "size", "softness", "seed", "color"}},
    };
    ASSERT_EQ(allCases<ShaderKind>().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(allCases<ShaderKind>()[i], c.kind) << c.name;
        EXPECT_EQ(toString(c.kind), c.name);
        EXPECT_EQ(title(c.kind), c.title) << c.name;
        std::vector<std::string> keys;
        for (const ShaderParameter& p : parameters(c.kind))
            keys.push_back(p.key);
        EXPECT_EQ(keys, c.keys) << c.name;
        for (const ShaderParameter& p : parameters(c.kind)) {
            EXPECT_EQ(parameter(c.kind, p.key), &p) << c.name << "/" << p.key;
            // Colour parameters default to value 0, all others to white.
            if (p.isColor())
                EXPECT_EQ(p.defaultValue, 0) << c.name << "/" << p.key;
            else
                EXPECT_EQ(p.defaultColor, RGBA::white()) << c.name << "/" << p.key;
        }
        EXPECT_EQ(parameter(c.kind, "Speed"), nullptr) << "keys are case-sensitive";
    }
    EXPECT_EQ(fromString<ShaderKind>("Waves"), std::nullopt);
}

TEST(ShaderKind, CatalogueEntries) {
    using Control = ShaderParameter::Control;
    struct Case {
        ShaderKind kind;
        const char* key;
        ShaderParameter expected;
    };
    const Case cases[] = {
        {ShaderKind::waves,
         "speed",
         {"speed", "Speed", Control::makeSlider(0, 2, ShaderUnit::percent), 1, RGBA::white()}},
        {ShaderKind::dithering,
         "type",
         {"type", "Type", Control::makeSegments({"Random", "2×2", "4×4", "8×8"}), 2, RGBA::white()}},
        {ShaderKind::dithering,
         "shape",
         {"shape", "Shape", Control::makeMenu({"Sphere", "Wave", "Ripple", "Swirl", "Noise", "Gradient"}), 0,
          RGBA::white()}},
        {ShaderKind::dithering,
         "size",
         {"size", "Dither size", Control::makeSlider(1, 32, ShaderUnit::points), 2, RGBA::white()}},
        {ShaderKind::metaballs,
         "size",
         {"size", "Size", Control::makeSlider(0.05, 1, ShaderUnit::percent), 0.4, RGBA::white()}},
        {ShaderKind::dithering, "color", {"color", "Color", Control::makeColor(), 0, hex(0x00B2FF)}},
        {ShaderKind::noise, "color1", {"color1", "Color 1", Control::makeColor(), 0, hex(0x101828)}},
        {ShaderKind::waves,
         "angle",
         {"angle", "Angle", Control::makeSlider(0, 360, ShaderUnit::degrees), 0, RGBA::white()}},
        {ShaderKind::voronoi, "edgeColor", {"edgeColor", "Edges", Control::makeColor(), 0, RGBA::white()}},
        {ShaderKind::voronoi,
         "edge",
         {"edge", "Edge width", Control::makeSlider(0, 1, ShaderUnit::percent), 0.15, RGBA::white()}},
        {ShaderKind::spiral,
         "twist",
         {"twist", "Twist", Control::makeSlider(0, 30, ShaderUnit::number), 6, RGBA::white()}},
        {ShaderKind::metaballs, "color", {"color", "Color", Control::makeColor(), 0, hex(0xFF3B5C)}},
    };
    for (const Case& c : cases) {
        const ShaderParameter* p = parameter(c.kind, c.key);
        ASSERT_NE(p, nullptr) << toString(c.kind) << "/" << c.key;
        EXPECT_EQ(*p, c.expected) << toString(c.kind) << "/" << c.key;
    }
    EXPECT_EQ(parameter(ShaderKind::waves, "seed"), nullptr);
    // Segments and menus with the same options are different controls.
    EXPECT_NE(Control::makeSegments({"a", "b"}), Control::makeMenu({"a", "b"}));
}

TEST(ShaderParameter, Clamp) {
    using Control = ShaderParameter::Control;
    const ShaderParameter count{"n", "N", Control::makeSlider(1, 60, ShaderUnit::number), 1, RGBA::white()};
    const ShaderParameter fine{"n", "N", Control::makeSlider(1, 60, ShaderUnit::number, 2), 1, RGBA::white()};
    const ShaderParameter share{"p", "P", Control::makeSlider(0, 1, ShaderUnit::percent), 0, RGBA::white()};
    const ShaderParameter choice{"c", "C", Control::makeMenu({"a", "b", "c", "d"}), 0, RGBA::white()};
    const ShaderParameter single{"c", "C", Control::makeSegments({"only"}), 0, RGBA::white()};
    const ShaderParameter well{"k", "K", Control::makeColor(), 0, RGBA::white()};
    struct Case {
        const char* label;
        const ShaderParameter& parameter;
        double input;
        double expected;
    };
    const Case cases[] = {
        {"number below minimum", count, 0.4, 1},
        {"number above maximum", count, 99, 60},
        {"number half rounds away from zero", count, 12.5, 13},
        {"number just below half", count, 12.49, 12},
        {"number with precision is not rounded", fine, 12.5, 12.5},
        {"percent keeps fraction", share, 0.333, 0.333},
        {"percent below range", share, -0.5, 0},
        {"choice rounds", choice, 1.5, 2},
        {"choice negative half rounds away", choice, -0.5, 0},
        {"choice beyond last", choice, 7, 3},
        {"choice infinite", choice, std::numeric_limits<double>::infinity(), 3},
        {"single option", single, 5, 0},
        {"colour unchanged", well, 123.25, 123.25},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.parameter.clamp(c.input), c.expected) << c.label;
}

TEST(ShaderSettings, ValuesAreClampedOnWriteAndRead) {
    ShaderSettings waves(ShaderKind::waves);
    EXPECT_EQ(waves.value("frequency"), 10);
    waves.set("frequency", 0.4);
    EXPECT_EQ(waves.values.at("frequency"), 1);
    waves.set("frequency", 12.5);
    EXPECT_EQ(waves.value("frequency"), 13);
    waves.set("amplitude", 0.333);
    EXPECT_EQ(waves.values.at("amplitude"), 0.333);

    // Stored out of range (as from a file): read clamped, kept as stored.
    ShaderSettings stored(ShaderKind::waves);
    stored.values["frequency"] = 99;
    EXPECT_EQ(stored.value("frequency"), 60);
    EXPECT_EQ(decodeJson<ShaderSettings>(encodeJson(stored)).values.at("frequency"), 99);

    ShaderSettings dithering;
    EXPECT_EQ(dithering.value("type"), 2);
    dithering.set("type", 7);
    EXPECT_EQ(dithering.values.at("type"), 3);
    EXPECT_EQ(dithering.choice("type"), 3);

    // Keys the kind does not have: set ignores them, value reads them unclamped.
    ShaderSettings foreign(ShaderKind::waves);
    foreign.set("seed", 5);
    EXPECT_TRUE(foreign.values.empty());
    EXPECT_EQ(foreign.value("seed"), 0);
    foreign.values["seed"] = 512.75;
    EXPECT_EQ(foreign.value("seed"), 512.75);
    EXPECT_EQ(foreign.choice("seed"), 512);
    foreign.values["seed"] = -2.9;
    EXPECT_EQ(foreign.choice("seed"), -2) << "truncates toward zero";
    foreign.values["seed"] = 1e300;
    EXPECT_EQ(foreign.choice("seed"), std::numeric_limits<std::int64_t>::max());

    // A shared key survives a direct kind change and reads within the new kind's range.
    ShaderSettings mesh(ShaderKind::meshGradient);
    mesh.set("seed", 42.4);
    mesh.kind = ShaderKind::noise;
    EXPECT_EQ(mesh.value("seed"), 42);
    mesh.values["detail"] = 3.6;
    EXPECT_EQ(mesh.value("detail"), 4);
}

TEST(ShaderSettings, NonColourAndColourSettersStayInTheirLane) {
    ShaderSettings dithering;
    dithering.set("color", 0.5);
    EXPECT_EQ(dithering, ShaderSettings());
    dithering.setColor("speed", RGBA{1, 0, 0, 1});
    dithering.setAlpha("speed", 0.5);
    dithering.bind("speed", "VariableID:1", RGBA::black());
    dithering.setColor("color1", RGBA{1, 0, 0, 1});
    EXPECT_EQ(dithering, ShaderSettings());

    // A NaN would make the document unwritable; setters drop it.
    dithering.set("scale", std::nan(""));
    dithering.setAlpha("color", std::nan(""));
    EXPECT_EQ(dithering, ShaderSettings());
    EXPECT_NO_THROW((void)encodeJson(dithering));
}

TEST(ShaderSettings, ColoursAndBindings) {
    EXPECT_EQ(ShaderSettings(ShaderKind::noise).color("color1"), hex(0x101828));
    EXPECT_EQ(ShaderSettings(ShaderKind::waves).color("color1"), RGBA::white());

    const RGBA c{0.2, 0.4, 0.6, 1};
    const RGBA d{0.9, 0.1, 0, 1};
    ShaderSettings waves(ShaderKind::waves);
    waves.bind("color", "VariableID:5", c);
    EXPECT_EQ(waves.color("color"), c);
    EXPECT_EQ(waves.colorVariables.at("color"), "VariableID:5");
    waves.setAlpha("color", 0.5);
    EXPECT_EQ(waves.color("color"), (RGBA{0.2, 0.4, 0.6, 0.5}));
    EXPECT_EQ(waves.colorVariables.count("color"), 1u);
    waves.setColor("color", d);
    EXPECT_EQ(waves.color("color"), d);
    EXPECT_TRUE(waves.colorVariables.empty());

    // Binding without a resolved colour keeps the colour; unbinding removes only the binding.
    waves.bind("color", "VariableID:6", std::nullopt);
    EXPECT_EQ(waves.color("color"), d);
    waves.bind("color", std::nullopt, std::nullopt);
    EXPECT_TRUE(waves.colorVariables.empty());
    EXPECT_EQ(waves.color("color"), d);

    // Alpha starts from the default colour when nothing is stored and is limited to 0...1.
    ShaderSettings spiral(ShaderKind::spiral);
    spiral.setAlpha("color", 1.7);
    EXPECT_EQ(spiral.color("color"), hex(0x9747FF));
    spiral.setAlpha("color", -1);
    RGBA clear = hex(0x9747FF);
    clear.a = 0;
    EXPECT_EQ(spiral.color("color"), clear);
}

TEST(ShaderSettings, PhaseAndReset) {
    ShaderSettings s;
    EXPECT_EQ(s.phase(10), 10);
    s.set("speed", 0);
    EXPECT_EQ(s.phase(10), 0);
    s.set("speed", 5);
    EXPECT_EQ(s.phase(10), 20);

    s.setColor("color", RGBA::black());
    s.bind("color", "V", std::nullopt);
    s.reset(ShaderKind::metaballs);
    EXPECT_EQ(s, ShaderSettings(ShaderKind::metaballs));
}

TEST(ShaderSettings, EqualSettingsHashEqually) {
    const std::hash<ShaderSettings> hash;
    ShaderSettings a(ShaderKind::voronoi);
    a.values["seed"] = 0.0;
    a.colors["color1"] = RGBA{0, 0, 0, 1};
    ShaderSettings b = a;
    b.values["seed"] = -0.0;
    b.colors["color1"] = RGBA{-0.0, 0, 0, 1};
    ASSERT_EQ(a, b);
    EXPECT_EQ(hash(a), hash(b));

    // Moving a value from one key to another is a different setting and should not collide here.
    ShaderSettings c(ShaderKind::voronoi);
    c.values["cells"] = 3;
    ShaderSettings d(ShaderKind::voronoi);
    d.values["jitter"] = 3;
    EXPECT_NE(hash(c), hash(d));
}

TEST(ShaderSettings, Coding) {
    ShaderSettings s(ShaderKind::waves);
    EXPECT_EQ(encodeJson(s), parseJson(R"({"kind":"waves","values":{},"colors":{},"colorVariables":{}})"));
    s.set("frequency", 20);
    s.bind("color", "VariableID:3", RGBA{1, 0, 0, 1});
    s.values["legacy"] = -4; // unknown keys travel along
    const Json tree = encodeJson(s);
    EXPECT_EQ(tree["colors"]["color"], parseJson(R"({"r":1,"g":0,"b":0,"a":1})"));
    EXPECT_EQ(tree["colorVariables"]["color"], "VariableID:3");
    EXPECT_EQ(decodeJson<ShaderSettings>(tree), s);

    // Maps may be missing or null in either mode; "kind" is required by the plain reader.
    for (DecodeMode mode : {DecodeMode::strict, DecodeMode::tolerant}) {
        EXPECT_EQ(decodeJson<ShaderSettings>(parseJson(R"({"kind":"spiral"})"), mode),
                  ShaderSettings(ShaderKind::spiral));
        EXPECT_EQ(
            decodeJson<ShaderSettings>(
                parseJson(R"({"kind":"spiral","values":null,"colors":null,"colorVariables":null})"), mode),
            ShaderSettings(ShaderKind::spiral));
    }
    EXPECT_EQ(decodeJson<ShaderSettings>(Json::object(), DecodeMode::tolerant),
              ShaderSettings::schemaDefault());
    EXPECT_TRUE(structsWithoutSchemaDefault(s).empty());

    const ModeFailureCase cases[] = {
        {R"({})", DecodeMode::strict, "No value for \"kind\" and no default."},
        {R"({"kind":null})", DecodeMode::strict, "No value for \"kind\" and no default."},
        {R"({"kind":"plasma"})", DecodeMode::strict, "\"plasma\" is not a case of ShaderKind."},
        {R"({"kind":"plasma"})", DecodeMode::tolerant, "\"plasma\" is not a case of ShaderKind."},
        {R"({"kind":"waves","values":{"frequency":"10"}})", DecodeMode::tolerant,
         "Expected Double, found String"},
        {R"({"kind":"waves","colors":{"color":"#fff"}})", DecodeMode::strict,
         "Expected Dictionary<String, Any>, found String"},
        {R"({"kind":"waves","colorVariables":{"color":1}})", DecodeMode::strict,
         "Expected String, found Number"},
        {R"({"kind":"waves","values":[]})", DecodeMode::strict,
         "Expected Dictionary<String, Any>, found Array"},
    };
    for (const ModeFailureCase& c : cases)
        EXPECT_EQ(decodeFailure<ShaderSettings>(parseJson(c.json), c.mode), c.error) << c.json;
}

} // namespace shadersettingstest
} // namespace pelto
