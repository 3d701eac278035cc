// The entropy side of the Zstandard decoder: output buffer, bit readers, FSE and Huffman tables.

#include "figimport/Zstd_p.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace pelto::zstd {

namespace {

constexpr std::size_t initialCapacity = 65536;

unsigned highBit(std::uint32_t v) noexcept {
    return 31u - static_cast<unsigned>(std::countl_zero(v));
}

} // namespace

// MARK: - ByteBuffer

ByteBuffer::ByteBuffer(std::uint64_t limit, std::vector<std::uint8_t> storage)
    : bytes_(std::move(storage)), limit_(limit) {
    // Writes that stay inside the storage never reach `grow`, which enforces the limit: scratch past
    // the limit's reach is cut off (a shrink, nothing is cleared).
    const std::uint64_t ceiling = limit_ + std::min<std::uint64_t>(slack, UINT64_MAX - limit_);
    if (bytes_.size() > ceiling)
        bytes_.resize(static_cast<std::size_t>(ceiling));
}

void ByteBuffer::grow(std::size_t more) {
    if (more > limit_ || count_ > limit_ - more)
        throw DecodeLimits::OutputTooLarge();
    // Doubling keeps growth amortised, but never past what the limit lets the output reach; a larger
    // announced need is met exactly.
    const std::uint64_t ceiling = limit_ + std::min<std::uint64_t>(slack, UINT64_MAX - limit_);
    const std::size_t needed = count_ + more + slack;
    if (needed <= bytes_.capacity()) {
        // A reused vector's spare capacity is taken in steps, so that little more than what is about
        // to be written gets cleared.
        const std::uint64_t step = std::max(needed, bytes_.size() + initialCapacity);
        const std::uint64_t within = std::min<std::uint64_t>({step, bytes_.capacity(), ceiling});
        bytes_.resize(std::max(needed, static_cast<std::size_t>(within)));
        return;
    }
    const std::uint64_t doubled = std::min<std::uint64_t>(
        std::max<std::uint64_t>(initialCapacity, 2 * std::uint64_t{bytes_.size()}), ceiling);
    bytes_.resize(std::max(static_cast<std::size_t>(doubled), needed));
}

void ByteBuffer::copyShortDistance(std::uint8_t* to, std::size_t distance, std::size_t length) {
    const std::uint8_t* from = to - distance;
    if (distance >= 8) {
        for (std::size_t i = 0; i < length; i += 8)
            std::memcpy(to + i, from + i, 8);
        return;
    }
    if (distance == 1) {
        std::memset(to, *from, length);
        return;
    }
    // Overlapping: the bytes between `from` and `to` repeat with period `distance`, so each copy may
    // take everything written so far since `from`; the span doubles every step.
    while (length > 0) {
        const std::size_t n = std::min(length, static_cast<std::size_t>(to - from));
        std::memcpy(to, from, n);
        to += n;
        length -= n;
    }
}

std::vector<std::uint8_t> ByteBuffer::take() {
    bytes_.resize(count_);
    // An output that grew by doubling may hold far more than it needs.
    if (bytes_.capacity() - count_ > count_ / 8 + 4096)
        bytes_.shrink_to_fit();
    count_ = 0;
    return std::move(bytes_);
}

std::vector<std::uint8_t> ByteBuffer::finish() {
    bytes_.resize(count_); // shrinks only: nothing is cleared, and the capacity stays for the next use
    count_ = 0;
    return std::move(bytes_);
}

// MARK: - Bit readers

BackwardBits::BackwardBits(std::span<const std::uint8_t> src, std::size_t begin, std::size_t end) {
    if (begin >= end || end > src.size())
        fail("empty bit stream");
    const std::uint8_t last = src[end - 1];
    if (last == 0)
        fail("bit stream padding");
    data_ = src.data() + begin;
    size_ = end - begin;
    bitsLeft_ = static_cast<std::int64_t>((size_ - 1) * 8 + highBit(last));
}

std::uint64_t BackwardBits::slowPeek(std::int64_t from, unsigned n) const noexcept {
    const std::int64_t top = from + static_cast<std::int64_t>(n);
    if (top <= 0)
        return 0;
    const std::int64_t low = std::max<std::int64_t>(from, 0);
    const std::size_t first = static_cast<std::size_t>(low >> 3);
    std::uint64_t word = 0;
    for (std::size_t i = first; i < size_ && i < first + 8; ++i)
        word |= static_cast<std::uint64_t>(data_[i]) << (8 * (i - first));
    const std::uint64_t value = (word >> (low & 7)) & mask(static_cast<unsigned>(top - low));
    return value << (low - from);
}

std::uint32_t ForwardBits::peek(unsigned n) const {
    if (bitsRead_ + n > bitsAvailable())
        fail("table description");
    std::uint64_t word = 0;
    const std::size_t first = begin_ + bitsRead_ / 8;
    for (std::size_t i = 0; i < 5 && first + i < end_; ++i)
        word |= static_cast<std::uint64_t>(src_[first + i]) << (8 * i);
    return static_cast<std::uint32_t>((word >> (bitsRead_ % 8)) & ((1ull << n) - 1));
}

std::uint32_t ForwardBits::read(unsigned n) {
    const std::uint32_t v = peek(n);
    bitsRead_ += n;
    return v;
}

// MARK: - FSE tables

FSETable::FSETable(std::span<const std::int16_t> counts, unsigned log) : accuracyLog(log) {
    const std::size_t size = std::size_t{1} << log;
    states.assign(size, State{0, 0, 0});
    std::vector<std::uint32_t> next(counts.size(), 0);
    std::int64_t highThreshold = static_cast<std::int64_t>(size) - 1;
    for (std::size_t s = 0; s < counts.size(); ++s) {
        if (counts[s] == -1) {
            if (highThreshold < 0)
                fail("FSE counts");
            states[static_cast<std::size_t>(highThreshold--)].symbol = static_cast<std::uint8_t>(s);
            next[s] = 1;
        } else if (counts[s] > 0) {
            next[s] = static_cast<std::uint32_t>(counts[s]);
        }
    }
    const std::size_t step = (size >> 1) + (size >> 3) + 3;
    const std::size_t mask = size - 1;
    std::size_t position = 0;
    for (std::size_t s = 0; s < counts.size(); ++s) {
        for (std::int32_t i = 0; i < counts[s]; ++i) {
            states[position].symbol = static_cast<std::uint8_t>(s);
            do {
                position = (position + step) & mask;
            } while (static_cast<std::int64_t>(position) > highThreshold);
        }
    }
    if (position != 0)
        fail("FSE spread");
    for (auto& state : states) {
        const std::uint32_t n = next[state.symbol]++;
        if (n == 0)
            fail("FSE state");
        state.nbBits = static_cast<std::uint8_t>(log - highBit(n));
        state.baseline = static_cast<std::uint16_t>((n << state.nbBits) - size);
    }
}

FSETable FSETable::rle(std::uint8_t symbol) {
    FSETable t;
    t.accuracyLog = 0;
    t.states = {State{0, symbol, 0}};
    return t;
}

std::pair<FSETable, std::size_t> FSETable::read(std::span<const std::uint8_t> src, std::size_t at,
                                                std::size_t end, unsigned maxLog, unsigned maxSymbol) {
    if (at > end || end > src.size())
        fail("table description");
    ForwardBits bits(src, at, end);
    const unsigned log = bits.read(4) + 5;
    if (log > maxLog)
        fail("FSE accuracy");
    std::vector<std::int16_t> counts(maxSymbol + 1, 0);
    std::int32_t remaining = (1 << log) + 1;
    std::int32_t threshold = 1 << log;
    unsigned nbBits = log + 1;
    unsigned symbol = 0;
    while (remaining > 1) {
        if (symbol > maxSymbol)
            fail("FSE description");
        const std::int32_t max = (2 * threshold - 1) - remaining;
        std::int32_t count;
        const auto low = static_cast<std::int32_t>(bits.peek(nbBits - 1));
        if (low < max) {
            count = low;
            bits.consume(nbBits - 1);
        } else {
            count = static_cast<std::int32_t>(bits.read(nbBits));
            if (count >= threshold)
                count -= max;
        }
        --count; // -1 stands for "less than one"
        remaining -= count < 0 ? 1 : count;
        if (remaining < 1)
            fail("FSE description");
        counts[symbol++] = static_cast<std::int16_t>(count);
        if (count == 0) {
            for (;;) {
                const std::uint32_t repeat = bits.read(2);
                symbol += repeat;
                if (symbol > maxSymbol + 1)
                    fail("FSE zero run");
                if (repeat != 3)
                    break;
            }
        }
        while (remaining < threshold) {
            --nbBits;
            threshold >>= 1;
        }
    }
    if (bits.bytesUsed() > end - at)
        fail("FSE description");
    counts.resize(symbol);
    return {FSETable(counts, log), bits.bytesUsed()};
}

namespace {

constexpr std::array<std::int16_t, 36> llCounts{4, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1,  1,  2,  2,
                                                2, 2, 2, 2, 2, 2, 2, 3, 2, 1, 1, 1, 1, 1, -1, -1, -1, -1};
constexpr std::array<std::int16_t, 29> ofCounts{1, 1, 1, 1, 1, 1, 2, 2, 2, 1,  1,  1,  1,  1, 1,
                                                1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1};
constexpr std::array<std::int16_t, 53> mlCounts{1, 4, 3, 2, 2, 2, 2, 2, 2, 1, 1,  1,  1,  1,  1,  1,  1, 1,
                                                1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1,  1,  1,  1,  1,  1, 1,
                                                1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1};

} // namespace

const FSETable& literalLengthDefault() {
    static const FSETable table(llCounts, 6);
    return table;
}

const FSETable& offsetDefault() {
    static const FSETable table(ofCounts, 5);
    return table;
}

const FSETable& matchLengthDefault() {
    static const FSETable table(mlCounts, 6);
    return table;
}

// MARK: - Huffman tables

HuffmanTable HuffmanTable::build(std::span<const std::uint8_t> weights) {
    std::uint32_t sum = 0;
    for (std::uint8_t w : weights) {
        if (w > 12)
            fail("Huffman weight");
        if (w > 0)
            sum += 1u << (w - 1);
    }
    if (sum == 0)
        fail("Huffman weights");
    const unsigned maxBits = highBit(sum) + 1;
    const std::uint32_t gap = (1u << maxBits) - sum;
    if (!std::has_single_bit(gap))
        fail("Huffman tree");
    if (maxBits > indexBits)
        fail("Huffman depth");
    std::array<std::uint8_t, 256> all{};
    std::copy(weights.begin(), weights.end(), all.begin());
    const std::size_t symbols = weights.size() + 1;
    all[weights.size()] = static_cast<std::uint8_t>(highBit(gap) + 1);

    HuffmanTable t;
    t.maxBits = maxBits;
    // Every table has `indexBits` index bits whatever its longest code, each code's range widened to
    // match, so that the decoders find the next symbol under a constant shift.
    const std::size_t size = std::size_t{1} << maxBits;
    const unsigned widen = indexBits - maxBits;
    t.entries.resize(std::size_t{1} << indexBits);
    std::size_t position = 0;
    for (unsigned w = 1; w <= 12; ++w) {
        for (std::size_t s = 0; s < symbols; ++s) {
            if (all[s] != w)
                continue;
            const std::size_t n = std::size_t{1} << (w - 1);
            if (position + n > size)
                fail("Huffman fill");
            std::fill_n(t.entries.begin() + static_cast<std::ptrdiff_t>(position << widen), n << widen,
                        Entry{static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(maxBits + 1 - w)});
            position += n;
        }
    }
    if (position != size)
        fail("Huffman fill");
    // Short codes (the common case for skewed literals) leave room in the index for the next code:
    // one lookup then gives two symbols. The second code is whole only if its length fits in the
    // bits the first leaves; the rest of the index was widened with don't-care bits, so the entry
    // found under them is the right one exactly then.
    t.pairs.resize(t.entries.size());
    const std::size_t mask = t.entries.size() - 1;
    for (std::size_t i = 0; i < t.entries.size(); ++i) {
        const Entry first = t.entries[i];
        const Entry second = t.entries[(i << first.length) & mask];
        if (first.length + second.length <= indexBits)
            t.pairs[i] = Pair{
                {first.symbol, second.symbol}, static_cast<std::uint8_t>(first.length + second.length), 2};
        else
            t.pairs[i] = Pair{{first.symbol, 0}, first.length, 1};
    }
    return t;
}

std::pair<HuffmanTable, std::size_t> HuffmanTable::read(std::span<const std::uint8_t> src, std::size_t at,
                                                        std::size_t end) {
    if (at >= end || end > src.size())
        fail("Huffman header");
    const std::uint8_t header = src[at];
    std::vector<std::uint8_t> weights;
    if (header >= 128) {
        const std::size_t count = header - 127u;
        const std::size_t bytes = (count + 1) / 2;
        if (bytes > end - at - 1)
            fail("Huffman weights");
        weights.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t b = src[at + 1 + i / 2];
            weights[i] = i % 2 == 0 ? b >> 4 : b & 0x0F;
        }
        return {build(weights), 1 + bytes};
    }
    const std::size_t size = header;
    if (size > end - at - 1)
        fail("Huffman weights");
    const std::size_t start = at + 1;
    const auto description = FSETable::read(src, start, start + size, 6, 255);
    const FSETable& table = description.first;
    const std::size_t used = description.second;
    BackwardBits bits(src, start + used, start + size);
    std::uint32_t state1 = static_cast<std::uint32_t>(bits.read(table.accuracyLog));
    std::uint32_t state2 = static_cast<std::uint32_t>(bits.read(table.accuracyLog));
    weights.reserve(255);
    // Two states take turns; once the stream is overdrawn the other state's symbol is the last.
    const auto step = [&](std::uint32_t& state) {
        const FSETable::State& s = table.states[state];
        weights.push_back(s.symbol);
        state = s.baseline + static_cast<std::uint32_t>(bits.read(s.nbBits));
    };
    for (;;) {
        if (weights.size() >= 255)
            break;
        step(state1);
        if (bits.bitsLeft() < 0) {
            if (weights.size() < 255)
                weights.push_back(table.states[state2].symbol);
            break;
        }
        if (weights.size() >= 255)
            break;
        step(state2);
        if (bits.bitsLeft() < 0) {
            if (weights.size() < 255)
                weights.push_back(table.states[state1].symbol);
            break;
        }
    }
    return {build(weights), 1 + size};
}

namespace {

constexpr unsigned indexBits = HuffmanTable::indexBits;

constexpr unsigned symbolsPerLoad = 5;

// Decodes `perLoad` lookups of a stream from one 8-byte load, `position` being the stream's unread
// bits. The bits are held left-aligned, so each lookup is a constant shift and each step only a
// shift by the codes' length: the chain from one lookup to the next is as short as it gets. A
// lookup gives one or two symbols, so `out` must have room for twice `perLoad` (each lookup writes
// two bytes, the second a scratch byte when only one symbol came). The stream must have at least 64
// bits left, so the load stays inside it, and `perLoad` lookups of at most 11 bits fit in the 57
// bits the load is sure to hold. Returns the new end of the output.
template <unsigned perLoad>
inline std::uint8_t* decodePairsFromOneLoad(const HuffmanTable::Pair* table, std::int64_t& position,
                                            const std::uint8_t* bytes, std::uint8_t* out) noexcept {
    static_assert(perLoad * indexBits <= 57);
    std::uint64_t bits = BackwardBits::loadLeftAligned(bytes, position);
    unsigned used = 0;
    for (unsigned s = 0; s < perLoad; ++s) {
        const HuffmanTable::Pair p = table[bits >> (64 - indexBits)];
        std::memcpy(out, p.symbols.data(), 2);
        out += p.count;
        bits <<= p.length;
        used += p.length;
    }
    position -= used;
    return out;
}

// Most symbols one lookup can write.
constexpr std::size_t pairsPerLoad = 2 * symbolsPerLoad;

} // namespace

void HuffmanTable::decode(std::span<const std::uint8_t> src, std::size_t begin, std::size_t end,
                          std::size_t count, std::uint8_t* out) const {
    BackwardBits bits(src, begin, end);
    const Pair* pairTable = pairs.data();
    std::uint8_t* o = out;
    std::uint8_t* const oEnd = out + count;
    std::int64_t position = bits.bitsLeft();
    while (static_cast<std::size_t>(oEnd - o) >= pairsPerLoad && position >= 64)
        o = decodePairsFromOneLoad<symbolsPerLoad>(pairTable, position, bits.data(), o);
    bits.setBitsLeft(position);
    const Entry* table = entries.data();
    for (; o < oEnd; ++o) {
        const Entry e = table[bits.peek(indexBits)];
        *o = e.symbol;
        bits.consume(e.length);
    }
    if (bits.bitsLeft() != 0)
        fail("Huffman stream length");
}

namespace {

// The interleaved part of `decode4`: a load's worth of lookups from each stream a round, while every
// stream has room for what they may give and 64 bits left; the four chains of table lookups run side
// by side, each stream's position kept in a register. Advances `outs` past what was decoded.
void decodeInterleaved(const HuffmanTable::Pair* table, const std::array<const std::uint8_t*, 4>& data,
                       std::array<std::int64_t, 4>& position, std::array<std::uint8_t*, 4>& outs,
                       const std::array<std::uint8_t*, 4>& ends) {
    std::int64_t p0 = position[0], p1 = position[1], p2 = position[2], p3 = position[3];
    const std::uint8_t *d0 = data[0], *d1 = data[1], *d2 = data[2], *d3 = data[3];
    std::uint8_t *o0 = outs[0], *o1 = outs[1], *o2 = outs[2], *o3 = outs[3];
    const auto room = [](const std::uint8_t* o, const std::uint8_t* end) {
        return static_cast<std::size_t>(end - o) >= pairsPerLoad;
    };
    while (std::min({p0, p1, p2, p3}) >= 64 && room(o0, ends[0]) && room(o1, ends[1]) && room(o2, ends[2]) &&
           room(o3, ends[3])) {
        o0 = decodePairsFromOneLoad<symbolsPerLoad>(table, p0, d0, o0);
        o1 = decodePairsFromOneLoad<symbolsPerLoad>(table, p1, d1, o1);
        o2 = decodePairsFromOneLoad<symbolsPerLoad>(table, p2, d2, o2);
        o3 = decodePairsFromOneLoad<symbolsPerLoad>(table, p3, d3, o3);
    }
    position = {p0, p1, p2, p3};
    outs = {o0, o1, o2, o3};
}

} // namespace

void HuffmanTable::decode4(std::span<const std::uint8_t> src, const std::array<std::size_t, 5>& bounds,
                           const std::array<std::size_t, 4>& counts,
                           const std::array<std::uint8_t*, 4>& outs) const {
    std::array<const std::uint8_t*, 4> data{};
    std::array<std::int64_t, 4> position{};
    std::array<std::uint8_t*, 4> at = outs;
    std::array<std::uint8_t*, 4> ends{};
    for (std::size_t k = 0; k < 4; ++k) {
        const BackwardBits bits(src, bounds[k], bounds[k + 1]);
        data[k] = bits.data();
        position[k] = bits.bitsLeft();
        ends[k] = outs[k] + counts[k];
    }
    decodeInterleaved(pairs.data(), data, position, at, ends);
    // Each stream's rest one symbol at a time.
    const Entry* table = entries.data();
    for (std::size_t k = 0; k < 4; ++k) {
        BackwardBits bits(src, bounds[k], bounds[k + 1]);
        bits.setBitsLeft(position[k]);
        for (std::uint8_t* o = at[k]; o < ends[k]; ++o) {
            const Entry e = table[bits.peek(indexBits)];
            *o = e.symbol;
            bits.consume(e.length);
        }
        if (bits.bitsLeft() != 0)
            fail("Huffman stream length");
    }
}

} // namespace pelto::zstd
