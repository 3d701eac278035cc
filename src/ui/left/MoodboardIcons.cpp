#include "ui/left/MoodboardIcons.h"

#include "editor/EditorHooks.h"
#include "ui/moodboards/MoodboardIcon.h"

namespace pelto {

std::optional<QImage> MoodboardIcons::image(MoodboardService service, const EditorMoodboards* moodboards,
                                            double scale) {
    if (service == MoodboardService::folder || service == MoodboardService::photos) {
        const auto key = std::pair{service, scale};
        auto at = art_.find(key);
        if (at == art_.end()) {
            at = art_.emplace(key, MoodboardIconImages::localArt(service, scale)).first;
        }
        return at->second;
    }
    if (!moodboards) {
        return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> data = moodboards->icon(service);
    if (!data || data->empty()) {
        return std::nullopt;
    }
    if (const auto cached = favicons_.find(service);
        cached != favicons_.end() && cached->second.data == *data) {
        return cached->second.image;
    }
    std::optional<QImage> image;
    if (data->size() <= maxFaviconBytes) {
        ++decodes_;
        image = MoodboardIconImages::decodeFavicon(*data, faviconPixels);
    }
    favicons_[service] = Favicon{std::move(*data), image};
    return image;
}

} // namespace pelto
