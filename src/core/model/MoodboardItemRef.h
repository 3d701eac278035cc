#pragma once

#include "core/coding/CompiledCoder.h"
#include "core/model/MoodboardColors.h"

#include <optional>
#include <string>

namespace pelto {

/// The link of one moodboard image layer to its item on the board.
struct MoodboardItemRef {
    std::string id;   ///< The item's identifier on the board.
    std::string link; ///< The address the board gives for the item (its page, file or asset).
    std::optional<MoodboardColors> colors; ///< Absent until the layer's image has been read.
    /// True while the frame's filter hides the layer; a layer hidden by hand has false.
    bool hiddenByFilter = false;

    bool operator==(const MoodboardItemRef&) const = default;
    static MoodboardItemRef schemaDefault() { return {}; }
    template <class Self = MoodboardItemRef> static constexpr auto codingFields() {
        return std::tuple{field("id", &Self::id), field("link", &Self::link), field("colors", &Self::colors),
                          field("hiddenByFilter", &Self::hiddenByFilter)};
    }
};
template <> struct Coder<MoodboardItemRef> : CompiledCoder<MoodboardItemRef> {};
extern template struct CompiledCoder<MoodboardItemRef>;

} // namespace pelto
