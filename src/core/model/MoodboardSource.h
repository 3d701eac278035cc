#pragma once

#include "core/coding/CompiledCoder.h"
#include "core/model/MoodboardFilter.h"
#include "core/model/MoodboardLink.h"
#include "core/model/MoodboardOrder.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pelto {

/// The state of one moodboard frame: its board, what it has taken in, and how its images are
/// filtered and ordered.
struct MoodboardSource {
    MoodboardLink link;
    std::string title;             ///< As last fetched; where empty, the link's board is shown.
    std::vector<std::string> seen; ///< Items already taken in, never added again (even once deleted).
    std::int64_t lookVersion = 0;  ///< The `MoodboardLook::version` under which the frame's look was set.
    MoodboardFilter filter;
    MoodboardOrder order = MoodboardOrder::board;
    std::vector<std::string> boardOrder; ///< Item ids in the board's own order, as last recorded.

    MoodboardSource() = default;
    /// A frame ordered like its board, with no board order recorded yet.
    MoodboardSource(MoodboardLink link, std::string title, std::vector<std::string> seen,
                    std::int64_t lookVersion, MoodboardFilter filter)
        : link(std::move(link)), title(std::move(title)), seen(std::move(seen)), lookVersion(lookVersion),
          filter(std::move(filter)) {}

    bool operator==(const MoodboardSource&) const = default;
    static MoodboardSource schemaDefault() { return {}; }
    template <class Self = MoodboardSource> static constexpr auto codingFields() {
        return std::tuple{field("link", &Self::link),
                          field("title", &Self::title),
                          field("seen", &Self::seen),
                          field("lookVersion", &Self::lookVersion),
                          field("filter", &Self::filter),
                          field("order", &Self::order),
                          field("boardOrder", &Self::boardOrder)};
    }
};
template <> struct Coder<MoodboardSource> : CompiledCoder<MoodboardSource> {};
extern template struct CompiledCoder<MoodboardSource>;

} // namespace pelto
