#pragma once

// JPEG files written in the tests with libjpeg-turbo, whole and with their ends changed the ways files
// are met: a writer that leaves out the end marker, stray bytes between two segments, data cut short
// with or without an end marker after the cut, a progressive file stopped between two scans; Huffman-
// and arithmetic-coded. Each is labelled with whether every row of it is decoded from its data (what
// the codec takes) or some rows would be made up (what it refuses), so that every road that takes
// pictures walks the same table.

#include <turbojpeg.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace pelto::jpegendings {

using Bytes = std::vector<std::uint8_t>;

constexpr int photoWidth = 480, photoHeight = 320;

/// The samples of a 480 × 320 photograph-like picture (every pixel its own colour), RGB.
inline std::vector<unsigned char> photoSamples() {
    constexpr int width = photoWidth, height = photoHeight;
    std::vector<unsigned char> rgb(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = rgb.data() + (std::size_t(y) * width + std::size_t(x)) * 3;
            p[0] = static_cast<unsigned char>(x);
            p[1] = static_cast<unsigned char>(y);
            p[2] = static_cast<unsigned char>(x * y);
        }
    return rgb;
}

/// The photograph arithmetic-coded (which the TurboJPEG interface does not write), sequential or
/// progressive, 4:2:0, through libjpeg's own interface.
inline Bytes arithmeticPhoto(bool progressive) {
    const std::vector<unsigned char> rgb = photoSamples();
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = photoWidth;
    cinfo.image_height = photoHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    cinfo.arith_code = TRUE;
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<unsigned char*>(rgb.data()) + std::size_t(cinfo.next_scanline) * photoWidth * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    if (out.empty())
        throw std::runtime_error("JPEG fixture failed");
    return out;
}

/// The photograph, baseline or progressive, 4:2:0.
inline Bytes photo(bool progressive) {
    constexpr int width = photoWidth, height = photoHeight;
    std::vector<unsigned char> rgb = photoSamples();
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
    const Bytes arithmetic = arithmeticPhoto(false), arithmeticProgressive = arithmeticPhoto(true);
    const Bytes arithmeticHalf = firstBytes(arithmetic, arithmetic.size() / 2);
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
        // An arithmetic-coded scan says nothing when its data run short: the decoder reads zeros on.
        {"an arithmetic-coded JPEG", "Arithmetic.jpg", arithmetic, true},
        {"an arithmetic-coded JPEG without its end marker", "Arithmetic unended.jpg",
         firstBytes(arithmetic, arithmetic.size() - 2), true},
        {"an arithmetic-coded progressive JPEG", "Arithmetic progressive.jpg", arithmeticProgressive, true},
        {"an arithmetic-coded JPEG cut at half", "Arithmetic half.jpg", arithmeticHalf, false},
        {"an arithmetic-coded JPEG cut at half with an end marker after the cut", "Arithmetic half ended.jpg",
         withEnd(arithmeticHalf), false},
        {"an arithmetic-coded progressive JPEG cut at half with an end marker after the cut",
         "Arithmetic half progressive.jpg",
         withEnd(firstBytes(arithmeticProgressive, arithmeticProgressive.size() / 2)), false},
    };
}

} // namespace pelto::jpegendings
