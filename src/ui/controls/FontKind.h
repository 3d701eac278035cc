#pragma once

// The kinds of font families the font picker filters by, and the classification of installed
// families into them. Classifying reads the family's regular face (tables, glyph advances and
// outlines), so it runs off the main thread, once per family per process: `prepare` fills a
// process-wide cache under its own lock and tells the main thread when it is done.

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

enum class FontKind { all, sans, serif, mono, display, symbols, other };

/// The menu titles: "All", "Sans serif", "Serif", "Monospace", "Display & script", "Symbols", "Other".
[[nodiscard]] QString toString(FontKind kind);
[[nodiscard]] std::optional<FontKind> fontKindFromString(const QString& text);

namespace FontKinds {

inline constexpr std::array<FontKind, 7> allCases{FontKind::all,  FontKind::sans,    FontKind::serif,
                                                  FontKind::mono, FontKind::display, FontKind::symbols,
                                                  FontKind::other};
/// What the kind menu offers; `other` is listed only under `all`.
inline constexpr std::array<FontKind, 6> filters{FontKind::all,  FontKind::sans,    FontKind::serif,
                                                 FontKind::mono, FontKind::display, FontKind::symbols};

/// The kind of one family. Touches no shared state; any thread. A family that is not installed
/// (no installed face has that exact family name among its names), or whose face cannot draw "A"
/// and "a", is `other`, unless its name marks it as an emoji font.
[[nodiscard]] FontKind classify(const std::string& family);

/// The cached kind of a family, if it was classified in this process.
[[nodiscard]] std::optional<FontKind> cached(const QString& family);

/// Further work per family that the classifying job does too (the picker's preview faces): `missing`
/// is asked on the calling thread before the job starts, `make` runs on the worker.
struct Alongside {
    std::function<bool(const QString& family)> missing;
    std::function<void(const QString& family)> make;
};

/// Makes sure every family of the list has a cached kind (and whatever `alongside` makes), then runs
/// `done` on the main thread: at once when nothing is missing, otherwise after one worker job has
/// classified the missing ones and made the rest. Call on the main thread. There is no cancelling;
/// `done` must guard what it touches.
void prepare(const std::vector<QString>& families, std::function<void()> done, Alongside alongside = {});

// The rules' parts, open for tests.

/// The PANOSE digits the rules read.
struct Panose {
    std::uint8_t family = 0;
    std::uint8_t serif = 0;
    std::uint8_t proportion = 0;
    bool operator==(const Panose&) const = default;
};

/// What the rules know of a face besides its name.
struct FaceFacts {
    /// The high byte of the OS/2 sFamilyClass, 0 to 15 (0 without an OS/2 table).
    int stylisticClass = 0;
    bool fixedPitchFlag = false;
    std::optional<Panose> panose = {};
    bool drawsAa = false;
    /// Advances of "i" and "W" agree: the glyph test of a fixed pitch.
    bool fixedPitchGlyphs = false;
    /// Whether the "l" has a foot clearly wider than its stem; none without an outline.
    std::optional<bool> hasSerifs = {};
};

/// The kind the rules give for an installed family named `family` with these facts.
[[nodiscard]] FontKind kindOf(std::string_view family, const FaceFacts& facts);

/// The pieces of `lower` between characters that are neither letters nor digits, empty ones dropped.
[[nodiscard]] std::vector<std::string> words(std::string_view lower);

/// PANOSE of the raw OS/2 table: bytes 32, 33 and 35; none when the table is shorter than 42 bytes
/// or the family and serif digits are both 0 ("any").
[[nodiscard]] std::optional<Panose> panoseOf(std::string_view os2);

} // namespace FontKinds

} // namespace pelto
