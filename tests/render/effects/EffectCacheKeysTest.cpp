#include "render/effects/EffectCacheKeys.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace pelto {
namespace effectcachekeystest {

// Every field takes part in equality and in the hash; a key that differs in any one field is another
// key, and zeros of either sign are one key.
template <class Key> struct FieldCase {
    const char* name;
    std::function<void(Key&)> change;
    bool same;
};

template <class Key> void expectFieldsMatter(const Key& base, const std::vector<FieldCase<Key>>& cases) {
    const std::hash<Key> hash;
    for (const auto& c : cases) {
        Key other = base;
        c.change(other);
        EXPECT_EQ(other == base, c.same) << c.name;
        if (c.same)
            EXPECT_EQ(hash(other), hash(base)) << c.name;
        else
            EXPECT_NE(hash(other), hash(base)) << c.name;
    }
}

TEST(EffectCacheKeys, BackdropKeyComparesAndHashesEveryField) {
    const BackdropKey base{11, 22, 3, 8, 0, false, {0.96, 0.96, 0.96, 1}};
    expectFieldsMatter<BackdropKey>(
        base, {
                  {"nothing", [](BackdropKey&) {}, true},
                  {"minus zero", [](BackdropKey& k) { k.startRadius = -0.0; }, true},
                  {"node", [](BackdropKey& k) { k.node = 12; }, false},
                  {"page", [](BackdropKey& k) { k.page = 23; }, false},
                  {"level", [](BackdropKey& k) { k.level = -3; }, false},
                  {"radius", [](BackdropKey& k) { k.radius = 8.5; }, false},
                  {"start radius", [](BackdropKey& k) { k.startRadius = 1; }, false},
                  {"progressive", [](BackdropKey& k) { k.progressive = true; }, false},
                  {"background", [](BackdropKey& k) { k.background.b = 0.9; }, false},
                  {"node and page swapped", [](BackdropKey& k) { std::swap(k.node, k.page); }, false},
              });
}

TEST(EffectCacheKeys, GlassKeyComparesAndHashesEveryField) {
    const GlassKey base{
        1, 2, 0, RGBA::white(), 8, 16, 0.5, 0.2, -45, 0.8, GlassStyle::regular, RGBA::clear()};
    expectFieldsMatter<GlassKey>(base, {
                                           {"nothing", [](GlassKey&) {}, true},
                                           {"node", [](GlassKey& k) { k.node = 3; }, false},
                                           {"page", [](GlassKey& k) { k.page = 3; }, false},
                                           {"level", [](GlassKey& k) { k.level = 1; }, false},
                                           {"background", [](GlassKey& k) { k.background.a = 0.5; }, false},
                                           {"frost", [](GlassKey& k) { k.frost = 2; }, false},
                                           {"depth", [](GlassKey& k) { k.depth = 15; }, false},
                                           {"refraction", [](GlassKey& k) { k.refraction = 0.6; }, false},
                                           {"dispersion", [](GlassKey& k) { k.dispersion = 0; }, false},
                                           {"angle", [](GlassKey& k) { k.angle = 45; }, false},
                                           {"intensity", [](GlassKey& k) { k.intensity = 1; }, false},
                                           {"style", [](GlassKey& k) { k.style = GlassStyle::clear; }, false},
                                           {"tint", [](GlassKey& k) { k.tint.r = 0.1; }, false},
                                       });
}

TEST(EffectCacheKeys, ShadowAndThumbnailKeysCompareEveryField) {
    expectFieldsMatter<ShadowKey>({5, 4, 0, 2},
                                  {
                                      {"minus zero spread", [](ShadowKey& k) { k.spread = -0.0; }, true},
                                      {"serial", [](ShadowKey& k) { k.serial = 6; }, false},
                                      {"radius", [](ShadowKey& k) { k.radius = 4.5; }, false},
                                      {"spread", [](ShadowKey& k) { k.spread = 1; }, false},
                                      {"level", [](ShadowKey& k) { k.level = 3; }, false},
                                  });
    expectFieldsMatter<ThumbKey>({9, 1, 0}, {
                                                {"stamp", [](ThumbKey& k) { k.stamp = 10; }, false},
                                                {"level", [](ThumbKey& k) { k.level = 2; }, false},
                                                {"flags", [](ThumbKey& k) { k.flags = 1; }, false},
                                            });
}

} // namespace effectcachekeystest
} // namespace pelto
