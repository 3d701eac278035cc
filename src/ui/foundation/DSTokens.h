#pragma once

// The design tokens besides colours (DSColor.h): the interface typeface and its text styles, icon
// sizes, spacing, radii, control sizes, panel measures, shadows and motion. Lengths are points (one
// point is one device-independent pixel), durations seconds. Every view takes these by name.

#include <QFont>

#include <optional>
#include <string_view>

namespace pelto {

namespace DS::Typeface {
inline constexpr std::string_view sans = "Inter";
}

namespace DS {
/// The one weight of the type scale.
enum class Weight { regular };
[[nodiscard]] std::optional<Weight> weightFromString(std::string_view text);
[[nodiscard]] constexpr int weightValue(Weight) {
    return 400;
}
} // namespace DS

/// A font token: a text style of the interface typeface, or a system size that sizes icons.
class DSFont {
public:
    /// A text style: "Inter" at `size` in its upright face nearest the regular weight, the system
    /// font when the family has none.
    static DSFont textStyle(double size, bool monospacedDigits);
    /// A system size (icons): the system font at `size` and `weight`, with no role in the type scale.
    static DSFont systemSize(double size, QFont::Weight weight);

    [[nodiscard]] double size() const { return size_; }
    [[nodiscard]] QFont::Weight weight() const { return weight_; }
    [[nodiscard]] std::optional<DS::Weight> weightRole() const { return weightRole_; }
    [[nodiscard]] bool monospacedDigits() const { return monospacedDigits_; }
    /// The font, sized in device-independent pixels.
    [[nodiscard]] const QFont& font() const { return font_; }

private:
    DSFont() = default;
    double size_ = 12;
    QFont::Weight weight_ = QFont::Normal;
    std::optional<DS::Weight> weightRole_;
    bool monospacedDigits_ = false;
    QFont font_;
};

/// The text styles (built once, on first use; the first triggers the font registration). Names that
/// suggest a heavier weight or a larger size carry exactly the values of the type scale: regular, 12
/// points (11 for microNumericStrong).
namespace DS::Font {
const DSFont& micro();
const DSFont& microNumeric();
const DSFont& microNumericStrong();
const DSFont& small();
const DSFont& code();
const DSFont& body();
const DSFont& bodyMedium();
const DSFont& bodyStrong();
const DSFont& numeric();
const DSFont& menu();
const DSFont& large();
const DSFont& title();
const DSFont& display();
} // namespace DS::Font

/// Icon sizes: system sizes whose point size an icon drawn beside them takes.
namespace DS::Icon {
const DSFont& xs();
const DSFont& sm();
const DSFont& md();
const DSFont& lg();
const DSFont& xl();
} // namespace DS::Icon

namespace DS::Space {
inline constexpr double s2 = 2, s4 = 4, s8 = 8, s16 = 16, s24 = 24, s32 = 32, s40 = 40, s48 = 48;
// The aliases overlap on purpose: sm and md are both 8, lg and xl both 16.
inline constexpr double xxs = 2, xs = 4, sm = 8, md = 8, lg = 16, xl = 16, xxl = 24;
} // namespace DS::Space

namespace DS::Radius {
inline constexpr double sm = 4, md = 8, lg = 16, xl = 24;
}

namespace DS::Size {
inline constexpr double control = 32, row = 32, header = 40, icon = 16, hairline = 1, focusRing = 1;
}

namespace DS::Layout {
inline constexpr double panelInset = 16, panelInsetTrailing = 16, rowGap = 8, captionGap = 4, indent = 16,
                        iconSlot = 40, frameLabelGap = 10;
}

namespace DS::Opacity {
inline constexpr double disabled = 0.45;
}

namespace DS::Grid {
inline constexpr double unit = 8;
inline constexpr double line = 1;
} // namespace DS::Grid

/// An elevation shadow: a key layer of black and an optional ambient one, each offset straight down.
struct DSShadow {
    struct Layer {
        double opacity = 0; // of black
        double radius = 0;  // blur radius
        double y = 0;       // downward offset
        friend constexpr bool operator==(const Layer&, const Layer&) = default;
    };
    Layer key;
    std::optional<Layer> ambient;
    friend constexpr bool operator==(const DSShadow&, const DSShadow&) = default;
};

namespace DS::Shadow {
inline constexpr DSShadow knob{{0.35, 1, 0.5}, std::nullopt};
inline constexpr DSShadow lifted{{0.08, 2, 1}, DSShadow::Layer{0.06, 0.5, 0}};
inline constexpr DSShadow raised{{0.08, 6, 2}, std::nullopt};
inline constexpr DSShadow floating{{0.14, 6, 2}, DSShadow::Layer{0.06, 1, 0}};
inline constexpr DSShadow overlay{{0.18, 12, 4}, DSShadow::Layer{0.08, 1, 0}};
inline constexpr DSShadow none{{0, 0, 0}, std::nullopt};
} // namespace DS::Shadow

/// A cubic timing curve by its two control points (the end points are 0,0 and 1,1).
struct TimingCurve {
    double x1, y1, x2, y2;
};

namespace DS::Motion {
inline constexpr double fastDuration = 0.12;  // ease-out
inline constexpr double normalDuration = 0.2; // ease-out
inline constexpr double springDamping = 0.82; // springBack: response 0.2, this damping fraction
inline constexpr double springResponse = 0.2;
inline constexpr double bubbleResponse = 0.38; // the spring of comment views
inline constexpr double bubbleDamping = 0.7;
inline constexpr TimingCurve glideCurve{0.2, 0.8, 0.2, 1.0};
inline constexpr double rubberbandResistance = 0.55;
inline constexpr double rubberbandLimit = 120;
inline constexpr double peerGlideDuration = 1.0;
inline constexpr double peerRelayGlideDuration = 0.04;
inline constexpr double peerLiveGlideDuration = 0.025;
inline constexpr double agentGlideDuration = 0.2;
} // namespace DS::Motion

} // namespace pelto
