// Frames, blocks, literals and sequences of the Zstandard decoder. The entropy tables and bit readers
// are in ZstdEntropy.cpp.

#include "figimport/Zstd.h"

#include "figimport/Zstd_p.h"

#include <cstring>

namespace pelto {

namespace Zstd {

DecodeError DecodeError::corrupt(const char* detail) {
    return DecodeError(Kind::corrupt, detail, std::string("Corrupt zstd data (") + detail + ").");
}

DecodeError DecodeError::badMagic() {
    return DecodeError(Kind::badMagic, {}, "Not a zstd stream.");
}

DecodeError DecodeError::dictionaryNotSupported() {
    return DecodeError(Kind::dictionaryNotSupported, {}, "zstd dictionaries are not supported.");
}

} // namespace Zstd

namespace zstd {

namespace {

std::uint32_t le32(std::span<const std::uint8_t> s, std::size_t at) {
    return static_cast<std::uint32_t>(s[at]) | static_cast<std::uint32_t>(s[at + 1]) << 8 |
           static_cast<std::uint32_t>(s[at + 2]) << 16 | static_cast<std::uint32_t>(s[at + 3]) << 24;
}

std::uint64_t leN(std::span<const std::uint8_t> s, std::size_t at, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v |= static_cast<std::uint64_t>(s[at + i]) << (8 * i);
    return v;
}

constexpr std::array<std::uint32_t, 36> llBase{
    0,  1,  2,  3,  4,  5,  6,  7,  8,   9,   10,  11,   12,   13,   14,   15,    16,    18,
    20, 22, 24, 28, 32, 40, 48, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536};
constexpr std::array<std::uint8_t, 36> llBits{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  1,  1,
                                              1, 1, 2, 2, 3, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

struct MatchLengths {
    std::array<std::uint32_t, 53> base{};
    std::array<std::uint8_t, 53> bits{};
    constexpr MatchLengths() {
        for (std::uint32_t c = 0; c < 32; ++c)
            base[c] = c + 3;
        constexpr std::array<std::uint32_t, 21> upperBase{35,   37,   39,   41,   43,    47,    51,
                                                          59,   67,   83,   99,   131,   259,   515,
                                                          1027, 2051, 4099, 8195, 16387, 32771, 65539};
        constexpr std::array<std::uint8_t, 21> upperBits{1, 1, 1, 1,  2,  2,  3,  3,  4,  4, 5,
                                                         7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        for (std::size_t i = 0; i < 21; ++i) {
            base[32 + i] = upperBase[i];
            bits[32 + i] = upperBits[i];
        }
    }
};
constexpr MatchLengths ml;

// The sequence stream's next bits held left-aligned in a register, filled from memory only when a
// sequence may need more than it holds: a read is then two shifts, with no bounds test. After a
// `refill` at least `sure` bits are right (past the stream's start they read as zeros, as in
// `BackwardBits`).
class RegisterBits {
public:
    static constexpr unsigned sure = 57;

    explicit RegisterBits(const BackwardBits& bits) noexcept
        : data_(bits.data()), size_(bits.size()), position_(bits.bitsLeft()) {
        refill();
    }
    void refill() noexcept {
        if (position_ >= 64) {
            bits_ = BackwardBits::loadLeftAligned(data_, position_);
            return;
        }
        bits_ = 0;
        if (position_ <= 0)
            return;
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < size_ && i < 8; ++i)
            word |= static_cast<std::uint64_t>(data_[i]) << (8 * i);
        bits_ = word << (64 - position_); // the bits above `position_` are already read
    }
    /// The next `n` bits (0 ≤ n ≤ `sure` less what was read since the last refill).
    std::uint64_t read(unsigned n) noexcept {
        const std::uint64_t v = (bits_ >> 1) >> (63 - n);
        bits_ <<= n;
        position_ -= n;
        return v;
    }
    [[nodiscard]] std::int64_t bitsLeft() const noexcept { return position_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::uint64_t bits_ = 0;
    std::int64_t position_;
};

// A state of a sequence code's table with its code already turned into the value's base and the
// number of extra bits that follow, so the sequence loop needs one lookup a code.
struct SequenceState {
    std::uint32_t base;
    std::uint16_t baseline; ///< of the next state
    std::uint8_t extraBits;
    std::uint8_t nbBits; ///< of the next state
};

// `table`'s states with codes below `codes` folded through `bases` and `extraBits`. A code past
// them (only an RLE table can hold one) is refused: the first sequence uses every table's state.
void fold(const FSETable& table, std::span<const std::uint32_t> bases,
          std::span<const std::uint8_t> extraBits, std::vector<SequenceState>& into) {
    into.resize(table.states.size());
    for (std::size_t i = 0; i < table.states.size(); ++i) {
        const FSETable::State s = table.states[i];
        if (s.symbol >= bases.size())
            fail("sequence code");
        into[i] = SequenceState{bases[s.symbol], s.baseline, extraBits[s.symbol], s.nbBits};
    }
}

struct OffsetCodes {
    std::array<std::uint32_t, 32> base{};
    std::array<std::uint8_t, 32> bits{};
    constexpr OffsetCodes() {
        for (std::uint32_t c = 0; c < 32; ++c) {
            base[c] = std::uint32_t{1} << c;
            bits[c] = static_cast<std::uint8_t>(c);
        }
    }
};
constexpr OffsetCodes offsetCodes;

// Decodes one frame. Tables, repeat offsets and the Huffman table carry over between its blocks.
class FrameDecoder {
public:
    explicit FrameDecoder(std::span<const std::uint8_t> src) : src_(src) {}

    // Decodes the frame whose header starts at `at` (just after the magic number); returns the
    // position after the frame.
    std::size_t decode(std::size_t at, ByteBuffer& out);

private:
    void decodeBlock(std::size_t begin, std::size_t end, std::size_t frameStart, ByteBuffer& out);
    std::size_t decodeLiterals(std::size_t begin, std::size_t end);
    // The table of one kind of code, for the mode of the block: predefined, RLE, described or repeated.
    struct TableSlot {
        std::optional<FSETable> owned;
        const FSETable* current = nullptr; // null until a block of the frame chose a table
    };
    std::size_t readTable(unsigned mode, std::size_t at, std::size_t end, TableSlot& slot,
                          const FSETable& predefined, unsigned maxLog, unsigned maxSymbol);
    void executeSequences(std::size_t at, std::size_t end, std::size_t count, std::size_t frameStart,
                          ByteBuffer& out);

    // Whether `n` bytes from `at` lie in the input; the position may already be past its end (a
    // skipped window descriptor), where only an empty field fits.
    [[nodiscard]] bool fits(std::size_t at, std::size_t n) const noexcept {
        return n == 0 || (at <= src_.size() && src_.size() - at >= n);
    }

    std::span<const std::uint8_t> src_;
    std::optional<HuffmanTable> huffman_;
    TableSlot ll_, of_, ml_;
    std::array<std::uint64_t, 3> reps_{1, 4, 8};
    // The block's literals, followed by `ByteBuffer::slack` scratch bytes so that they can be copied
    // out in whole words.
    std::vector<std::uint8_t> literals_;
    std::size_t literalCount_ = 0;
    // The block's three code tables folded for the sequence loop (kept to reuse their memory).
    std::vector<SequenceState> llFolded_, ofFolded_, mlFolded_;

    // Room for `n` literals and the slack after them; the buffer only grows, so most blocks reuse it
    // without clearing it.
    std::uint8_t* literalSpace(std::size_t n) {
        if (literals_.size() < n + ByteBuffer::slack)
            literals_.resize(n + ByteBuffer::slack);
        return literals_.data();
    }
};

std::size_t FrameDecoder::decode(std::size_t at, ByteBuffer& out) {
    if (at >= src_.size())
        fail("truncated");
    const std::uint8_t descriptor = src_[at++];
    const bool singleSegment = (descriptor >> 5 & 1) != 0;
    const bool checksum = (descriptor >> 2 & 1) != 0;
    if (!singleSegment)
        ++at; // the window descriptor: no window is enforced
    static constexpr std::array<std::size_t, 4> dictionarySizes{0, 1, 2, 4};
    const std::size_t dictionaryBytes = dictionarySizes[descriptor & 3];
    if (!fits(at, dictionaryBytes))
        fail("truncated");
    if (leN(src_, at, dictionaryBytes) != 0)
        throw Zstd::DecodeError::dictionaryNotSupported();
    at += dictionaryBytes;
    static constexpr std::array<std::size_t, 4> contentSizes{0, 2, 4, 8};
    const unsigned contentFlag = descriptor >> 6;
    const std::size_t contentBytes = contentFlag == 0 && singleSegment ? 1 : contentSizes[contentFlag];
    if (!fits(at, contentBytes))
        fail("truncated");
    if (contentBytes > 0) {
        std::uint64_t contentSize = leN(src_, at, contentBytes);
        if (contentBytes == 2)
            contentSize += 256;
        // A hint only: twenty bytes of header must not commit gigabytes.
        if (contentSize >= 1 && contentSize <= 0xFFFFFFFFull)
            out.reserve(DecodeLimits::reservation(contentSize, src_.size()));
    }
    at += contentBytes;

    const std::size_t frameStart = out.count();
    for (;;) {
        if (!fits(at, 3))
            fail("block header");
        const std::uint32_t header = static_cast<std::uint32_t>(leN(src_, at, 3));
        at += 3;
        const bool last = (header & 1) != 0;
        const unsigned type = header >> 1 & 3;
        const std::size_t size = header >> 3;
        switch (type) {
        case 0:
            if (!fits(at, size))
                fail("raw block");
            out.append(src_.data() + at, size);
            at += size;
            break;
        case 1:
            if (at >= src_.size())
                fail("truncated");
            out.appendRepeated(src_[at], size);
            at += 1;
            break;
        case 2:
            if (!fits(at, size))
                fail("compressed block");
            decodeBlock(at, at + size, frameStart, out);
            at += size;
            break;
        default:
            fail("reserved block type");
        }
        if (last)
            break;
    }
    return checksum ? at + 4 : at; // the checksum is skipped unread, and need not be there
}

std::size_t FrameDecoder::decodeLiterals(std::size_t at, std::size_t end) {
    literalCount_ = 0;
    if (at >= end)
        fail("truncated");
    const std::uint8_t b0 = src_[at];
    const unsigned type = b0 & 3;
    const unsigned format = b0 >> 2 & 3;
    if (type <= 1) { // raw or RLE
        std::size_t headerBytes = 1;
        std::size_t size = b0 >> 3;
        if (format == 1 || format == 3) {
            headerBytes = format == 1 ? 2 : 3;
            if (src_.size() - at < headerBytes)
                fail("truncated");
            size = b0 >> 4 | static_cast<std::size_t>(src_[at + 1]) << 4;
            if (format == 3)
                size |= static_cast<std::size_t>(src_[at + 2]) << 12;
        }
        at += headerBytes;
        if (type == 0) {
            if (at > end || end - at < size)
                fail("raw literals");
            std::uint8_t* space = literalSpace(size); // even when empty: sequences read 16 bytes of it
            if (size > 0)
                std::memcpy(space, src_.data() + at, size);
            literalCount_ = size;
            return at + size;
        }
        if (at >= end)
            fail("truncated");
        std::memset(literalSpace(size), src_[at], size);
        literalCount_ = size;
        return at + 1;
    }

    // Compressed (2) or treeless (3).
    static constexpr std::array<std::size_t, 4> headerSizes{3, 3, 4, 5};
    const std::size_t headerBytes = headerSizes[format];
    if (src_.size() - at < headerBytes)
        fail("truncated");
    const std::uint64_t h = leN(src_, at, headerBytes);
    std::size_t regenerated = 0, compressed = 0;
    switch (format) {
    case 0:
    case 1:
        regenerated = h >> 4 & 0x3FF;
        compressed = h >> 14 & 0x3FF;
        break;
    case 2:
        regenerated = h >> 4 & 0x3FFF;
        compressed = h >> 18 & 0x3FFF;
        break;
    default:
        regenerated = h >> 4 & 0x3FFFF;
        compressed = h >> 22 & 0x3FFFF;
        break;
    }
    at += headerBytes;
    if (at > end || end - at < compressed)
        fail("literals size");
    const std::size_t dataEnd = at + compressed;
    std::size_t streams = at;
    if (type == 2) {
        auto [table, used] = HuffmanTable::read(src_, at, dataEnd);
        huffman_ = std::move(table);
        streams += used;
    } else if (!huffman_) {
        fail("treeless literals");
    }
    literalSpace(regenerated);
    literalCount_ = regenerated;
    if (format == 0) {
        huffman_->decode(src_, streams, dataEnd, regenerated, literals_.data());
        return dataEnd;
    }
    if (dataEnd - streams < 6)
        fail("jump table");
    const std::size_t size1 = leN(src_, streams, 2);
    const std::size_t size2 = leN(src_, streams + 2, 2);
    const std::size_t size3 = leN(src_, streams + 4, 2);
    const std::size_t first = streams + 6;
    if (size1 + size2 + size3 > dataEnd - first)
        fail("jump table");
    const std::size_t quarter = (regenerated + 3) / 4;
    if (3 * quarter > regenerated)
        fail("literal stream size");
    std::uint8_t* out = literals_.data();
    huffman_->decode4(src_,
                      {first, first + size1, first + size1 + size2, first + size1 + size2 + size3, dataEnd},
                      {quarter, quarter, quarter, regenerated - 3 * quarter},
                      {out, out + quarter, out + 2 * quarter, out + 3 * quarter});
    return dataEnd;
}

std::size_t FrameDecoder::readTable(unsigned mode, std::size_t at, std::size_t end, TableSlot& slot,
                                    const FSETable& predefined, unsigned maxLog, unsigned maxSymbol) {
    switch (mode) {
    case 0:
        slot.current = &predefined;
        return at;
    case 1:
        if (at >= end)
            fail("truncated");
        slot.owned = FSETable::rle(src_[at]);
        slot.current = &*slot.owned;
        return at + 1;
    case 2: {
        auto [table, used] = FSETable::read(src_, at, end, maxLog, maxSymbol);
        slot.owned = std::move(table);
        slot.current = &*slot.owned;
        return at + used;
    }
    default:
        if (!slot.current)
            fail("repeat table");
        return at;
    }
}

void FrameDecoder::decodeBlock(std::size_t begin, std::size_t end, std::size_t frameStart, ByteBuffer& out) {
    std::size_t at = decodeLiterals(begin, end);
    if (at >= end || src_[at] == 0) {
        out.append(literals_.data(), literalCount_);
        return;
    }
    const std::uint8_t b0 = src_[at];
    std::size_t count = 0;
    if (b0 < 128) {
        count = b0;
        at += 1;
    } else if (b0 < 255) {
        if (end - at < 2)
            fail("truncated");
        count = (static_cast<std::size_t>(b0) - 128) * 256 + src_[at + 1];
        at += 2;
    } else {
        if (end - at < 3)
            fail("truncated");
        count = src_[at + 1] + static_cast<std::size_t>(src_[at + 2]) * 256 + 0x7F00;
        at += 3;
    }
    if (at >= end)
        fail("truncated");
    const std::uint8_t modes = src_[at++];
    at = readTable(modes >> 6 & 3, at, end, ll_, literalLengthDefault(), 9, 35);
    at = readTable(modes >> 4 & 3, at, end, of_, offsetDefault(), 8, 31);
    at = readTable(modes >> 2 & 3, at, end, ml_, matchLengthDefault(), 9, 52);
    executeSequences(at, end, count, frameStart, out);
}

void FrameDecoder::executeSequences(std::size_t at, std::size_t end, std::size_t count,
                                    std::size_t frameStart, ByteBuffer& out) {
    BackwardBits bits(src_, at, end);
    if (count > 0) {
        fold(*ll_.current, llBase, llBits, llFolded_);
        fold(*of_.current, offsetCodes.base, offsetCodes.bits, ofFolded_);
        fold(*ml_.current, ml.base, ml.bits, mlFolded_);
    }
    const SequenceState* llStates = llFolded_.data();
    const SequenceState* ofStates = ofFolded_.data();
    const SequenceState* mlStates = mlFolded_.data();
    std::uint32_t llState = static_cast<std::uint32_t>(bits.read(ll_.current->accuracyLog));
    std::uint32_t ofState = static_cast<std::uint32_t>(bits.read(of_.current->accuracyLog));
    std::uint32_t mlState = static_cast<std::uint32_t>(bits.read(ml_.current->accuracyLog));
    const std::uint8_t* lit = literals_.data();
    std::size_t litLeft = literalCount_;
    std::uint64_t rep0 = reps_[0], rep1 = reps_[1], rep2 = reps_[2];
    RegisterBits reg(bits);
    std::uint8_t* base = out.data();
    std::uint8_t* to = base + out.count();
    std::uint8_t* writable = out.writableEnd();

    for (std::size_t n = 0; n < count; ++n) {
        const SequenceState llS = llStates[llState];
        const SequenceState ofS = ofStates[ofState];
        const SequenceState mlS = mlStates[mlState];
        // A sequence reads at most 31 + 32 + 26 bits: the register is filled again before a read that
        // might pass what it surely holds (rare: long offsets and lengths).
        reg.refill();
        const std::uint64_t offsetValue = ofS.base + reg.read(ofS.extraBits);
        // The match and literal length bits (at most 16 each) in one read, the match length's first.
        const unsigned llExtra = llS.extraBits, lengthBits = mlS.extraBits + llExtra;
        unsigned sinceRefill = ofS.extraBits + lengthBits;
        if (sinceRefill > RegisterBits::sure) {
            reg.refill();
            sinceRefill = lengthBits;
        }
        const std::uint64_t lengths = reg.read(lengthBits);
        const std::size_t matchLength = mlS.base + (lengths >> llExtra);
        const std::size_t literalLength = llS.base + (lengths & ((std::uint64_t{1} << llExtra) - 1));

        std::uint64_t offset;
        if (offsetValue > 3) {
            offset = offsetValue - 3;
            rep2 = rep1;
            rep1 = rep0;
            rep0 = offset;
        } else {
            const std::uint64_t index = literalLength == 0 ? offsetValue : offsetValue - 1;
            switch (index) {
            case 0:
                offset = rep0;
                break;
            case 1:
                offset = rep1;
                rep1 = rep0;
                rep0 = offset;
                break;
            case 2:
                offset = rep2;
                rep2 = rep1;
                rep1 = rep0;
                rep0 = offset;
                break;
            default:
                offset = rep0 - 1; // 0 when the first repeat offset is 1: refused below
                rep2 = rep1;
                rep1 = rep0;
                rep0 = offset;
                break;
            }
        }

        if (literalLength > litLeft)
            fail("literal length");
        // The output is written through a local pointer (the buffer's own fields would be reloaded
        // after every byte store, which may alias them); the buffer grows only when it must.
        if (static_cast<std::size_t>(writable - to) < literalLength + matchLength) {
            out.setCount(static_cast<std::size_t>(to - base));
            out.reserve(literalLength + matchLength);
            base = out.data();
            to = base + out.count();
            writable = out.writableEnd();
        }
        if (offset == 0 || offset > static_cast<std::size_t>(to - base) + literalLength - frameStart)
            fail("match offset");
        to = ByteBuffer::writeSequence(to, lit, literalLength, static_cast<std::size_t>(offset), matchLength);
        lit += literalLength;
        litLeft -= literalLength;

        if (n + 1 < count) {
            // The three state updates (at most 9 + 9 + 8 bits) in one read, in stream order.
            const unsigned stateBits = llS.nbBits + mlS.nbBits + ofS.nbBits;
            if (sinceRefill + stateBits > RegisterBits::sure)
                reg.refill();
            const std::uint64_t next = reg.read(stateBits);
            const unsigned afterLl = stateBits - llS.nbBits;
            llState = llS.baseline + static_cast<std::uint32_t>(next >> afterLl);
            mlState = mlS.baseline + static_cast<std::uint32_t>((next >> ofS.nbBits) &
                                                                ((std::uint64_t{1} << mlS.nbBits) - 1));
            ofState =
                ofS.baseline + static_cast<std::uint32_t>(next & ((std::uint64_t{1} << ofS.nbBits) - 1));
        }
    }
    out.setCount(static_cast<std::size_t>(to - base));
    reps_ = {rep0, rep1, rep2};
    if (reg.bitsLeft() != 0)
        fail("sequence stream length");
    out.append(lit, litLeft);
}

} // namespace
} // namespace zstd

namespace Zstd {

bool isZstd(std::span<const std::uint8_t> data) noexcept {
    return data.size() >= 4 && zstd::le32(data, 0) == magic;
}

namespace {

void decodeFrames(std::span<const std::uint8_t> data, zstd::ByteBuffer& out) {
    std::size_t at = 0;
    for (;;) {
        const std::uint32_t word = zstd::le32(data, at);
        std::size_t next;
        if ((word & 0xFFFFFFF0u) == 0x184D2A50u) {
            if (data.size() - at < 8)
                zstd::fail("skippable frame");
            next = at + 8 + std::size_t{zstd::le32(data, at + 4)};
        } else if (word == magic) {
            zstd::FrameDecoder frame(data);
            next = frame.decode(at + 4, out);
        } else {
            if (out.count() > 0)
                break;
            throw DecodeError::badMagic();
        }
        if (next > data.size() || data.size() - next < 4)
            break;
        at = next;
    }
}

} // namespace

std::vector<std::uint8_t> decompress(std::span<const std::uint8_t> data, std::uint64_t outputLimit) {
    if (data.size() < 4)
        return {};
    zstd::ByteBuffer out(outputLimit);
    decodeFrames(data, out);
    return out.take();
}

void decompressInto(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out,
                    std::uint64_t outputLimit) {
    zstd::ByteBuffer buffer(outputLimit, std::move(out));
    out.clear(); // a moved-from vector is only valid; this makes it empty until the decoding succeeds
    if (data.size() >= 4)
        decodeFrames(data, buffer);
    out = buffer.finish();
}

} // namespace Zstd
} // namespace pelto
