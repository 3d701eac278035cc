#pragma once

// The icons of web services kept on disk between editors: one file per service, named by the service
// key, holding the bytes as downloaded. A file is fresh for a week; a stale one is still shown while a
// new icon is fetched. Losing the cache (no folder, a write that fails) loses nothing but the cache.

#include "core/model/MoodboardService.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class MoodboardIconCache {
public:
    /// Seconds a cached icon stays fresh.
    static constexpr std::int64_t freshFor = 604'800;

    /// Icons in `folder` (created on the first write).
    explicit MoodboardIconCache(std::string folder);

    /// "Pelto/Favicons" in the user's cache folder; none when the system names none.
    [[nodiscard]] static std::optional<MoodboardIconCache> standard();

    struct Cached {
        std::vector<std::uint8_t> data;
        /// Modified less than `freshFor` before `now`, or in the future.
        bool fresh = false;
        bool operator==(const Cached&) const = default;
    };
    /// The cached icon of `service`, judged at `now` (seconds since 1970); none when there is no
    /// readable, non-empty file, or for a service that is not on the web.
    [[nodiscard]] std::optional<Cached> read(MoodboardService service, std::int64_t now) const;
    /// Replaces the file of `service`; false when it could not be written. Empty data is not written.
    bool write(MoodboardService service, const std::vector<std::uint8_t>& data) const;

    [[nodiscard]] std::string file(MoodboardService service) const;
    [[nodiscard]] const std::string& folder() const { return folder_; }

private:
    std::string folder_;
};

} // namespace pelto
