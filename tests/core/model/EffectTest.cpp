#include "core/model/Effect.h"
#include "core/coding/SchemaDefault.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pelto {
namespace effecttest {

using testing::decodeFailure;
using testing::keysOf;

const std::set<std::string> defaultKeys{
    "kind",           "visible",    "color",       "offset",         "radius",    "spread",    "blendMode",
    "showBehindNode", "blurKind",   "startRadius", "startPoint",     "endPoint",  "noiseSize", "density",
    "secondaryColor", "glassStyle", "lightAngle",  "lightIntensity", "dispersion"};

TEST(EffectEnums, CaseNamesInDeclarationOrder) {
    const std::vector<std::string_view> effectKinds{
        "dropShadow", "innerShadow", "layerBlur", "backgroundBlur", "noise", "texture", "glass", "shader"};
    for (std::size_t i = 0; i < effectKinds.size(); ++i)
        EXPECT_EQ(toString(allCases<EffectKind>()[i]), effectKinds[i]);
    EXPECT_EQ(allCases<EffectKind>().size(), effectKinds.size());
    EXPECT_EQ(toString(BlurKind::progressive), "progressive");
    EXPECT_EQ(toString(GlassStyle::clear), "clear");
    EXPECT_EQ(toString(MaskType::luminance), "luminance");
    struct Case {
        const char* text;
        bool known;
    };
    const Case masks[] = {
        {"alpha", true}, {"vector", true}, {"luminance", true}, {"Alpha", false}, {"", false}};
    for (const Case& c : masks)
        EXPECT_EQ(fromString<MaskType>(c.text).has_value(), c.known) << c.text;
    EXPECT_EQ(decodeJson<MaskType>(Json("vector")), MaskType::vector);
    EXPECT_EQ(fromString<BlurKind>("Progressive"), std::nullopt);
}

TEST(Effect, DefaultAndJsonKeys) {
    const Effect e;
    EXPECT_EQ(e.color, (RGBA{0, 0, 0, 0.25}));
    EXPECT_EQ(e.offset, (Point{0, 4}));
    EXPECT_EQ(e.startPoint, (Point{0.5, 0}));
    EXPECT_EQ(e.endPoint, (Point{0.5, 1}));
    EXPECT_EQ(Effect::schemaDefault(), e);

    const Json tree = encodeJson(e);
    EXPECT_EQ(keysOf(tree), defaultKeys);
    EXPECT_EQ(tree["offset"], parseJson("[0,4]"));
    EXPECT_EQ(tree["blurKind"], "uniform");
    EXPECT_EQ(tree["glassStyle"], "regular");
    EXPECT_EQ(decodeJson<Effect>(tree), e);

    const Json shader = encodeJson(Effect::makeShader(ShaderKind::waves));
    std::set<std::string> withShader = defaultKeys;
    withShader.insert("shader");
    EXPECT_EQ(keysOf(shader), withShader);
    EXPECT_EQ(shader["kind"], "shader");
    EXPECT_EQ(shader["shader"], parseJson(R"({"kind":"waves","values":{},"colors":{},"colorVariables":{}})"));
    EXPECT_EQ(decodeJson<Effect>(shader), Effect::makeShader(ShaderKind::waves));
}

TEST(Effect, EveryFieldRoundTrips) {
    Effect e = Effect::makeShader(ShaderKind::voronoi);
    e.visible = false;
    e.color = {0.1, 0.2, 0.3, 0.4};
    e.offset = {-3, 7.5};
    e.radius = 12;
    e.spread = -2;
    e.blendMode = BlendMode::screen;
    e.showBehindNode = true;
    e.colorVariable = "VariableID:4";
    e.blurKind = BlurKind::progressive;
    e.startRadius = 1.5;
    e.startPoint = {0, 0.25};
    e.endPoint = {1, 0.75};
    e.noiseSize = 3;
    e.density = 0.9;
    e.secondaryColor = RGBA::black();
    e.shader->set("cells", 12);
    e.glassStyle = GlassStyle::clear;
    e.lightAngle = 30;
    e.lightIntensity = 0.1;
    e.dispersion = 0.6;
    const Json tree = encodeJson(e);
    EXPECT_EQ(tree.size(), 21u);
    EXPECT_EQ(decodeJson<Effect>(parseJson(writeJson(tree))), e);
}

TEST(Effect, Presets) {
    auto expect = [](auto edit) {
        Effect e;
        edit(e);
        return e;
    };
    const RGBA red{1, 0, 0, 1};
    struct Case {
        const char* label;
        Effect actual;
        Effect expected;
    };
    const Case cases[] = {
        {"drop shadow", Effect::dropShadow(red, {1, 2}, 3, 4), expect([&](Effect& e) {
             e.color = red;
             e.offset = {1, 2};
             e.radius = 3;
             e.spread = 4;
         })},
        {"inner shadow", Effect::innerShadow(red, {1, 2}, 3, 4), expect([&](Effect& e) {
             e.kind = EffectKind::innerShadow;
             e.color = red;
             e.offset = {1, 2};
             e.radius = 3;
             e.spread = 4;
         })},
        {"layer blur", Effect::layerBlur(6), expect([](Effect& e) {
             e.kind = EffectKind::layerBlur;
             e.radius = 6;
         })},
        {"background blur", Effect::backgroundBlur(9), expect([](Effect& e) {
             e.kind = EffectKind::backgroundBlur;
             e.radius = 9;
         })},
        {"regular glass", Effect::glass(GlassStyle::regular), expect([](Effect& e) {
             e.kind = EffectKind::glass;
             e.color = {1, 1, 1, 0};
             e.radius = 8;
             e.spread = 16;
         })},
        {"clear glass", Effect::glass(GlassStyle::clear), expect([](Effect& e) {
             e.kind = EffectKind::glass;
             e.color = {1, 1, 1, 0};
             e.radius = 2;
             e.spread = 16;
             e.glassStyle = GlassStyle::clear;
         })},
        {"shader", Effect::makeShader(ShaderKind::spiral), expect([](Effect& e) {
             e.kind = EffectKind::shader;
             e.shader = ShaderSettings(ShaderKind::spiral);
         })},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.label;
}

TEST(Effect, ApplyGlassStyleChangesOnlyStyleAndFrost) {
    Effect e = Effect::glass(GlassStyle::regular);
    e.spread = 30;
    e.applyGlassStyle(GlassStyle::clear);
    Effect expected = Effect::glass(GlassStyle::clear);
    expected.spread = 30;
    EXPECT_EQ(e, expected);
    e.applyGlassStyle(GlassStyle::regular);
    EXPECT_EQ(e.radius, 8);
    EXPECT_EQ(e.glassStyle, GlassStyle::regular);
}

TEST(Effect, SetKind) {
    const RGBA red{1, 0, 0, 1};
    Effect hiddenGlass = Effect::glass(GlassStyle::regular);
    hiddenGlass.visible = false;
    Effect hiddenDefault;
    hiddenDefault.visible = false;
    Effect hiddenLayerBlurDefaults = hiddenDefault;
    hiddenLayerBlurDefaults.kind = EffectKind::layerBlur;

    Effect modifiedShadow = Effect::dropShadow(red, {3, 3}, 10, 0);
    modifiedShadow.visible = false;
    modifiedShadow.colorVariable = "VariableID:1";
    modifiedShadow.shader = ShaderSettings(ShaderKind::noise);

    Effect customGlass = Effect::glass(GlassStyle::clear);
    customGlass.spread = 40;
    customGlass.lightAngle = 10;
    customGlass.shader = ShaderSettings(ShaderKind::waves);

    auto withKind = [](Effect e, EffectKind k) {
        e.kind = k;
        return e;
    };
    auto hidden = [](Effect e) {
        e.visible = false;
        return e;
    };
    struct Case {
        const char* label;
        Effect start;
        EffectKind to;
        Effect expected;
    };
    const Case cases[] = {
        {"same kind leaves a modified effect alone", modifiedShadow, EffectKind::dropShadow, modifiedShadow},
        {"same kind on glass", customGlass, EffectKind::glass, customGlass},
        {"hidden shadow to glass", hiddenDefault, EffectKind::glass, hiddenGlass},
        {"modified shadow to glass drops everything", modifiedShadow, EffectKind::glass, hiddenGlass},
        {"glass back to shadow", hiddenGlass, EffectKind::dropShadow, hiddenDefault},
        {"custom glass to blur", hidden(customGlass), EffectKind::layerBlur, hiddenLayerBlurDefaults},
        {"shadow to blur keeps fields", modifiedShadow, EffectKind::layerBlur,
         withKind(modifiedShadow, EffectKind::layerBlur)},
        {"shadow to shader keeps shader as stored", Effect(), EffectKind::shader,
         withKind(Effect(), EffectKind::shader)},
        {"shader to shadow keeps settings", Effect::makeShader(ShaderKind::metaballs),
         EffectKind::innerShadow,
         withKind(Effect::makeShader(ShaderKind::metaballs), EffectKind::innerShadow)},
    };
    for (const Case& c : cases) {
        Effect e = c.start;
        e.setKind(c.to);
        EXPECT_EQ(e, c.expected) << c.label;
    }

    // There and back between non-glass kinds restores only the kind.
    Effect e = Effect::dropShadow(red, {3, 3}, 10, 0);
    e.setKind(EffectKind::layerBlur);
    e.setKind(EffectKind::dropShadow);
    EXPECT_EQ(e, Effect::dropShadow(red, {3, 3}, 10, 0));
}

TEST(Effect, ShaderSettingsAccessor) {
    Effect e;
    EXPECT_EQ(e.shaderSettings(), ShaderSettings(ShaderKind::dithering));
    EXPECT_FALSE(e.shader) << "reading does not store";

    ShaderSettings s(ShaderKind::noise);
    s.set("detail", 2);
    e.setShaderSettings(s);
    EXPECT_EQ(e.kind, EffectKind::dropShadow);
    ASSERT_TRUE(e.shader);
    EXPECT_EQ(e.shaderSettings(), s);
    EXPECT_TRUE(encodeJson(e).contains("shader"));
}

TEST(Effect, StrictAndTolerantReading) {
    EXPECT_EQ(decodeJson<Effect>(Json::object(), DecodeMode::tolerant), Effect());
    EXPECT_EQ(decodeFailure<Effect>(Json::object(), DecodeMode::strict),
              "No value for \"kind\" and no default.");

    Json partial = encodeJson(Effect::layerBlur(7));
    partial.erase("dispersion");
    partial["colorVariable"] = nullptr;
    partial["shader"] = nullptr;
    partial["unknown"] = 5;
    EXPECT_EQ(decodeFailure<Effect>(partial, DecodeMode::strict),
              "No value for \"dispersion\" and no default.");
    EXPECT_EQ(decodeJson<Effect>(partial, DecodeMode::tolerant), Effect::layerBlur(7));

    // A shader object inside an effect reads its maps as empty when missing.
    const Effect withShader =
        decodeJson<Effect>(parseJson(R"({"kind":"shader","shader":{"kind":"noise"}})"), DecodeMode::tolerant);
    EXPECT_EQ(withShader, Effect::makeShader(ShaderKind::noise));

    struct Case {
        const char* key;
        Json value;
        const char* error;
    };
    const Case cases[] = {
        {"blurKind", "Progressive", "\"Progressive\" is not a case of BlurKind."},
        {"kind", "outerGlow", "\"outerGlow\" is not a case of EffectKind."},
        {"glassStyle", "frosted", "\"frosted\" is not a case of GlassStyle."},
        {"offset", Json::object(), "Expected Array<Any>, found Dictionary"},
        {"showBehindNode", "true", "Expected Bool, found String"},
        {"shader", parseJson(R"({"kind":"plasma"})"), "\"plasma\" is not a case of ShaderKind."},
    };
    for (const Case& c : cases) {
        Json tree = encodeJson(Effect());
        tree[c.key] = c.value;
        for (DecodeMode mode : {DecodeMode::strict, DecodeMode::tolerant})
            EXPECT_EQ(decodeFailure<Effect>(tree, mode), c.error) << c.key;
    }
}

TEST(Effect, EveryReachableRecordHasASchemaDefault) {
    EXPECT_TRUE(structsWithoutSchemaDefault(Effect::makeShader(ShaderKind::waves)).empty());
}

} // namespace effecttest
} // namespace pelto
