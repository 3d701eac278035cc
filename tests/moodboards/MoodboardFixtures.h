#pragma once

// Real folders and pictures for the source tests: a temporary folder under the test's home, and PNG
// and JPEG files made with the project's own encoders (a JPEG can carry an EXIF orientation).

#include "render/image/Bitmap.h"
#include "render/image/ImageCodec.h"

#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace moodboardstest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes png(int width, int height, bool alpha) {
    const auto bitmap = pelto::Bitmap::create(width, height, pelto::PixelFormat::argb32, !alpha);
    return *pelto::ImageCodec::encodePNG(*bitmap);
}

/// A JPEG whose EXIF orientation is `orientation` (none when 0).
inline Bytes jpeg(int width, int height, int orientation = 0) {
    const auto bitmap = pelto::Bitmap::create(width, height, pelto::PixelFormat::argb32, true);
    Bytes data = *pelto::ImageCodec::encodeJPEG(*bitmap, 0.8);
    if (orientation == 0)
        return data;
    // APP1 "Exif": a little-endian TIFF header and one IFD entry, tag 0x0112 (SHORT, 1) = orientation.
    const Bytes tiff{'I',
                     'I',
                     42,
                     0,
                     8,
                     0,
                     0,
                     0,
                     1,
                     0,
                     0x12,
                     0x01,
                     3,
                     0,
                     1,
                     0,
                     0,
                     0,
                     static_cast<std::uint8_t>(orientation),
                     0,
                     0,
                     0,
                     0,
                     0,
                     0,
                     0};
    Bytes app1{0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    const std::size_t length = app1.size() - 2;
    app1[2] = static_cast<std::uint8_t>(length >> 8);
    app1[3] = static_cast<std::uint8_t>(length & 0xFF);
    data.insert(data.begin() + 2, app1.begin(), app1.end());
    return data;
}

inline void write(const std::filesystem::path& path, const Bytes& data) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

/// A fresh folder inside the test's home, removed at the end.
struct TempFolder {
    QTemporaryDir dir{QString::fromLocal8Bit(std::getenv("HOME")) + "/moodboards-XXXXXX"};
    [[nodiscard]] std::filesystem::path path() const { return dir.path().toStdString(); }
};

} // namespace moodboardstest

namespace moodboardstest {

/// A PNG of one premultiplied ARGB colour, `width` × `height`.
inline Bytes solidPNG(int width, int height, std::uint32_t argb) {
    const auto bitmap = pelto::Bitmap::create(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap->row32(y)[x] = argb;
    return *pelto::ImageCodec::encodePNG(*bitmap);
}

} // namespace moodboardstest
