// JPEG pictures through libjpeg's own interface, which names every warning the decoder gives and lets
// this reader feed the data itself: that is how it tells a picture whose every row was decoded from
// its data from one whose rows the decoder made up.
//
// The decoder makes rows up where its entropy data run short of a segment (the data were cut, with or
// without an end marker after them), where a code stands for no value or a restart marker was lost
// (a damaged segment), where a component of the frame never had a scan, and, in a progressive file
// whose data end before an end marker, where later scans would still have refined the coefficients.
// Such a picture is refused. A file without its end marker (some writers omit it) or with stray bytes
// between two segments is decoded whole, and is taken.
//
// libjpeg reports errors by longjmp, so everything that must be freed lives in `Read`, outside the
// frames that call setjmp, and those frames hold nothing with a destructor.

#include "render/image/ImageCodec_p.h"

#include "core/document/file/ImageHeader.h"

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace pelto::ImageCodec::detail {

namespace {

/// Files built to make decoding take minutes have thousands of tiny scans; no writer needs this many.
constexpr int maxScans = 500;

/// The end marker handed to the decoder once the data run out, as libjpeg's own sources do.
constexpr JOCTET endMarker[2] = {0xFF, JPEG_EOI};

struct Read {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    std::jmp_buf jump{};
    bool created = false;
    /// The data ended before an end marker: the source had to supply one.
    bool ranOut = false;
    /// The decoder filled in values it did not have.
    bool madeUp = false;
    /// The components that had a scan, by index, for sequential files of several scans.
    std::uint32_t scanned = 0;

    Read() = default;
    Read(const Read&) = delete;
    Read& operator=(const Read&) = delete;
    ~Read() {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

// Inverted CMYK as Adobe applications write it: each stored value is 255 minus the ink.
void cmykToArgb(Pixels& pixels) {
    for (int y = 0; y < pixels.height; ++y) {
        auto* row = pixels.data.get() + std::ptrdiff_t(y) * pixels.stride;
        for (int x = 0; x < pixels.width; ++x) {
            std::uint8_t* p = row + x * 4;
            const std::uint32_t c = p[0], m = p[1], ye = p[2], k = p[3];
            auto mul = [](std::uint32_t a, std::uint32_t b) {
                const std::uint32_t v = a * b + 128;
                return (v + (v >> 8)) >> 8;
            };
            const std::uint32_t word = packARGB(255, mul(c, k), mul(m, k), mul(ye, k));
            std::memcpy(p, &word, 4);
        }
    }
}

Read& readOf(j_common_ptr cinfo) {
    return *static_cast<Read*>(cinfo->client_data);
}

[[noreturn]] void stop(j_common_ptr cinfo) {
    std::longjmp(readOf(cinfo).jump, 1);
}

void noteWarning(j_common_ptr cinfo, int level) {
    if (level >= 0)
        return; // trace messages
    switch (cinfo->err->msg_code) {
    case JWRN_HIT_MARKER:     // the entropy data ran short of the segment: the rest is zeros
    case JWRN_HUFF_BAD_CODE:  // a code for no value: a zero stands in
    case JWRN_ARITH_BAD_CODE: // the same in arithmetic coding
    case JWRN_MUST_RESYNC:    // a restart marker lost: rows skipped or filled to the next one
        readOf(cinfo).madeUp = true;
        break;
    default:
        break;
    }
}

void sayNothing(j_common_ptr) {}

void startSource(j_decompress_ptr) {}

boolean refill(j_decompress_ptr cinfo) {
    static_cast<Read*>(cinfo->client_data)->ranOut = true;
    cinfo->src->next_input_byte = endMarker;
    cinfo->src->bytes_in_buffer = sizeof endMarker;
    return TRUE;
}

void skip(j_decompress_ptr cinfo, long count) {
    if (count <= 0)
        return;
    if (std::size_t(count) > cinfo->src->bytes_in_buffer) {
        refill(cinfo);
        return;
    }
    cinfo->src->next_input_byte += count;
    cinfo->src->bytes_in_buffer -= std::size_t(count);
}

void endSource(j_decompress_ptr) {}

void noteScan(Read& r) {
    for (int i = 0; i < r.cinfo.comps_in_scan; ++i)
        r.scanned |= std::uint32_t{1} << (r.cinfo.cur_comp_info[i]->component_index & 31);
}

/// The decoder's output size reaching `maxPixels` on the longer side with the smallest scaling it
/// offers (eighths), and its output colours.
void chooseOutput(jpeg_decompress_struct& cinfo, int maxPixels) {
    const Dimensions wanted = fitted(int(cinfo.image_width), int(cinfo.image_height), maxPixels);
    cinfo.scale_denom = 8;
    cinfo.scale_num = 8;
    for (unsigned num = 1; num < 8; ++num) {
        const auto scaled = [num](JDIMENSION side) { return (std::uint64_t(side) * num + 7) / 8; };
        if (scaled(cinfo.image_width) >= std::uint64_t(wanted.width) &&
            scaled(cinfo.image_height) >= std::uint64_t(wanted.height)) {
            cinfo.scale_num = num;
            break;
        }
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    constexpr bool little = std::endian::native == std::endian::little;
    cinfo.out_color_space = cmyk ? JCS_CMYK : (little ? JCS_EXT_BGRA : JCS_EXT_ARGB);
    // Several scans are read whole before any row is drawn, so that what each brought is known.
    cinfo.buffered_image = jpeg_has_multiple_scans(&cinfo);
}

/// Reads the headers and, for files of several scans, every scan: false on an error or a picture
/// past the bound.
bool readScans(Read& r, std::span<const std::uint8_t> data, int maxPixels) {
    if (setjmp(r.jump))
        return false;
    r.cinfo.err = jpeg_std_error(&r.errors);
    r.errors.error_exit = stop;
    r.errors.emit_message = noteWarning;
    r.errors.output_message = sayNothing;
    r.cinfo.client_data = &r;
    jpeg_create_decompress(&r.cinfo);
    r.created = true;
    r.source = {data.data(), data.size(), startSource, refill, skip, jpeg_resync_to_restart, endSource};
    r.cinfo.src = &r.source;
    if (jpeg_read_header(&r.cinfo, TRUE) != JPEG_HEADER_OK ||
        !withinBound(r.cinfo.image_width, r.cinfo.image_height))
        return false;
    chooseOutput(r.cinfo, maxPixels);
    noteScan(r);
    if (!jpeg_start_decompress(&r.cinfo))
        return false;
    if (!r.cinfo.buffered_image)
        return true;
    for (;;) {
        const int state = jpeg_consume_input(&r.cinfo);
        if (state == JPEG_REACHED_EOI)
            break;
        if (state == JPEG_SUSPENDED || r.cinfo.input_scan_number > maxScans || r.madeUp)
            return false;
        if (state == JPEG_REACHED_SOS)
            noteScan(r);
    }
    return jpeg_start_output(&r.cinfo, r.cinfo.input_scan_number) != 0;
}

/// Whether every component had its data: in a sequential file a scan, in a progressive one its DC
/// coefficients, and, once the data ended before an end marker, every coefficient to its last bit.
bool everyComponentCovered(const Read& r) {
    const jpeg_decompress_struct& c = r.cinfo;
    for (int ci = 0; ci < c.num_components; ++ci) {
        if (!c.progressive_mode) {
            if ((r.scanned & (std::uint32_t{1} << (ci & 31))) == 0)
                return false;
            continue;
        }
        if (c.coef_bits[ci][0] < 0)
            return false;
        for (int k = 0; r.ranOut && k < DCTSIZE2; ++k)
            if (c.coef_bits[ci][k] != 0)
                return false;
    }
    return true;
}

/// Decodes the rows into `pixels`, sized to the decoder's output.
bool readRows(Read& r, Pixels& pixels) {
    if (setjmp(r.jump))
        return false;
    // A picture with a row made up is refused, so the rows after it are not worth decoding.
    while (r.cinfo.output_scanline < r.cinfo.output_height && !r.madeUp) {
        JSAMPROW row = pixels.data.get() + std::ptrdiff_t(r.cinfo.output_scanline) * pixels.stride;
        if (jpeg_read_scanlines(&r.cinfo, &row, 1) != 1)
            return false;
    }
    return true;
}

} // namespace

BitmapPtr decodeJPEG(std::span<const std::uint8_t> data, int maxPixels) {
    Read r;
    if (!readScans(r, data, maxPixels) || r.madeUp || !everyComponentCovered(r))
        return nullptr;
    Pixels pixels;
    pixels.opaque = true;
    if (r.cinfo.output_components != 4 ||
        !allocate(pixels, int(r.cinfo.output_width), int(r.cinfo.output_height)) || !readRows(r, pixels) ||
        r.madeUp)
        return nullptr;
    if (r.cinfo.out_color_space == JCS_CMYK)
        cmykToArgb(pixels);
    return finish(pixels, maxPixels, ImageHeader::orientation(data));
}

} // namespace pelto::ImageCodec::detail
