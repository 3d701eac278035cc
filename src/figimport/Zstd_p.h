#pragma once

// Internals of the Zstandard decoder shared by its two source files: the output buffer, the bit
// readers and the entropy tables. Not for other modules.

#include "figimport/Zstd.h"

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace pelto::zstd {

[[noreturn]] inline void fail(const char* detail) {
    throw Zstd::DecodeError::corrupt(detail);
}

/// The growing output, held in the vector that is finally handed out (no copy at the end). Its size
/// is the capacity in use: bytes past `count()` are scratch. At least `slack` such bytes always
/// follow the output, so short copies may move whole 16-byte words and overshoot into space the
/// next write overwrites. Matches copy from earlier output inside it.
class ByteBuffer {
public:
    static constexpr std::size_t slack = 32;

    /// Output of at most `limit` bytes. The bytes of `storage` (its size, not only its capacity) are
    /// scratch to write over: a reused vector is neither reallocated nor cleared again.
    explicit ByteBuffer(std::uint64_t limit, std::vector<std::uint8_t> storage = {});
    [[nodiscard]] std::size_t count() const noexcept { return count_; }
    [[nodiscard]] std::uint8_t* data() noexcept { return bytes_.data(); }
    /// Makes room for `more` further bytes (and the slack after them).
    void reserve(std::size_t more) {
        if (bytes_.size() - count_ < more || bytes_.size() - count_ - more < slack)
            grow(more);
    }
    void append(const std::uint8_t* bytes, std::size_t n) {
        if (n == 0) // `bytes` may then be null (an empty literals buffer), which memcpy must not see
            return;
        reserve(n);
        std::memcpy(bytes_.data() + count_, bytes, n);
        count_ += n;
    }
    void appendRepeated(std::uint8_t byte, std::size_t n) {
        reserve(n);
        std::memset(bytes_.data() + count_, byte, n);
        count_ += n;
    }
    /// Where writes made without `reserve` must end (the slack lies past it). A hot loop may write
    /// through its own pointer up to here, calling `reserve` only when it needs more, and then set
    /// the count it reached with `setCount`.
    [[nodiscard]] std::uint8_t* writableEnd() noexcept {
        return bytes_.data() + (bytes_.size() >= count_ + slack ? bytes_.size() - slack : count_);
    }
    void setCount(std::size_t count) noexcept { count_ = count; }
    /// Writes one sequence at `to`: `literalLength` bytes of `literals` (readable up to `slack`
    /// bytes past them), then `matchLength` bytes copied from `distance` bytes back (1 ≤ distance ≤
    /// the output before `to` plus the literals), repeating the pattern when the two overlap. Up to
    /// `slack` bytes past the sequence are written over. A short match (the common case) is one
    /// 16-byte move; an empty literal run moves nothing (a store there would only be overwritten by
    /// the match, and slows the next nearby match's load). Returns the end of the sequence.
    static std::uint8_t* writeSequence(std::uint8_t* to, const std::uint8_t* literals,
                                       std::size_t literalLength, std::size_t distance,
                                       std::size_t matchLength) {
        for (std::size_t i = 0; i < literalLength; i += 16)
            std::memcpy(to + i, literals + i, 16);
        to += literalLength;
        // Far enough back, whole words are copied: each reads only bytes written before it, and the
        // last may run into the slack.
        if (distance >= 16) {
            const std::uint8_t* from = to - distance;
            std::memcpy(to, from, 16);
            for (std::size_t i = 16; i < matchLength; i += 16)
                std::memcpy(to + i, from + i, 16);
        } else {
            copyShortDistance(to, distance, matchLength);
        }
        return to + matchLength;
    }
    /// The output, its spare capacity given back when large; the buffer is left empty.
    [[nodiscard]] std::vector<std::uint8_t> take();
    /// The output with all its capacity, for a caller that reuses it; the buffer is left empty.
    [[nodiscard]] std::vector<std::uint8_t> finish();

private:
    void grow(std::size_t more);
    static void copyShortDistance(std::uint8_t* to, std::size_t distance, std::size_t length);
    std::vector<std::uint8_t> bytes_;
    std::size_t count_ = 0;
    std::uint64_t limit_;
};

/// A bit stream read from its end towards its start. `bitsLeft` is the number of bits not yet read; it
/// goes below zero once more bits were asked for than the stream holds, and those bits read as zeros.
class BackwardBits {
public:
    /// The stream in [begin, end) of `src`. Throws "empty bit stream" for an empty or outside range
    /// and "bit stream padding" when the last byte holds no end marker.
    BackwardBits(std::span<const std::uint8_t> src, std::size_t begin, std::size_t end);

    /// The next `n` bits (0 ≤ n ≤ 56), most significant first.
    std::uint64_t read(unsigned n) noexcept {
        const std::uint64_t v = peek(n);
        bitsLeft_ -= n;
        return v;
    }
    /// The next `n` bits (1 ≤ n ≤ 56) without consuming them.
    [[nodiscard]] std::uint64_t peek(unsigned n) const noexcept {
        const std::int64_t from = bitsLeft_ - static_cast<std::int64_t>(n);
        if (from >= 0) {
            const std::size_t byte = static_cast<std::size_t>(from >> 3);
            if (byte + 8 <= size_) {
                std::uint64_t word;
                std::memcpy(&word, data_ + byte, 8);
                return (word >> (from & 7)) & mask(n);
            }
        }
        return slowPeek(from, n);
    }
    void consume(unsigned n) noexcept { bitsLeft_ -= n; }
    /// The 64 bits of a stream `data` from its unread bit `position` (at least 64) on, held
    /// left-aligned: the next bit is the top one, and at least 57 of them are the stream's. For
    /// decoders that keep the bits in a register and only shift.
    [[nodiscard]] static std::uint64_t loadLeftAligned(const std::uint8_t* data,
                                                       std::int64_t position) noexcept {
        // The 8 bytes whose top holds the next bit; at most 7 bits above it are already read.
        const auto byte = static_cast<std::size_t>(position - 57) >> 3;
        std::uint64_t word;
        std::memcpy(&word, data + byte, 8);
        return word << (static_cast<std::int64_t>(byte * 8) + 64 - position);
    }
    /// The stream's own bytes, for decoders that load many bits at once.
    [[nodiscard]] const std::uint8_t* data() const noexcept { return data_; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    void setBitsLeft(std::int64_t bits) noexcept { bitsLeft_ = bits; }
    [[nodiscard]] std::int64_t bitsLeft() const noexcept { return bitsLeft_; }

private:
    static constexpr std::uint64_t mask(unsigned n) noexcept { return n >= 64 ? ~0ull : (1ull << n) - 1; }
    [[nodiscard]] std::uint64_t slowPeek(std::int64_t from, unsigned n) const noexcept;
    const std::uint8_t* data_;
    std::size_t size_;
    std::int64_t bitsLeft_;
};

/// A little-endian bit stream read from its start; reading past its end throws "table description".
class ForwardBits {
public:
    ForwardBits(std::span<const std::uint8_t> src, std::size_t begin, std::size_t end)
        : src_(src), begin_(begin), end_(end) {}
    std::uint32_t read(unsigned n);
    [[nodiscard]] std::uint32_t peek(unsigned n) const;
    void consume(unsigned n) { bitsRead_ += n; }
    /// Bytes touched so far, a started byte counted whole.
    [[nodiscard]] std::size_t bytesUsed() const noexcept { return (bitsRead_ + 7) / 8; }
    [[nodiscard]] std::size_t bitsRead() const noexcept { return bitsRead_; }
    [[nodiscard]] std::size_t bitsAvailable() const noexcept { return (end_ - begin_) * 8; }

private:
    std::span<const std::uint8_t> src_;
    std::size_t begin_, end_;
    std::size_t bitsRead_ = 0;
};

/// A finite-state-entropy decoding table, one entry per state.
struct FSETable {
    struct State {
        std::uint16_t baseline;
        std::uint8_t symbol;
        std::uint8_t nbBits;
    };
    unsigned accuracyLog = 0;
    std::vector<State> states;

    /// From normalised counts (-1 for "less than one").
    FSETable(std::span<const std::int16_t> counts, unsigned accuracyLog);
    /// One state of one symbol reading no bits (RLE mode).
    [[nodiscard]] static FSETable rle(std::uint8_t symbol);
    /// Reads a table description in [at, end) of `src`; returns the table and the bytes it took.
    [[nodiscard]] static std::pair<FSETable, std::size_t> read(std::span<const std::uint8_t> src,
                                                               std::size_t at, std::size_t end,
                                                               unsigned maxLog, unsigned maxSymbol);

private:
    FSETable() = default;
};

/// The shared default distributions of sequence codes.
[[nodiscard]] const FSETable& literalLengthDefault();
[[nodiscard]] const FSETable& offsetDefault();
[[nodiscard]] const FSETable& matchLengthDefault();

/// A Huffman decoding table indexed by the next `indexBits` bits (the deepest code allowed).
struct HuffmanTable {
    static constexpr unsigned indexBits = 11;
    struct Entry {
        std::uint8_t symbol;
        std::uint8_t length;
    };
    /// One or two whole codes under the same index: where the first code leaves room for the next
    /// one in the index's bits, a lookup gives both.
    struct Pair {
        std::array<std::uint8_t, 2> symbols; ///< the second is scratch when `count` is 1
        std::uint8_t length;                 ///< of both codes together
        std::uint8_t count;                  ///< 1 or 2
    };
    unsigned maxBits = 0; ///< the longest code
    std::vector<Entry> entries;
    std::vector<Pair> pairs; ///< indexed like `entries`

    /// From the weights of all symbols but the last, whose weight is implied.
    [[nodiscard]] static HuffmanTable build(std::span<const std::uint8_t> weights);
    /// Reads a table description in [at, end); returns the table and the bytes it took.
    [[nodiscard]] static std::pair<HuffmanTable, std::size_t> read(std::span<const std::uint8_t> src,
                                                                   std::size_t at, std::size_t end);
    /// Decodes one stream in [begin, end) of `count` symbols into `out`.
    void decode(std::span<const std::uint8_t> src, std::size_t begin, std::size_t end, std::size_t count,
                std::uint8_t* out) const;
    /// Decodes four streams, stream k in [bounds[k], bounds[k + 1]) with `counts[k]` symbols into
    /// `outs[k]`, interleaved so that the four dependency chains overlap.
    void decode4(std::span<const std::uint8_t> src, const std::array<std::size_t, 5>& bounds,
                 const std::array<std::size_t, 4>& counts, const std::array<std::uint8_t*, 4>& outs) const;
};

} // namespace pelto::zstd
