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
// An arithmetic-coded scan gives no warning when its data run short: the decoder reads zeros for the
// rest, as it must for the zero bytes a writer leaves out at the end, and whatever it makes of them
// drifts off. What it made up shows in the coefficients: no picture of the file's sample precision
// has one past eight times the largest sample (with room for rounding and inexact transforms), so an
// arithmetic-coded file is read to its coefficients first and refused when one is past that bound; an
// arithmetic-coded progressive file is taken only once its scans brought every coefficient to its
// last bit, since the scans after a cut are missing without a word.
//
// The coefficients of a file of several scans (and those of an arithmetic-coded file while they are
// checked) are held whole: a file too small to give each of its blocks the bit a Huffman code takes
// at least is refused before that buffer is made, and no whole-picture buffer grows past
// `maxBufferBytes`.
//
// libjpeg reports errors by longjmp, so everything that must be freed lives in `Read`, outside the
// frames that call setjmp, and those frames hold nothing with a destructor.

#include "render/image/ImageCodec_p.h"

#include "core/document/file/ImageHeader.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace pelto::ImageCodec::detail {

namespace {

/// Files built to make decoding take minutes have thousands of tiny scans; no writer needs this many.
constexpr int maxScans = 500;

/// The most memory the decoder may hold for one picture: the coefficients of a picture at the pixel
/// bound in three full-resolution components (six bytes a pixel) fit.
constexpr long maxBufferBytes = long(maxSourcePixels) * 6 + (long{16} << 20);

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

/// The blocks of 8 × 8 coefficients the frame holds, over all its components, as the headers size them.
std::uint64_t blockCount(const jpeg_decompress_struct& cinfo) {
    std::uint64_t blocks = 0;
    for (int ci = 0; ci < cinfo.num_components; ++ci)
        blocks += std::uint64_t(cinfo.comp_info[ci].width_in_blocks) * cinfo.comp_info[ci].height_in_blocks;
    return blocks;
}

/// Whether `data` can cover the blocks the frame claims. Huffman-coded data give each block's first
/// coefficient a code of at least one bit; arithmetic-coded data may take less, and are held to the
/// same floor once the coefficients would take more than `smallBuffer` bytes.
bool covers(const jpeg_decompress_struct& cinfo, std::span<const std::uint8_t> data) {
    constexpr std::uint64_t smallBuffer = std::uint64_t{64} << 20;
    const std::uint64_t blocks = blockCount(cinfo);
    return blocks <= std::uint64_t(data.size()) * 8 ||
           (cinfo.arith_code && blocks * sizeof(JBLOCK) <= smallBuffer);
}

/// Sets the decoder up on `data` and reads the headers: false on an error, a picture past the bound,
/// or data that cannot cover the pixels they claim. Call under setjmp.
bool readHeader(Read& r, std::span<const std::uint8_t> data) {
    r.cinfo.err = jpeg_std_error(&r.errors);
    r.errors.error_exit = stop;
    r.errors.emit_message = noteWarning;
    r.errors.output_message = sayNothing;
    r.cinfo.client_data = &r;
    jpeg_create_decompress(&r.cinfo);
    r.created = true;
    // Past this the memory manager finds no room and, having no backing store, stops with an error.
    r.cinfo.mem->max_memory_to_use = maxBufferBytes;
    r.source = {data.data(), data.size(), startSource, refill, skip, jpeg_resync_to_restart, endSource};
    r.cinfo.src = &r.source;
    return jpeg_read_header(&r.cinfo, TRUE) == JPEG_HEADER_OK &&
           withinBound(r.cinfo.image_width, r.cinfo.image_height) && covers(r.cinfo, data);
}

/// The largest magnitude a coefficient times its quantizer may have in a picture of `precision` bits:
/// eight times the largest sample, a quarter more for transforms that are not exact, and the rounding.
long coefficientBound(int precision, unsigned quantizer) {
    return (long{1280} << std::max(0, precision - 8)) + long(quantizer);
}

/// Whether the headers read and, for an arithmetic-coded file, every coefficient is one a picture can
/// have; false too on an error or a warning of data made up.
bool coefficientsPlausible(Read& r, std::span<const std::uint8_t> data) {
    if (setjmp(r.jump))
        return false;
    if (!readHeader(r, data))
        return false;
    if (!r.cinfo.arith_code)
        return true;
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&r.cinfo);
    if (arrays == nullptr || r.madeUp)
        return false;
    for (int ci = 0; ci < r.cinfo.num_components; ++ci) {
        const jpeg_component_info& c = r.cinfo.comp_info[ci];
        if (c.quant_table == nullptr)
            continue; // a component without a scan, refused by the decode itself
        for (JDIMENSION by = 0; by < c.height_in_blocks; ++by) {
            JBLOCKARRAY row = r.cinfo.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&r.cinfo),
                                                              arrays[ci], by, 1, FALSE);
            for (JDIMENSION bx = 0; bx < c.width_in_blocks; ++bx)
                for (int k = 0; k < DCTSIZE2; ++k) {
                    const unsigned q = c.quant_table->quantval[k];
                    if (std::labs(long(row[0][bx][k]) * long(q)) >
                        coefficientBound(r.cinfo.data_precision, q))
                        return false;
                }
        }
    }
    return true;
}

/// Reads the headers and, for files of several scans, every scan: false on an error or a picture
/// past the bound.
bool readScans(Read& r, std::span<const std::uint8_t> data, int maxPixels) {
    if (setjmp(r.jump))
        return false;
    if (!readHeader(r, data))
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
/// coefficients, and, once the data ended before an end marker or in an arithmetic-coded file (whose
/// scans say nothing when they are cut short, so that an end marker after a cut tells nothing either),
/// every coefficient to its last bit.
bool everyComponentCovered(const Read& r) {
    const jpeg_decompress_struct& c = r.cinfo;
    const bool toTheLastBit = r.ranOut || c.arith_code;
    for (int ci = 0; ci < c.num_components; ++ci) {
        if (!c.progressive_mode) {
            if ((r.scanned & (std::uint32_t{1} << (ci & 31))) == 0)
                return false;
            continue;
        }
        if (c.coef_bits[ci][0] < 0)
            return false;
        for (int k = 0; toTheLastBit && k < DCTSIZE2; ++k)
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
    if (Read check; !coefficientsPlausible(check, data))
        return nullptr;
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
