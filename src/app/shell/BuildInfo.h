#pragma once

// What the running build knows of itself: its number, commit, branch and whether it was built from a
// tree with uncommitted changes. The about panel shows them; the updater compares releases with the
// number, so both speak of the same build. The values are taken from git by the build itself
// (cmake/BuildInfo.cmake, the number given by PELTO_BUILD_NUMBER where the history cannot count it);
// a build outside a checkout knows none of them.

#include <optional>
#include <string>

namespace pelto {

struct BuildInfo {
    /// The build number, in decimal digits.
    std::optional<std::string> version;
    std::optional<std::string> commit;
    std::optional<std::string> branch;
    std::optional<bool> uncommitted;

    /// The values of this build.
    [[nodiscard]] static BuildInfo current();

    /// "Build 812 · 9f3c2a1 · colour-work + uncommitted changes": the number ("?" when unknown), the
    /// commit's first 7 characters, the branch unless it is "main" or "detached", joined by " · ",
    /// then " + uncommitted changes" when the tree had them.
    [[nodiscard]] std::string description() const;
};

} // namespace pelto
