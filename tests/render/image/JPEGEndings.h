#pragma once

// JPEG files written in the tests with libjpeg-turbo, whole and with their ends changed the ways files
// are met: a writer that leaves out the end marker, stray bytes between two segments, data cut short
// with or without an end marker after the cut, a progressive file stopped between two scans. Each is
// labelled with whether every row of it is decoded from its data (what the codec takes) or some rows
// would be made up (what it refuses), so that every road that takes pictures walks the same table.

#include <turbojpeg.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelto::jpegendings {

using Bytes = std::vector<std::uint8_t>;

/// A 480 × 320 photograph-like picture (every pixel its own colour), baseline or progressive, 4:2:0.
inline Bytes photo(bool progressive) {
    constexpr int width = 480, height = 320;
    std::vector<unsigned char> rgb(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = rgb.data() + (std::size_t(y) * width + std::size_t(x)) * 3;
            p[0] = static_cast<unsigned char>(x);
            p[1] = static_cast<unsigned char>(y);
            p[2] = static_cast<unsigned char>(x * y);
        }
    tjhandle handle = tjInitCompress();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const int status = tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &buffer, &size, TJSAMP_420,
                                   90, progressive ? TJFLAG_PROGRESSIVE : 0);
    Bytes out;
    if (status == 0)
        out.assign(buffer, buffer + size);
    tjFree(buffer);
    tjDestroy(handle);
    if (out.empty())
        throw std::runtime_error("JPEG fixture failed");
    return out;
}

/// Where the start-of-scan markers are: the first found by walking the header segments, the later
/// ones in the entropy data, where a 0xFF byte is never followed by 0xDA.
inline std::vector<std::size_t> scans(const Bytes& file) {
    std::vector<std::size_t> out;
    std::size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xFF && file[at + 1] != 0xDA)
        at += 2 + (std::size_t(file[at + 2]) << 8 | file[at + 3]);
    for (; at + 1 < file.size(); ++at)
        if (file[at] == 0xFF && file[at + 1] == 0xDA)
            out.push_back(at);
    return out;
}

inline Bytes firstBytes(const Bytes& file, std::size_t count) {
    return Bytes(file.begin(), file.begin() + std::ptrdiff_t(count));
}

inline Bytes withEnd(Bytes file) {
    file.insert(file.end(), {0xFF, 0xD9});
    return file;
}

struct Ending {
    const char* name;
    const char* file; ///< a file name for the roads that take files
    Bytes data;
    bool whole; ///< every row decoded from its data
};

inline std::vector<Ending> endings() {
    const Bytes baseline = photo(false), progressive = photo(true);
    Bytes stray = baseline;
    const std::size_t sos = scans(baseline).front();
    stray.insert(stray.begin() + std::ptrdiff_t(sos), {0x01, 0x02, 0x03, 0x04});
    const Bytes half = firstBytes(baseline, baseline.size() / 2);
    return {
        {"a whole JPEG", "Whole.jpg", baseline, true},
        {"a JPEG without its end marker", "Unended.jpg", firstBytes(baseline, baseline.size() - 2), true},
        {"a progressive JPEG without its end marker", "Unended progressive.jpg",
         firstBytes(progressive, progressive.size() - 2), true},
        {"a JPEG with 4 stray bytes before its scan", "Stray.jpg", stray, true},
        {"a JPEG cut at half", "Half.jpg", half, false},
        {"a JPEG cut at half with an end marker after the cut", "Half ended.jpg", withEnd(half), false},
        {"a progressive JPEG cut at half", "Half progressive.jpg",
         firstBytes(progressive, progressive.size() / 2), false},
        {"a progressive JPEG stopped before its third scan", "Two scans.jpg",
         firstBytes(progressive, scans(progressive).at(2)), false},
    };
}

} // namespace pelto::jpegendings
