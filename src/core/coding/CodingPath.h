#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelto {

/// One step of the path from a coded root to the value being read or written. Frames live on the
/// stack of the coders that walk the tree and link to their parent, so following a path costs
/// nothing until an error needs its text.
struct CodingPath {
    const CodingPath* parent = nullptr;
    std::string_view key; ///< Borrowed; a field name of static lifetime or a key of the tree being read.
    std::size_t index = 0;
    bool isIndex = false;

    [[nodiscard]] static CodingPath child(const CodingPath* parent, std::string_view key) {
        return CodingPath{parent, key, 0, false};
    }
    [[nodiscard]] static CodingPath element(const CodingPath* parent, std::size_t index) {
        return CodingPath{parent, {}, index, true};
    }
};

/// The keys from the root to `path`, joined by "/" ("fills/0/color"); empty for the root.
[[nodiscard]] std::string describe(const CodingPath* path);

} // namespace pelto
