#include "ui/foundation/DSTokens.h"

#include "ui/foundation/AppFonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <QString>

#include <cstdlib>
#include <limits>

namespace pelto {

std::optional<DS::Weight> DS::weightFromString(std::string_view text) {
    if (text == "regular") {
        return Weight::regular;
    }
    return std::nullopt;
}

namespace {

/// The upright face of the interface typeface whose weight is nearest `weight`; on equal distance the
/// face the database lists first. Nothing when the family has no upright face.
std::optional<QString> face(int weight) {
    AppFonts::registerFonts();
    const QString family = QString::fromUtf8(DS::Typeface::sans.data(), DS::Typeface::sans.size());
    std::optional<QString> best;
    int bestDistance = std::numeric_limits<int>::max();
    for (const QString& style : QFontDatabase::styles(family)) {
        if (QFontDatabase::italic(family, style)) {
            continue;
        }
        const int distance = std::abs(QFontDatabase::weight(family, style) - weight);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = style;
        }
    }
    return best;
}

QFont sizedInPixels(QFont font, double size) {
    font.setPixelSize(static_cast<int>(size));
    return font;
}

} // namespace

DSFont DSFont::textStyle(double size, bool monospacedDigits) {
    DSFont token;
    token.size_ = size;
    token.weight_ = QFont::Normal;
    token.weightRole_ = DS::Weight::regular;
    token.monospacedDigits_ = monospacedDigits;
    const QString family = QString::fromUtf8(DS::Typeface::sans.data(), DS::Typeface::sans.size());
    if (const std::optional<QString> style = face(DS::weightValue(DS::Weight::regular))) {
        token.font_ = sizedInPixels(QFontDatabase::font(family, *style, static_cast<int>(size)), size);
    } else {
        token.font_ = sizedInPixels(QFontDatabase::systemFont(QFontDatabase::GeneralFont), size);
        token.font_.setWeight(QFont::Normal);
    }
    // Tabular figures need the font-feature interface of Qt 6.7; earlier versions draw Inter's
    // proportional figures and keep the flag for callers that align columns themselves.
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    if (monospacedDigits) {
        token.font_.setFeature(QFont::Tag("tnum"), 1);
    }
#endif
    return token;
}

DSFont DSFont::systemSize(double size, QFont::Weight weight) {
    DSFont token;
    token.size_ = size;
    token.weight_ = weight;
    token.font_ = sizedInPixels(QFontDatabase::systemFont(QFontDatabase::GeneralFont), size);
    token.font_.setWeight(weight);
    return token;
}

const DSFont& DS::Font::micro() {
    static const DSFont token = DSFont::textStyle(11, false);
    return token;
}
const DSFont& DS::Font::microNumeric() {
    static const DSFont token = DSFont::textStyle(11, true);
    return token;
}
const DSFont& DS::Font::microNumericStrong() {
    static const DSFont token = DSFont::textStyle(11, true);
    return token;
}
const DSFont& DS::Font::small() {
    static const DSFont token = DSFont::textStyle(11, false);
    return token;
}
const DSFont& DS::Font::code() {
    static const DSFont token = DSFont::textStyle(11, false);
    return token;
}
const DSFont& DS::Font::body() {
    static const DSFont token = DSFont::textStyle(12, false);
    return token;
}
const DSFont& DS::Font::bodyMedium() {
    static const DSFont token = DSFont::textStyle(12, false);
    return token;
}
const DSFont& DS::Font::bodyStrong() {
    static const DSFont token = DSFont::textStyle(12, false);
    return token;
}
const DSFont& DS::Font::numeric() {
    static const DSFont token = DSFont::textStyle(12, true);
    return token;
}
const DSFont& DS::Font::menu() {
    static const DSFont token = DSFont::textStyle(12, false);
    return token;
}
const DSFont& DS::Font::large() {
    static const DSFont token = DSFont::textStyle(12, false);
    return token;
}
const DSFont& DS::Font::title() {
    static const DSFont token = DSFont::textStyle(12, false);
    return token;
}
const DSFont& DS::Font::display() {
    static const DSFont token = DSFont::textStyle(20, false);
    return token;
}

const DSFont& DS::Icon::xs() {
    static const DSFont token = DSFont::systemSize(8, QFont::Medium);
    return token;
}
const DSFont& DS::Icon::sm() {
    static const DSFont token = DSFont::systemSize(10, QFont::Normal);
    return token;
}
const DSFont& DS::Icon::md() {
    static const DSFont token = DSFont::systemSize(12, QFont::Light);
    return token;
}
const DSFont& DS::Icon::lg() {
    static const DSFont token = DSFont::systemSize(14, QFont::Light);
    return token;
}
const DSFont& DS::Icon::xl() {
    static const DSFont token = DSFont::systemSize(22, QFont::Normal);
    return token;
}

} // namespace pelto
