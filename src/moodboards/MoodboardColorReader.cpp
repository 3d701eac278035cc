#include "moodboards/MoodboardColorReader.h"

#include "render/image/Bitmap.h"
#include "render/image/ImageCodec.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace pelto::MoodboardColorReader {

std::optional<MoodboardColors> colors(std::span<const std::uint8_t> data) {
    const BitmapPtr thumbnail = ImageCodec::thumbnail(data, thumbnailSide);
    if (!thumbnail || thumbnail->width() < 1 || thumbnail->height() < 1 ||
        thumbnail->format() != PixelFormat::argb32)
        return std::nullopt;
    std::vector<std::uint8_t> rgba;
    rgba.reserve(static_cast<std::size_t>(thumbnail->width()) * thumbnail->height() * 4);
    for (int y = 0; y < thumbnail->height(); ++y) {
        for (int x = 0; x < thumbnail->width(); ++x) {
            // Premultiplied ARGB in a native-endian word; colours are un-premultiplied for the analysis.
            const std::uint32_t p = thumbnail->pixel(x, y);
            const auto a = static_cast<std::uint32_t>(p >> 24);
            std::uint32_t c[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
            if (a >= 1 && a <= 254)
                for (std::uint32_t& v : c)
                    v = std::min<std::uint32_t>(255, v * 255 / a);
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                                     static_cast<std::uint8_t>(c[2]), static_cast<std::uint8_t>(a)});
        }
    }
    return MoodboardColors::analyze(rgba);
}

void readAll(std::size_t count, std::function<std::span<const std::uint8_t>(std::size_t)> bytesOf,
             std::function<void(Results)> done) {
    struct Shared {
        Results results;
        std::function<std::span<const std::uint8_t>(std::size_t)> bytesOf;
        std::function<void(Results)> done;
        std::atomic<std::size_t> next{0};
        std::atomic<int> running{0};
    };
    auto shared = std::make_shared<Shared>();
    shared->results.resize(count);
    shared->bytesOf = std::move(bytesOf);
    shared->done = std::move(done);
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int workers = int(std::clamp<std::size_t>(std::size_t(std::max(pool.maxThreadCount(), 1)), 1,
                                                    std::max<std::size_t>(count, 1)));
    shared->running = workers;
    for (int w = 0; w < workers; ++w) {
        pool.start([shared] {
            for (std::size_t i = shared->next.fetch_add(1); i < shared->results.size();
                 i = shared->next.fetch_add(1))
                shared->results[i] = colors(shared->bytesOf(i));
            // The last worker out sees every slot the others wrote (the count is sequentially
            // consistent) and hands them over.
            if (shared->running.fetch_sub(1) == 1)
                shared->done(std::move(shared->results));
        });
    }
}

} // namespace pelto::MoodboardColorReader
