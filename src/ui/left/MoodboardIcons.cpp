#include "ui/left/MoodboardIcons.h"

#include "editor/EditorHooks.h"
#include "render/image/ImageCodec.h"
#include "ui/moodboards/MoodboardIcon.h"

#include <cstring>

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
        if (const BitmapPtr bitmap = ImageCodec::thumbnail(*data, faviconPixels);
            bitmap && bitmap->format() == PixelFormat::argb32) {
            QImage decoded(bitmap->width(), bitmap->height(), QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < bitmap->height(); ++y) {
                std::memcpy(decoded.scanLine(y), bitmap->row32(y),
                            static_cast<std::size_t>(bitmap->width()) * 4);
            }
            image = std::move(decoded);
        }
    }
    favicons_[service] = Favicon{std::move(*data), image};
    return image;
}

} // namespace pelto
