#include "ui/left/MoodboardIcons.h"

#include "editor/EditorHooks.h"
#include "render/image/ImageCodec.h"

#include <QPainter>
#include <QPainterPath>

#include <cstring>

namespace pelto {

namespace {

/// A folder or a photo on a 16-unit grid, in colours of its own so it reads on light and dark rows.
QImage drawArt(MoodboardService service, double scale) {
    const int pixels = static_cast<int>(std::lround(16 * scale));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (service == MoodboardService::folder) {
        QPainterPath tab;
        tab.addRoundedRect(QRectF(1.5, 2.5, 6, 4), 1.2, 1.2);
        painter.fillPath(tab, QColor(0x4A, 0x9B, 0xE8));
        QPainterPath body;
        body.addRoundedRect(QRectF(1.5, 4, 13, 9.5), 1.6, 1.6);
        painter.fillPath(body, QColor(0x6C, 0xB4, 0xF2));
    } else {
        QPainterPath frame;
        frame.addRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
        painter.fillPath(frame, QColor(0x8E, 0xC5, 0xF6));
        QPainterPath hill;
        hill.moveTo(1.5, 12);
        hill.lineTo(6, 7.5);
        hill.lineTo(9, 10.5);
        hill.lineTo(11, 8.5);
        hill.lineTo(14.5, 12);
        hill.lineTo(14.5, 13.5);
        hill.lineTo(1.5, 13.5);
        hill.closeSubpath();
        painter.setClipPath(frame);
        painter.fillPath(hill, QColor(0x3F, 0xA3, 0x5B));
        painter.setBrush(QColor(0xFF, 0xD2, 0x4D));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(11, 5.5), 1.5, 1.5);
    }
    return image;
}

} // namespace

std::optional<QImage> MoodboardIcons::image(MoodboardService service, const EditorMoodboards* moodboards,
                                            double scale) {
    if (service == MoodboardService::folder || service == MoodboardService::photos) {
        const auto key = std::pair{service, scale};
        auto at = art_.find(key);
        if (at == art_.end()) {
            at = art_.emplace(key, drawArt(service, scale)).first;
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
