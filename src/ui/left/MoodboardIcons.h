#pragma once

// The small pictures of moodboard frames in the layer list: the moodboard section's art for a folder
// and for a photo album, and for the web services the favicon the editor's moodboard host fetched. Favicons are
// untrusted web bytes: only the image codec reads them, and only when small (the codec refuses
// pictures that claim too many pixels). Decoded once per service and per fetched file.

#include "core/model/MoodboardService.h"
#include "ui/moodboards/MoodboardIcon.h"

#include <QImage>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace pelto {

class EditorMoodboards;

class MoodboardIcons {
public:
    /// Favicon files larger than this are not decoded.
    static constexpr std::size_t maxFaviconBytes = MoodboardIconImages::maxFaviconBytes;
    /// The longest side a favicon is decoded to.
    static constexpr int faviconPixels = 64;

    /// The picture of `service` (16 points square at `scale`), or none while a web service's favicon
    /// is missing or unreadable. `moodboards` may be null (no moodboard host).
    [[nodiscard]] std::optional<QImage> image(MoodboardService service, const EditorMoodboards* moodboards,
                                              double scale);

    /// Favicons decoded since the cache was made (a file decodes once).
    [[nodiscard]] int decodes() const { return decodes_; }

private:
    struct Favicon {
        std::vector<std::uint8_t> data;
        std::optional<QImage> image;
    };
    std::map<MoodboardService, Favicon> favicons_;
    std::map<std::pair<MoodboardService, double>, QImage> art_;
    int decodes_ = 0;
};

} // namespace pelto
