#pragma once

// The font lists the typography fields offer: the family list, built once per process, and each
// family's style names, asked once per family and kept. Both come from the font library (Fontconfig);
// only when it has nothing to say is Qt's font database asked instead. Main thread only.
//
// A family name reaches the font systems only as a family name (Fontconfig's FC_FAMILY, Qt's family
// argument), never as a pattern to parse.

#include <QString>

#include <functional>
#include <vector>

namespace pelto::Fonts {

/// Where the lists come from. The defaults are the font library and Qt's font database; tests give
/// their own.
struct Sources {
    std::function<std::vector<QString>()> libraryFamilies;
    std::function<std::vector<QString>(const QString&)> libraryStyles;
    std::function<std::vector<QString>()> platformFamilies;
    std::function<std::vector<QString>(const QString&)> platformStyles;

    [[nodiscard]] static Sources standard();
};

/// The families offered: the library's (sorted, "."-names and repeats dropped); when it has none, the
/// platform's without "."-names, in plain character order. Computed on first use, never again.
[[nodiscard]] const std::vector<QString>& families();

/// The style names of `family`, never empty: the library's (lightest first, upright before italic),
/// else the platform's members in its order, else ["Regular"]. The first answer per family is kept for
/// the process, fallbacks included.
[[nodiscard]] const std::vector<QString>& styles(const QString& family);

// The rules, open for tests.

[[nodiscard]] std::vector<QString> familiesFrom(const Sources& sources);
[[nodiscard]] std::vector<QString> stylesFrom(const Sources& sources, const QString& family);

/// Replaces the sources of the cached lists and forgets what they said (tests only).
void setSourcesForTesting(Sources sources);

/// The family rule of the typography fields: keep `style` when the family lists it; else "Regular"
/// when listed or when the list is empty; else the first listed style.
[[nodiscard]] QString styleForFamily(const std::vector<QString>& listed, const QString& style);

} // namespace pelto::Fonts
