#pragma once

// The colours of the interface. Every colour is a named token with one value for the light and one for
// the dark appearance, each a 24-bit sRGB value with its own opacity; `Palette` is the scale the
// token values are taken from (tokens repeat its numbers rather than refer to it). Menus are dark in
// both appearances.
//
//     painter.fillRect(r, DS::Color::panel.resolve(appearance));

#include <QColor>

#include <array>
#include <cstdint>

class QPalette;

namespace pelto {

/// Which of a token's two values applies.
enum class Appearance { light, dark };

/// The appearance a palette shows: dark when its window colour is dark.
[[nodiscard]] Appearance appearanceOf(const QPalette& palette);

struct DSColor {
    std::uint32_t lightValue = 0; // 0xRRGGBB
    double lightAlpha = 1;
    std::uint32_t darkValue = 0;
    double darkAlpha = 1;

    [[nodiscard]] static QColor rgb(std::uint32_t value, double alpha) {
        return QColor::fromRgbF(static_cast<float>((value >> 16) & 0xFF) / 255.f,
                                static_cast<float>((value >> 8) & 0xFF) / 255.f,
                                static_cast<float>(value & 0xFF) / 255.f, static_cast<float>(alpha));
    }
    [[nodiscard]] QColor light() const { return rgb(lightValue, lightAlpha); }
    [[nodiscard]] QColor dark() const { return rgb(darkValue, darkAlpha); }
    [[nodiscard]] QColor resolve(Appearance appearance) const {
        return appearance == Appearance::dark ? dark() : light();
    }
    friend constexpr bool operator==(const DSColor&, const DSColor&) = default;
};

namespace DS::Palette {
inline constexpr std::uint32_t gray0 = 0xFFFFFF;
inline constexpr std::uint32_t gray50 = 0xF7F7F7;
inline constexpr std::uint32_t gray100 = 0xF2F2F2;
inline constexpr std::uint32_t gray200 = 0xEBEBEB;
inline constexpr std::uint32_t gray300 = 0xD6D6D6;
inline constexpr std::uint32_t gray400 = 0xB3B3B3;
inline constexpr std::uint32_t gray500 = 0x8C8C8C;
inline constexpr std::uint32_t gray600 = 0x666666;
inline constexpr std::uint32_t gray700 = 0x474747;
inline constexpr std::uint32_t gray800 = 0x333333;
inline constexpr std::uint32_t gray850 = 0x2A2A2A;
inline constexpr std::uint32_t gray900 = 0x222222;
inline constexpr std::uint32_t gray950 = 0x1A1A1A;
inline constexpr std::uint32_t gray1000 = 0x000000;
inline constexpr std::uint32_t blue50 = 0xE5F5FF;
inline constexpr std::uint32_t blue100 = 0xCCEBFF;
inline constexpr std::uint32_t blue400 = 0x33ADFF;
inline constexpr std::uint32_t blue500 = 0x0099FF;
inline constexpr std::uint32_t blue600 = 0x0080D6;
inline constexpr std::uint32_t purple50 = 0xF3EDFF;
inline constexpr std::uint32_t purple500 = 0x9747FF;
inline constexpr std::uint32_t red500 = 0xFF3B5C;
inline constexpr std::uint32_t yellow500 = 0xFFC700;
inline constexpr std::uint32_t yellow700 = 0xB88A00;
inline constexpr std::uint32_t green500 = 0x14AE5C;
inline constexpr std::uint32_t orange500 = 0xFF8A00;
inline constexpr std::uint32_t pink500 = 0xF24EB4;
inline constexpr std::uint32_t teal500 = 0x00A9C4;
inline constexpr std::uint32_t brown500 = 0xA6714B;
inline constexpr std::uint32_t lime500 = 0x7CAA12;
inline constexpr std::uint32_t slate500 = 0x5B6B7A;
inline constexpr std::uint32_t clay500 = 0xD97757;
} // namespace DS::Palette

namespace DS::Color {
inline constexpr DSColor canvas{0xF7F7F7, 1, 0x1A1A1A, 1};
inline constexpr DSColor panel{0xFFFFFF, 1, 0x222222, 1};
inline constexpr DSColor titlebar{0xF2F2F2, 1, 0x1A1A1A, 1};
inline constexpr DSColor field{0xF2F2F2, 1, 0x2A2A2A, 1};
inline constexpr DSColor fieldHover{0xEBEBEB, 1, 0x333333, 1};
inline constexpr DSColor segment{0xFFFFFF, 1, 0x474747, 1};
inline constexpr DSColor menu{0x1A1A1A, 1, 0x1A1A1A, 1};
inline constexpr DSColor toast{0x1A1A1A, 1, 0x333333, 1};
inline constexpr DSColor border{0xEBEBEB, 1, 0x333333, 1};
inline constexpr DSColor outline{0x000000, 0.06, 0xFFFFFF, 0.1};
inline constexpr DSColor menuBorder{0xFFFFFF, 0.12, 0xFFFFFF, 0.12};
inline constexpr DSColor scrollKnob{0x000000, 0.2, 0xFFFFFF, 0.22};
inline constexpr DSColor text{0x222222, 1, 0xF7F7F7, 1};
inline constexpr DSColor textSecondary{0x666666, 1, 0xB3B3B3, 1};
inline constexpr DSColor textTertiary{0x8C8C8C, 1, 0x666666, 1};
inline constexpr DSColor textOnAccent{0xFFFFFF, 1, 0xFFFFFF, 1};
inline constexpr DSColor menuText{0xFFFFFF, 1, 0xFFFFFF, 1};
inline constexpr DSColor menuTextSecondary{0xFFFFFF, 0.55, 0xFFFFFF, 0.55};
inline constexpr DSColor accent{0x0099FF, 1, 0x0099FF, 1};
inline constexpr DSColor accentHover{0x0080D6, 1, 0x33ADFF, 1};
inline constexpr DSColor primaryButton{0x000000, 1, 0xFFFFFF, 1};
inline constexpr DSColor primaryButtonHover{0x333333, 1, 0xEBEBEB, 1};
inline constexpr DSColor textOnPrimary{0xFFFFFF, 1, 0x000000, 1};
inline constexpr DSColor selection{0xE5F5FF, 1, 0x0099FF, 0.22};
inline constexpr DSColor selectionStrong{0xCCEBFF, 1, 0x0099FF, 0.34};
inline constexpr DSColor component{0x9747FF, 1, 0x9747FF, 1};
inline constexpr DSColor componentSelection{0xF3EDFF, 1, 0x9747FF, 0.22};
inline constexpr DSColor warning{0xFFC700, 1, 0xFFC700, 1};
inline constexpr DSColor success{0x14AE5C, 1, 0x14AE5C, 1};
inline constexpr DSColor guide{0xFF3B5C, 1, 0xFF3B5C, 1};
inline constexpr DSColor measure{0xFF3B5C, 1, 0xFF3B5C, 1};
inline constexpr DSColor pixelGrid{0x8C8C8C, 0.2, 0x8C8C8C, 0.2};
inline constexpr DSColor peerGreen{0x14AE5C, 1, 0x14AE5C, 1};
inline constexpr DSColor peerOrange{0xFF8A00, 1, 0xFF8A00, 1};
inline constexpr DSColor peerPink{0xF24EB4, 1, 0xF24EB4, 1};
inline constexpr DSColor peerTeal{0x00A9C4, 1, 0x00A9C4, 1};
inline constexpr DSColor peerBrown{0xA6714B, 1, 0xA6714B, 1};
inline constexpr DSColor peerLime{0x7CAA12, 1, 0x7CAA12, 1};
inline constexpr DSColor peerGold{0xB88A00, 1, 0xB88A00, 1};
inline constexpr DSColor peerSlate{0x5B6B7A, 1, 0x5B6B7A, 1};
inline constexpr DSColor agentClaude{0xD97757, 1, 0xD97757, 1};
inline constexpr DSColor agentNeutral{0x333333, 1, 0x666666, 1};
inline constexpr DSColor previewPaper{0xFFFFFF, 1, 0xFFFFFF, 1};
inline constexpr DSColor previewChecker{0xD6D6D6, 1, 0xD6D6D6, 1};

/// The collaborator colours, picked by position (a colour index modulo the list's length).
inline constexpr std::array<DSColor, 8> peers{peerGreen, peerOrange, peerPink, peerTeal,
                                              peerBrown, peerLime,   peerGold, peerSlate};
} // namespace DS::Color

} // namespace pelto
