#pragma once

// Where a moodboard's board is kept: two web services, a folder on this machine or a Photos album.

#include "core/coding/Enum.h"

#include <array>
#include <string_view>

namespace pelto {

enum class MoodboardService { arena, pinterest, folder, photos };

template <> struct EnumNames<MoodboardService> {
    static constexpr std::string_view typeName = "MoodboardService";
    static constexpr std::array<std::string_view, 4> names{"arena", "pinterest", "folder", "photos"};
};

/// The service's name as shown to people ("Are.na", "Pinterest", "Folder", "Photos").
[[nodiscard]] std::string_view displayName(MoodboardService service);
/// The root page of a web service (an https address ending in "/"); empty for the local services.
[[nodiscard]] std::string_view homepage(MoodboardService service);
[[nodiscard]] bool isWeb(MoodboardService service);
[[nodiscard]] bool isLocal(MoodboardService service);

} // namespace pelto
