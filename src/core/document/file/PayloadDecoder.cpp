#include "core/document/file/PayloadDecoder.h"

#include "base/ParallelFor.h"
#include "base/Slab.h"
#include "core/coding/Record.h"
#include "core/document/file/FileError.h"
#include "core/document/file/PayloadMigration.h"
#include "core/document/file/StoredZip.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <thread>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelto::DocumentFile {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool isWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t skipWhitespace(std::string_view s, std::size_t i) {
    while (i < s.size() && isWhitespace(s[i]))
        ++i;
    return i;
}

/// `at` is an opening quote; the index just past the closing quote, or npos when the text ends
/// first. A backslash makes the next byte part of the string, whatever it is.
std::size_t skipString(std::string_view s, std::size_t at) {
    for (std::size_t i = at + 1; i < s.size(); ++i) {
        if (s[i] == '\\')
            ++i;
        else if (s[i] == '"')
            return i + 1;
    }
    return npos;
}

/// The bytes of interest among 64 of the text, one bit per byte (bit i for byte i).
struct ByteMasks {
    std::uint64_t quote = 0;
    std::uint64_t backslash = 0;
    std::uint64_t open = 0;  ///< "{" or "["
    std::uint64_t close = 0; ///< "}" or "]"
};

#if defined(__SSE2__)
/// The bytes among the 16 of `bytes` equal to `c`, as bits.
std::uint64_t equalBits(__m128i bytes, char c) {
    return static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
}

ByteMasks masksOf(const char* p) {
    ByteMasks m;
    // Setting bit 5 turns "[" into "{" and "]" into "}", and no other byte into either.
    const __m128i lower = _mm_set1_epi8(0x20);
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const __m128i folded = _mm_or_si128(bytes, lower);
        const int shift = 16 * i;
        m.quote |= equalBits(bytes, '"') << shift;
        m.backslash |= equalBits(bytes, '\\') << shift;
        m.open |= equalBits(folded, '{') << shift;
        m.close |= equalBits(folded, '}') << shift;
    }
    return m;
}
#else
ByteMasks masksOf(const char* p) {
    ByteMasks m;
    for (int i = 0; i < 64; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        switch (p[i]) {
        case '"':
            m.quote |= bit;
            break;
        case '\\':
            m.backslash |= bit;
            break;
        case '{':
        case '[':
            m.open |= bit;
            break;
        case '}':
        case ']':
            m.close |= bit;
            break;
        default:
            break;
        }
    }
    return m;
}
#endif

/// The bytes that follow a backslash that is not itself escaped. `carried` says the first byte
/// follows one from the block before, and is set when the last byte is such a backslash.
std::uint64_t escapedBytes(std::uint64_t backslash, bool& carried) {
    std::uint64_t escaped = carried ? 1 : 0;
    backslash &= ~escaped; // an escaped backslash escapes nothing
    carried = false;
    while (backslash != 0) {
        const int at = std::countr_zero(backslash);
        if (at == 63) {
            carried = true;
            break;
        }
        escaped |= std::uint64_t{2} << at;
        backslash &= ~(std::uint64_t{3} << at);
    }
    return escaped;
}

/// Bit i set when an odd number of the bits 0...i are set: with the quotes as input, the bytes
/// from an opening quote up to (not including) its closing quote.
std::uint64_t prefixParity(std::uint64_t bits) {
    for (int shift = 1; shift < 64; shift *= 2)
        bits ^= bits << shift;
    return bits;
}

/// `at` is a "{" or "["; the index just past the bracket that closes it, or npos. Works on 64 bytes
/// at a time: the quotes that no backslash escapes mark the strings, and only the brackets outside
/// them count. A backslash escapes the byte after it wherever it stands, which differs from a
/// string-by-string walk only in text that is not JSON, and every element found is parsed anyway.
std::size_t skipContainer(std::string_view s, std::size_t at) {
    std::int64_t depth = 0;
    bool escapeCarried = false;
    std::uint64_t inString = 0; // all ones while a string runs on from the block before
    char tail[64];
    for (std::size_t base = at; base < s.size(); base += 64) {
        const char* block = s.data() + base;
        if (s.size() - base < 64) {
            // The text's end, padded with spaces, which are neither strings nor brackets.
            std::fill(std::begin(tail), std::end(tail), ' ');
            std::copy(block, s.data() + s.size(), tail);
            block = tail;
        }
        const ByteMasks m = masksOf(block);
        const std::uint64_t quotes = m.quote & ~escapedBytes(m.backslash, escapeCarried);
        const std::uint64_t strings = prefixParity(quotes) ^ inString;
        inString = (strings >> 63) != 0 ? ~std::uint64_t{0} : 0;
        for (std::uint64_t brackets = (m.open | m.close) & ~strings; brackets != 0;
             brackets &= brackets - 1) {
            const int i = std::countr_zero(brackets);
            if ((m.open >> i) & 1) {
                ++depth;
            } else if (--depth == 0) {
                return base + static_cast<std::size_t>(i) + 1;
            }
        }
    }
    return npos;
}

/// The elements of the array that opens at `open`. Stricter than JSON needs to be only where a
/// looser scan would let the fast road read what the plain road refuses: elements must be objects
/// or arrays, separated by exactly one comma, and only "]" closes the array.
std::optional<NodeElementRanges> scanArray(std::string_view s, std::size_t open) {
    NodeElementRanges out;
    std::size_t i = skipWhitespace(s, open + 1);
    if (i < s.size() && s[i] == ']')
        return NodeElementRanges{{open, i + 1}, {}};
    while (true) {
        i = skipWhitespace(s, i);
        if (i >= s.size())
            return std::nullopt;
        const char c = s[i];
        if (c != '{' && c != '[')
            return std::nullopt;
        const std::size_t end = skipContainer(s, i);
        if (end == npos)
            return std::nullopt;
        out.elements.push_back({i, end});
        i = skipWhitespace(s, end);
        if (i >= s.size())
            return std::nullopt;
        if (s[i] == ']') {
            out.array = {open, i + 1};
            return out;
        }
        if (s[i] != ',')
            return std::nullopt;
        ++i; // an element must follow: the loop refuses a trailing comma
    }
}

/// The plain JSON parser's tree, or the `DecodingError` it raises.
Json parse(std::string_view text) {
    return parseJson(text);
}

/// Parses the payload without its layers and reports whether the top-level object names "nodes"
/// exactly once. A second "nodes" (or one spelled with escapes) would replace the first in the
/// plain road, so the layers found by the scan would not be the ones the file means.
std::optional<Json> parseSkeleton(const std::string& skeleton) {
    // Too deep for a tree: the plain road refuses it with the place.
    if (!jsonNestsWithin(skeleton))
        return std::nullopt;
    int nodesKeys = 0;
    const Json::parser_callback_t countNodesKeys = [&nodesKeys](int depth, Json::parse_event_t event,
                                                                Json& parsed) {
        if (event == Json::parse_event_t::key && depth == 1 && parsed.is_string() &&
            parsed.get_ref<const std::string&>() == "nodes")
            ++nodesKeys;
        return true;
    };
    Json tree = Json::parse(skeleton, countNodesKeys, /*allow_exceptions=*/false);
    if (tree.is_discarded() || nodesKeys != 1)
        return std::nullopt;
    return tree;
}

DecodeFallback fallbackFrom(DecodeFallback::Road road, const DecodingError& error) {
    return {road, error.codingPath(), error.text()};
}

/// A layer as a chunk keeps it: the layer itself for a payload, or the box the document will keep it
/// in, made on the reading thread so that the large layer value is never moved again.
template <class Layer> Layer keptLayer(Node node) {
    if constexpr (std::is_same_v<Layer, Node>)
        return node;
    else
        return NodeBox::make(std::move(node));
}

template <class Layer> Layer readLayer(JsonPull& pull, Slab* slab) {
    if constexpr (std::is_same_v<Layer, Node>)
        return Coder<Node>::read(pull);
    else
        return NodeBox::buildIn(slab, [&] { return Coder<Node>::read(pull); });
}

/// One chunk's layers read straight from the text, without a tree: building and freeing the tree
/// was most of the cost of reading. Nothing where the pull reader is unsure of any layer. Boxes are
/// made in one slab per chunk: fresh heap pages, taken one by one, were most of what was left.
template <class Layer>
std::optional<std::vector<Layer>> readChunk(std::string_view payload, std::span<const ByteRange> elements) {
    std::vector<Layer> layers;
    layers.reserve(elements.size());
    Slab::Handle slab;
    if constexpr (!std::is_same_v<Layer, Node>)
        slab = Slab::make(elements.size() * NodeBox::slabBytes);
    try {
        for (const ByteRange& range : elements) {
            JsonPull pull(payload.substr(range.begin, range.size()));
            layers.push_back(readLayer<Layer>(pull, slab.get()));
            pull.expectEnd();
        }
    } catch (const PullDecline&) {
        return std::nullopt;
    } catch (const Error&) {
        return std::nullopt; // a value read through the tree failed; the tree reads the chunk again
    }
    return layers;
}

/// One chunk's layers, or nothing with the decoding error (when it was one) left in `error`. The
/// pull reader reads the chunk where it can; the tree reads it where the pull reader declines, and
/// its result or error stands.
template <class Layer>
std::optional<std::vector<Layer>> decodeChunk(std::string_view payload, std::span<const ByteRange> elements,
                                              std::optional<DecodeFallback>& error) {
    if (std::optional<std::vector<Layer>> direct = readChunk<Layer>(payload, elements))
        return direct;
    const ByteRange range{elements.front().begin, elements.back().end};
    std::string text;
    text.reserve(range.size() + 2);
    text.push_back('[');
    text.append(payload.substr(range.begin, range.size()));
    text.push_back(']');
    std::vector<Node> nodes;
    try {
        nodes = decodeJson<std::vector<Node>>(parse(text));
    } catch (const DecodingError& e) {
        error = fallbackFrom(DecodeFallback::Road::fast, e);
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::vector<Layer> layers;
    layers.reserve(nodes.size());
    for (Node& node : nodes)
        layers.push_back(keptLayer<Layer>(std::move(node)));
    return layers;
}

/// The plain road over an already parsed tree: the payload when the strict decoder reads it with a
/// version from 3 on; nothing when it fails (noted in `fallbacks`) or the version is 2 or less. A
/// newer version throws.
std::optional<Payload> plainDecode(const Json& tree, std::vector<DecodeFallback>& fallbacks) {
    std::optional<Payload> payload;
    try {
        payload = decodeJson<Payload>(tree);
    } catch (const DecodingError& e) {
        fallbacks.push_back(fallbackFrom(DecodeFallback::Road::plain, e));
        return std::nullopt;
    }
    if (payload->version > currentVersion)
        throw FileError::newerVersion(payload->version);
    if (payload->version < 3)
        return std::nullopt;
    return payload;
}

Payload tolerantDecode(Json tree) {
    if (!tree.is_object())
        throw FileError::missingDocument();
    migrate(tree.get_ref<Json::object_t&>());
    return decodeJson<Payload>(tree, DecodeMode::tolerant);
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/// At most `limit` characters of UTF-8 text, never cutting one in two.
std::string prefixCharacters(const std::string& text, std::size_t limit) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == limit)
            return text.substr(0, i);
    }
    return text;
}

} // namespace

std::optional<NodeElementRanges> nodeElementRanges(std::string_view s) {
    static constexpr std::string_view key = "\"nodes\"";
    std::int64_t depth = 0;
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '"') {
            if (depth == 1 && s.substr(i, key.size()) == key) {
                std::size_t j = skipWhitespace(s, i + key.size());
                if (j < s.size() && s[j] == ':') {
                    j = skipWhitespace(s, j + 1);
                    if (j < s.size() && s[j] == '[')
                        return scanArray(s, j);
                }
            }
            i = skipString(s, i);
            if (i == npos)
                return std::nullopt;
            continue;
        }
        if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']')
            --depth;
        ++i;
    }
    return std::nullopt;
}

std::size_t fastRoadParts(std::size_t processors) {
    return std::clamp<std::size_t>(2 * processors, 2, 32);
}

namespace {

/// Appends every chunk's layers to the payload's own.
void joinChunks(Payload& payload, std::vector<std::vector<Node>>& chunks) {
    std::size_t count = payload.nodes.size();
    for (const std::vector<Node>& chunk : chunks)
        count += chunk.size();
    payload.nodes.reserve(count);
    for (std::vector<Node>& chunk : chunks)
        std::move(chunk.begin(), chunk.end(), std::back_inserter(payload.nodes));
    chunks.clear();
}

/// The fast road's payload without its layers, and the layers in chunks.
template <class Layer> struct FastRoadResult {
    Payload payload;
    std::vector<std::vector<Layer>> chunks;
};

/// The fast road with the layers left in their chunks, each layer kept as `Layer` (see `keptLayer`).
template <class Layer>
std::optional<FastRoadResult<Layer>> parallelDecodeInChunks(std::string_view payload,
                                                            std::vector<DecodeFallback>* fallbacks) {
    if (payload.size() <= fastRoadMinimumBytes)
        return std::nullopt;
    const std::optional<NodeElementRanges> ranges = nodeElementRanges(payload);
    if (!ranges || ranges->elements.size() <= fastRoadMinimumLayers)
        return std::nullopt;

    std::string skeleton;
    skeleton.reserve(payload.size() - ranges->array.size() + 2);
    skeleton.append(payload.substr(0, ranges->array.begin));
    skeleton.append("[]");
    skeleton.append(payload.substr(ranges->array.end));
    const std::optional<Json> tree = parseSkeleton(skeleton);
    if (!tree)
        return std::nullopt;
    std::optional<FastRoadResult<Layer>> result;
    try {
        result.emplace();
        result->payload = decodeJson<Payload>(*tree);
    } catch (const DecodingError& e) {
        if (fallbacks)
            fallbacks->push_back(fallbackFrom(DecodeFallback::Road::fast, e));
        return std::nullopt;
    }
    if (result->payload.version < 3 || result->payload.version > currentVersion)
        return std::nullopt;

    const std::vector<ByteRange>& elements = ranges->elements;
    const std::size_t parts = fastRoadParts(usableProcessorCount());
    const std::size_t chunkSize = (elements.size() + parts - 1) / parts;
    const std::size_t chunkCount = (elements.size() + chunkSize - 1) / chunkSize;
    std::vector<std::optional<std::vector<Layer>>> chunks(chunkCount);
    std::vector<std::optional<DecodeFallback>> errors(chunkCount);
    // Each iteration writes only its own slots, so the slots need no lock.
    parallelFor(chunkCount, [&](std::size_t index) {
        const std::size_t first = index * chunkSize;
        const std::size_t count = std::min(elements.size(), first + chunkSize) - first;
        chunks[index] = decodeChunk<Layer>(payload, std::span(elements).subspan(first, count), errors[index]);
    });

    result->chunks.reserve(chunkCount);
    for (std::size_t index = 0; index < chunkCount; ++index) {
        std::optional<std::vector<Layer>>& chunk = chunks[index];
        if (!chunk) {
            if (fallbacks && errors[index])
                fallbacks->push_back(std::move(*errors[index]));
            return std::nullopt;
        }
        result->chunks.push_back(std::move(*chunk));
    }
    return result;
}

/// The plain road, then the tolerant one, once the fast road declined; their notes join `fallbacks`.
Payload slowerRoads(std::string_view payload, std::vector<DecodeFallback>& fallbacks) {
    // A syntax error ends the read here: the tolerant road would meet the same one.
    Json tree = parse(payload);
    if (std::optional<Payload> plain = plainDecode(tree, fallbacks))
        return std::move(*plain);
    return tolerantDecode(std::move(tree));
}

} // namespace

std::optional<Payload> parallelDecode(std::string_view payload, std::vector<DecodeFallback>* fallbacks) {
    std::optional<FastRoadResult<Node>> chunked = parallelDecodeInChunks<Node>(payload, fallbacks);
    if (!chunked)
        return std::nullopt;
    joinChunks(chunked->payload, chunked->chunks);
    return std::move(chunked->payload);
}

ChunkedPayload decodePayloadInChunks(std::string_view payload) {
    std::vector<DecodeFallback> fallbacks;
    if (auto fast = parallelDecodeInChunks<NodeBox::Ptr>(payload, &fallbacks))
        return {std::move(fast->payload), std::move(fast->chunks), std::move(fallbacks)};
    Payload read = slowerRoads(payload, fallbacks);
    return {std::move(read), {}, std::move(fallbacks)};
}

DecodedPayload decodePayloadNoting(std::string_view payload) {
    std::vector<DecodeFallback> fallbacks;
    if (std::optional<Payload> fast = parallelDecode(payload, &fallbacks))
        return {std::move(*fast), std::move(fallbacks)};
    Payload read = slowerRoads(payload, fallbacks);
    return {std::move(read), std::move(fallbacks)};
}

Payload decodePayload(std::string_view payload) {
    DecodedPayload decoded = decodePayloadNoting(payload);
    return std::move(decoded.payload);
}

std::optional<std::string> fastPathError(std::string_view payload) {
    try {
        (void)decodeJson<Payload>(parse(payload));
    } catch (const Error& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

std::vector<TimingRow> timeDecode(std::span<const std::uint8_t> container) {
    const std::vector<TimingRow> notADocument{{"not a document", 0}};
    auto start = std::chrono::steady_clock::now();
    std::map<std::string, StoredZip::EntryData> entries;
    try {
        entries = StoredZip::read(container);
    } catch (const StoredZip::Failure&) {
        return notADocument;
    }
    const auto document = entries.find("document.json");
    if (document == entries.end())
        return notADocument;
    const std::string_view payload(reinterpret_cast<const char*>(document->second.data()),
                                   document->second.size());
    std::vector<TimingRow> rows;
    rows.push_back({"unzip (document.json " + std::to_string(payload.size() / 1'000'000) + " MB, " +
                        std::to_string(entries.size()) + " entries)",
                    millisecondsSince(start)});

    start = std::chrono::steady_clock::now();
    const std::optional<std::string> error = fastPathError(payload);
    rows.push_back({error ? "fast JSONDecoder FAILED → slow tolerant path: " + prefixCharacters(*error, 300)
                          : "fast JSONDecoder ok",
                    millisecondsSince(start)});

    start = std::chrono::steady_clock::now();
    try {
        (void)decodePayload(payload);
    } catch (const std::exception&) {
        // The report times the attempt; its outcome is the plain decoder's row above.
    }
    rows.push_back({"decodePayload", millisecondsSince(start)});
    return rows;
}

} // namespace pelto::DocumentFile
