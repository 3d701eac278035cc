#include "figimport/Inflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace pelto::Inflate {

namespace {

constexpr std::size_t chunkSize = std::size_t{1} << 20;

// Ends the zlib stream on every way out, thrown errors included.
struct StreamGuard {
    z_stream* stream;
    ~StreamGuard() { inflateEnd(stream); }
};

} // namespace

std::vector<std::uint8_t> decompress(std::span<const std::uint8_t> data, std::uint64_t expectedSize,
                                     std::uint64_t outputLimit) {
    std::vector<std::uint8_t> out;
    if (data.empty())
        return out;
    out.reserve(DecodeLimits::reservation(
        std::max<std::uint64_t>(expectedSize, std::uint64_t{4} * data.size()), data.size()));

    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        throw Failed();
    StreamGuard guard{&stream};

    // zlib writes every byte it reports, so the buffer is not cleared first; a stream that cannot
    // produce more than the reservation gets no more buffer than that.
    const std::size_t bufferSize = std::min(chunkSize, std::max<std::size_t>(out.capacity(), 4096));
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(bufferSize);
    std::span<const std::uint8_t> rest = data;
    for (;;) {
        // zlib counts input in 32-bit units; hand it the data in pieces of at most 1 GiB.
        if (stream.avail_in == 0 && !rest.empty()) {
            const std::size_t piece = std::min<std::size_t>(rest.size(), std::size_t{1} << 30);
            stream.next_in = const_cast<Bytef*>(rest.data());
            stream.avail_in = static_cast<uInt>(piece);
            rest = rest.subspan(piece);
        }
        stream.next_out = buffer.get();
        stream.avail_out = static_cast<uInt>(bufferSize);
        const int status = inflate(&stream, rest.empty() ? Z_FINISH : Z_NO_FLUSH);
        const std::size_t produced = bufferSize - stream.avail_out;
        if (out.size() + produced > outputLimit)
            throw DecodeLimits::OutputTooLarge();
        out.insert(out.end(), buffer.get(), buffer.get() + produced);
        if (status == Z_STREAM_END)
            return out;
        // Z_BUF_ERROR with all input consumed and no output is a stream without its final block:
        // a truncated file, never a success.
        if (status != Z_OK && !(status == Z_BUF_ERROR && produced > 0))
            throw Failed();
        if (produced == 0 && stream.avail_in == 0 && rest.empty())
            throw Failed();
    }
}

} // namespace pelto::Inflate
