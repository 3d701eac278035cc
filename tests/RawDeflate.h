#pragma once

// Compresses bytes into a raw deflate stream (no zlib or gzip wrapper), the form ZIP entries and the
// chunks of imported files carry. Tests make their inputs with zlib itself, so what a reader under test
// decodes was not made by our own writer.

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace pelto::testing {

inline std::vector<std::uint8_t> rawDeflate(const std::vector<std::uint8_t>& data, int level = 6) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib refused the deflate settings.");
    std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int finished = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (finished != Z_STREAM_END)
        throw std::runtime_error("zlib did not finish the deflate stream.");
    out.resize(stream.total_out);
    return out;
}

} // namespace pelto::testing
