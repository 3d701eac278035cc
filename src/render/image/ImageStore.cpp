#include "render/image/ImageStore.h"

#include "render/cache/KeyText.h"
#include "base/Lock.h"
#include "render/image/ImageAdjustments.h"
#include "render/image/ImageCodec.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

namespace pelto::ImageStore {

namespace {

constexpr int previewSide = 256;

// Decodes and preview encodes in progress, by key. A thread that finds its key here waits for the
// flight to land instead of doing the same work again.
struct InFlight {
    Lock lock;
    std::condition_variable landed;
    std::set<std::string> keys; // present while the work runs
};

InFlight& decoding() {
    // Never destroyed: a decoding thread may still finish while the process exits.
    static auto* flights = new InFlight;
    return *flights;
}

// Takes the key out of the flight list when the work that registered it ends, however it ends.
class Registration {
public:
    explicit Registration(std::string key) : key_(std::move(key)) {}
    ~Registration() {
        InFlight& flights = decoding();
        {
            std::lock_guard guard(flights.lock.native());
            flights.keys.erase(key_);
        }
        flights.landed.notify_all();
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

private:
    std::string key_;
};

enum class Arrival {
    registered, ///< this thread does the work
    waited,     ///< another thread did it; its result is wherever that thread put it
};

// With the flight lock held by `guard`: waits out a flight of `key`, or registers one.
Arrival arrive(std::unique_lock<std::mutex>& guard, const std::string& key) {
    InFlight& flights = decoding();
    if (flights.keys.contains(key)) {
        flights.landed.wait(guard, [&] { return !flights.keys.contains(key); });
        return Arrival::waited;
    }
    flights.keys.insert(key);
    return Arrival::registered;
}

std::int64_t longestSide(const ImageSource& asset) {
    const Size size = asset.pixelSize();
    const double longest = std::max(size.width, size.height);
    if (!(longest >= 1) || longest > 1e9)
        return 0;
    return static_cast<std::int64_t>(longest);
}

BitmapPtr decode(ImageSource& asset, std::int64_t maxPixels) {
    const int side = static_cast<int>(std::min<std::int64_t>(maxPixels, Bitmap::maxSide));
    if (maxPixels <= previewSide && longestSide(asset) > previewSide) {
        const auto small = preview(asset);
        return small ? ImageCodec::thumbnail(*small, side) : nullptr;
    }
    return ImageCodec::thumbnail(asset.data(), side);
}

} // namespace

// Never destroyed, as `decoding`: drawing threads may still read them while the process exits.
GenCache<std::string, BitmapPtr>& cache() {
    static auto* decoded = new GenCache<std::string, BitmapPtr>(402'653'184);
    return *decoded;
}

GenCache<std::string, BitmapPtr>& filtered() {
    static auto* adjustedImages = new GenCache<std::string, BitmapPtr>(201'326'592);
    return *adjustedImages;
}

std::int64_t level(std::int64_t longest, double pixels) {
    std::int64_t b = 64;
    while (pixels > double(b) && longest > b)
        b *= 2;
    return longest <= b ? 0 : b;
}

BitmapPtr image(std::string_view hash, ImageSource& asset, double pixels) {
    const std::int64_t longest = longestSide(asset);
    if (longest <= 0)
        return nullptr;
    const std::int64_t lvl = level(longest, pixels);
    const std::int64_t size = lvl == 0 ? longest : lvl;
    std::string key(hash);
    key += '|';
    key += std::to_string(lvl);
    if (auto hit = cache().get(key))
        return *hit;

    {
        std::unique_lock guard(decoding().lock.native());
        if (auto hit = cache().get(key))
            return *hit;
        if (arrive(guard, key) == Arrival::waited) {
            guard.unlock();
            if (auto hit = cache().get(key))
                return *hit;
            // The other decode failed or its entry already left: decode for this caller alone.
            return decode(asset, size);
        }
    }
    Registration registration(key);
    BitmapPtr decoded = decode(asset, size);
    if (decoded)
        cache().set(key, decoded, static_cast<std::int64_t>(decoded->byteCount()));
    return decoded;
}

std::optional<std::vector<std::uint8_t>> preview(ImageSource& asset) {
    if (auto stored = asset.preview())
        return stored;
    const std::string key = asset.hash() + "|preview";
    {
        std::unique_lock guard(decoding().lock.native());
        if (auto stored = asset.preview())
            return stored;
        if (arrive(guard, key) == Arrival::waited) {
            guard.unlock();
            return asset.preview();
        }
    }
    Registration registration(key);
    const BitmapPtr small = ImageCodec::thumbnail(asset.data(), previewSide);
    if (!small)
        return std::nullopt;
    auto data = small->opaque() ? ImageCodec::encodeJPEG(*small, 0.9) : ImageCodec::encodePNG(*small);
    if (data)
        asset.setPreview(*data);
    return data;
}

std::string adjustedKey(std::string_view key, int width, const ImageFilters& filters) {
    std::string text(key);
    text += '|';
    text += std::to_string(width);
    text += '|';
    for (double value : {filters.exposure, filters.contrast, filters.saturation, filters.temperature,
                         filters.tint, filters.highlights}) {
        appendKeyNumber(text, value);
        text += '|';
    }
    appendKeyNumber(text, filters.shadows);
    return text;
}

BitmapPtr adjusted(BitmapPtr image, std::string_view key, const ImageFilters& filters) {
    if (!image || filters.isIdentity())
        return image;
    const std::string cacheKey = adjustedKey(key, image->width(), filters);
    if (auto hit = filtered().get(cacheKey))
        return *hit;
    BitmapPtr result = adjustedPixels(*image, filters);
    if (!result)
        return image;
    filtered().set(cacheKey, result, static_cast<std::int64_t>(result->byteCount()));
    return result;
}

} // namespace pelto::ImageStore
