// The colour, type, metric and shadow tokens: the published tables, and the way a token resolves per
// appearance.

#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QFontInfo>
#include <QPalette>

#include <gtest/gtest.h>

namespace designtokenstest {

using namespace pelto;

struct PaletteCase {
    const char* name;
    std::uint32_t value;
    std::uint32_t expected;
};

const PaletteCase paletteCases[] = {
    {"gray0", DS::Palette::gray0, 0xFFFFFF},         {"gray50", DS::Palette::gray50, 0xF7F7F7},
    {"gray100", DS::Palette::gray100, 0xF2F2F2},     {"gray200", DS::Palette::gray200, 0xEBEBEB},
    {"gray300", DS::Palette::gray300, 0xD6D6D6},     {"gray400", DS::Palette::gray400, 0xB3B3B3},
    {"gray500", DS::Palette::gray500, 0x8C8C8C},     {"gray600", DS::Palette::gray600, 0x666666},
    {"gray700", DS::Palette::gray700, 0x474747},     {"gray800", DS::Palette::gray800, 0x333333},
    {"gray850", DS::Palette::gray850, 0x2A2A2A},     {"gray900", DS::Palette::gray900, 0x222222},
    {"gray950", DS::Palette::gray950, 0x1A1A1A},     {"gray1000", DS::Palette::gray1000, 0x000000},
    {"blue50", DS::Palette::blue50, 0xE5F5FF},       {"blue100", DS::Palette::blue100, 0xCCEBFF},
    {"blue400", DS::Palette::blue400, 0x33ADFF},     {"blue500", DS::Palette::blue500, 0x0099FF},
    {"blue600", DS::Palette::blue600, 0x0080D6},     {"purple50", DS::Palette::purple50, 0xF3EDFF},
    {"purple500", DS::Palette::purple500, 0x9747FF}, {"red500", DS::Palette::red500, 0xFF3B5C},
    {"yellow500", DS::Palette::yellow500, 0xFFC700}, {"yellow700", DS::Palette::yellow700, 0xB88A00},
    {"green500", DS::Palette::green500, 0x14AE5C},   {"orange500", DS::Palette::orange500, 0xFF8A00},
    {"pink500", DS::Palette::pink500, 0xF24EB4},     {"teal500", DS::Palette::teal500, 0x00A9C4},
    {"brown500", DS::Palette::brown500, 0xA6714B},   {"lime500", DS::Palette::lime500, 0x7CAA12},
    {"slate500", DS::Palette::slate500, 0x5B6B7A},   {"clay500", DS::Palette::clay500, 0xD97757},
};

TEST(DesignTokens, PaletteHoldsThePublishedScale) {
    for (const PaletteCase& c : paletteCases) {
        EXPECT_EQ(c.value, c.expected) << c.name;
    }
}

struct ColorCase {
    const char* name;
    DSColor token;
    std::uint32_t light;
    double lightAlpha;
    std::uint32_t dark;
    double darkAlpha;
};

const ColorCase colorCases[] = {
    {"canvas", DS::Color::canvas, 0xF7F7F7, 1, 0x1A1A1A, 1},
    {"panel", DS::Color::panel, 0xFFFFFF, 1, 0x222222, 1},
    {"titlebar", DS::Color::titlebar, 0xF2F2F2, 1, 0x1A1A1A, 1},
    {"field", DS::Color::field, 0xF2F2F2, 1, 0x2A2A2A, 1},
    {"fieldHover", DS::Color::fieldHover, 0xEBEBEB, 1, 0x333333, 1},
    {"segment", DS::Color::segment, 0xFFFFFF, 1, 0x474747, 1},
    {"menu", DS::Color::menu, 0x1A1A1A, 1, 0x1A1A1A, 1},
    {"toast", DS::Color::toast, 0x1A1A1A, 1, 0x333333, 1},
    {"border", DS::Color::border, 0xEBEBEB, 1, 0x333333, 1},
    {"outline", DS::Color::outline, 0x000000, 0.06, 0xFFFFFF, 0.1},
    {"menuBorder", DS::Color::menuBorder, 0xFFFFFF, 0.12, 0xFFFFFF, 0.12},
    {"scrollKnob", DS::Color::scrollKnob, 0x000000, 0.2, 0xFFFFFF, 0.22},
    {"text", DS::Color::text, 0x222222, 1, 0xF7F7F7, 1},
    {"textSecondary", DS::Color::textSecondary, 0x666666, 1, 0xB3B3B3, 1},
    {"textTertiary", DS::Color::textTertiary, 0x8C8C8C, 1, 0x666666, 1},
    {"textOnAccent", DS::Color::textOnAccent, 0xFFFFFF, 1, 0xFFFFFF, 1},
    {"menuText", DS::Color::menuText, 0xFFFFFF, 1, 0xFFFFFF, 1},
    {"menuTextSecondary", DS::Color::menuTextSecondary, 0xFFFFFF, 0.55, 0xFFFFFF, 0.55},
    {"accent", DS::Color::accent, 0x0099FF, 1, 0x0099FF, 1},
    {"accentHover", DS::Color::accentHover, 0x0080D6, 1, 0x33ADFF, 1},
    {"primaryButton", DS::Color::primaryButton, 0x000000, 1, 0xFFFFFF, 1},
    {"primaryButtonHover", DS::Color::primaryButtonHover, 0x333333, 1, 0xEBEBEB, 1},
    {"textOnPrimary", DS::Color::textOnPrimary, 0xFFFFFF, 1, 0x000000, 1},
    {"selection", DS::Color::selection, 0xE5F5FF, 1, 0x0099FF, 0.22},
    {"selectionStrong", DS::Color::selectionStrong, 0xCCEBFF, 1, 0x0099FF, 0.34},
    {"component", DS::Color::component, 0x9747FF, 1, 0x9747FF, 1},
    {"componentSelection", DS::Color::componentSelection, 0xF3EDFF, 1, 0x9747FF, 0.22},
    {"warning", DS::Color::warning, 0xFFC700, 1, 0xFFC700, 1},
    {"success", DS::Color::success, 0x14AE5C, 1, 0x14AE5C, 1},
    {"guide", DS::Color::guide, 0xFF3B5C, 1, 0xFF3B5C, 1},
    {"measure", DS::Color::measure, 0xFF3B5C, 1, 0xFF3B5C, 1},
    {"pixelGrid", DS::Color::pixelGrid, 0x8C8C8C, 0.2, 0x8C8C8C, 0.2},
    {"peerGreen", DS::Color::peerGreen, 0x14AE5C, 1, 0x14AE5C, 1},
    {"peerOrange", DS::Color::peerOrange, 0xFF8A00, 1, 0xFF8A00, 1},
    {"peerPink", DS::Color::peerPink, 0xF24EB4, 1, 0xF24EB4, 1},
    {"peerTeal", DS::Color::peerTeal, 0x00A9C4, 1, 0x00A9C4, 1},
    {"peerBrown", DS::Color::peerBrown, 0xA6714B, 1, 0xA6714B, 1},
    {"peerLime", DS::Color::peerLime, 0x7CAA12, 1, 0x7CAA12, 1},
    {"peerGold", DS::Color::peerGold, 0xB88A00, 1, 0xB88A00, 1},
    {"peerSlate", DS::Color::peerSlate, 0x5B6B7A, 1, 0x5B6B7A, 1},
    {"agentClaude", DS::Color::agentClaude, 0xD97757, 1, 0xD97757, 1},
    {"agentNeutral", DS::Color::agentNeutral, 0x333333, 1, 0x666666, 1},
    {"previewPaper", DS::Color::previewPaper, 0xFFFFFF, 1, 0xFFFFFF, 1},
    {"previewChecker", DS::Color::previewChecker, 0xD6D6D6, 1, 0xD6D6D6, 1},
};

QColor expected(std::uint32_t rgb, double alpha) {
    QColor c = QColor::fromRgb(static_cast<QRgb>(rgb));
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

TEST(DesignTokens, EveryColourResolvesToItsLightAndDarkValue) {
    for (const ColorCase& c : colorCases) {
        EXPECT_EQ(c.token.lightValue, c.light) << c.name;
        EXPECT_EQ(c.token.darkValue, c.dark) << c.name;
        const QColor light = c.token.resolve(Appearance::light);
        const QColor dark = c.token.resolve(Appearance::dark);
        EXPECT_EQ(light.rgb(), expected(c.light, 1).rgb()) << c.name;
        EXPECT_EQ(dark.rgb(), expected(c.dark, 1).rgb()) << c.name;
        // QColor keeps 16 bits a channel.
        EXPECT_NEAR(light.alphaF(), c.lightAlpha, 2e-5) << c.name;
        EXPECT_NEAR(dark.alphaF(), c.darkAlpha, 2e-5) << c.name;
    }
}

TEST(DesignTokens, PeersRunGreenToSlate) {
    const DSColor order[] = {DS::Color::peerGreen, DS::Color::peerOrange, DS::Color::peerPink,
                             DS::Color::peerTeal,  DS::Color::peerBrown,  DS::Color::peerLime,
                             DS::Color::peerGold,  DS::Color::peerSlate};
    ASSERT_EQ(std::size(order), DS::Color::peers.size());
    for (std::size_t i = 0; i < std::size(order); ++i) {
        EXPECT_EQ(DS::Color::peers[i], order[i]) << i;
    }
}

TEST(DesignTokens, AppearanceFollowsTheWindowColourOfAPalette) {
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xF2, 0xF2, 0xF2));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x22, 0x22, 0x22));
    EXPECT_EQ(appearanceOf(light), Appearance::light);
    EXPECT_EQ(appearanceOf(dark), Appearance::dark);
    // Menus stay dark in the light appearance.
    EXPECT_EQ(DS::Color::menu.resolve(appearanceOf(light)).rgb(), QColor(0x1A, 0x1A, 0x1A).rgb());
}

TEST(DesignTokens, TextStylesAreRegularInterAtTheirSizes) {
    struct Case {
        const char* name;
        const DSFont& font;
        double size;
        bool monospacedDigits;
    };
    const Case cases[] = {
        {"micro", DS::Font::micro(), 11, false},
        {"microNumeric", DS::Font::microNumeric(), 11, true},
        {"microNumericStrong", DS::Font::microNumericStrong(), 11, true},
        {"small", DS::Font::small(), 11, false},
        {"code", DS::Font::code(), 11, false},
        {"body", DS::Font::body(), 12, false},
        {"bodyMedium", DS::Font::bodyMedium(), 12, false},
        {"bodyStrong", DS::Font::bodyStrong(), 12, false},
        {"numeric", DS::Font::numeric(), 12, true},
        {"menu", DS::Font::menu(), 12, false},
        {"large", DS::Font::large(), 12, false},
        {"title", DS::Font::title(), 12, false},
        {"display", DS::Font::display(), 20, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.font.size(), c.size) << c.name;
        EXPECT_EQ(c.font.weightRole(), DS::Weight::regular) << c.name;
        EXPECT_EQ(c.font.monospacedDigits(), c.monospacedDigits) << c.name;
        const QFontInfo info(c.font.font());
        EXPECT_EQ(info.family(), QStringLiteral("Inter")) << c.name;
        EXPECT_EQ(info.pixelSize(), static_cast<int>(c.size)) << c.name;
        EXPECT_FALSE(info.italic()) << c.name;
        EXPECT_EQ(info.weight(), QFont::Normal) << c.name;
    }
}

TEST(DesignTokens, IconSizesHaveNoRoleInTheTypeScale) {
    struct Case {
        const char* name;
        const DSFont& font;
        double size;
        QFont::Weight weight;
    };
    const Case cases[] = {{"xs", DS::Icon::xs(), 8, QFont::Medium},
                          {"sm", DS::Icon::sm(), 10, QFont::Normal},
                          {"md", DS::Icon::md(), 12, QFont::Light},
                          {"lg", DS::Icon::lg(), 14, QFont::Light},
                          {"xl", DS::Icon::xl(), 22, QFont::Normal}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.font.size(), c.size) << c.name;
        EXPECT_EQ(c.font.weight(), c.weight) << c.name;
        EXPECT_FALSE(c.font.weightRole().has_value()) << c.name;
    }
}

TEST(DesignTokens, WeightReadsOnlyRegular) {
    EXPECT_EQ(DS::weightFromString("regular"), DS::Weight::regular);
    EXPECT_FALSE(DS::weightFromString("Regular").has_value());
    EXPECT_FALSE(DS::weightFromString("bold").has_value());
    EXPECT_EQ(DS::weightValue(DS::Weight::regular), 400);
}

TEST(DesignTokens, ShadowsAndOverlappingSpaceAliases) {
    EXPECT_FALSE(DS::Shadow::knob.ambient.has_value());
    ASSERT_TRUE(DS::Shadow::floating.ambient.has_value());
    EXPECT_EQ(*DS::Shadow::floating.ambient, (DSShadow::Layer{0.06, 1, 0}));
    EXPECT_EQ(DS::Shadow::overlay.key, (DSShadow::Layer{0.18, 12, 4}));
    EXPECT_EQ(DS::Space::md, DS::Space::sm);
    EXPECT_EQ(DS::Space::xl, DS::Space::lg);
}

} // namespace designtokenstest
