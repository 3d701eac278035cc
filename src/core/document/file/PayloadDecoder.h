#pragma once

// Reading "document.json" into a `Payload`, by the first of three roads that works:
//
//  - the fast road, for large files only: a byte scan finds the elements of the "nodes" array, the
//    rest of the file is decoded on its own, and the layers are read in chunks on several threads,
//    straight from the text by the coders' pull reading; a chunk the pull reader declines is parsed
//    into a tree and decoded from that;
//  - the plain road: the whole file, every key but "comments" required;
//  - the tolerant road: the untyped tree is migrated and decoded with missing or null keys taken
//    from schema defaults.
//
// Whatever road reads a file, the payload is the same: the fast road refuses any input the plain
// road would read differently.

#include "core/document/file/Payload.h"
#include "core/document/tree/ChangeLog.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelto::DocumentFile {

/// Byte offsets into the payload text, `begin` inclusive and `end` exclusive.
struct ByteRange {
    std::size_t begin = 0;
    std::size_t end = 0;

    [[nodiscard]] std::size_t size() const { return end - begin; }
    bool operator==(const ByteRange&) const = default;
};

/// Where the layers sit in a payload text.
struct NodeElementRanges {
    /// From the "[" of the top-level "nodes" array to just past its "]".
    ByteRange array;
    /// Each element from its "{" (or "[") to just past the matching "}" (or "]"), in order.
    std::vector<ByteRange> elements;

    bool operator==(const NodeElementRanges&) const = default;
};

/// Payloads above this many bytes, with more than `fastRoadMinimumLayers` layers, take the fast road.
inline constexpr std::size_t fastRoadMinimumBytes = 500'000;
inline constexpr std::size_t fastRoadMinimumLayers = 1'000;

/// Finds the top-level "nodes" array by a byte scan that builds no tree: strings (with backslash
/// escapes) are stepped over, and only a key "nodes" directly inside the top-level object counts.
/// Nothing when there is no such array, when it ends early, or when it holds anything but objects
/// and arrays separated by single commas. Borrowed input, only read during the call.
[[nodiscard]] std::optional<NodeElementRanges> nodeElementRanges(std::string_view payload);

/// The number of chunks the fast road cuts the layers into on a machine with `processors` active
/// processors: twice that, at least 2 and at most 32.
[[nodiscard]] std::size_t fastRoadParts(std::size_t processors);

/// A decoding error that made the reader leave a road for the next one: which road refused the
/// payload, and where and why, as the `DecodingError` gave them.
struct DecodeFallback {
    enum class Road {
        fast,  ///< the fast road; the plain road read next
        plain, ///< the plain road; the tolerant road read next
    };
    Road from = Road::plain;
    /// Keys from the root to the failing value, joined by "/" (inside one layer for the fast road).
    std::string codingPath;
    /// The short description alone, without the path.
    std::string text;

    bool operator==(const DecodeFallback&) const = default;
};

/// The fast road alone: the payload, or nothing when the input is too small, has too few layers,
/// or any part of it fails to decode. Never throws for bad input. A decoding error that stopped it
/// is added to `fallbacks` when given.
[[nodiscard]] std::optional<Payload> parallelDecode(std::string_view payload,
                                                    std::vector<DecodeFallback>* fallbacks = nullptr);

/// A payload and the decoding errors met on the roads that refused it, in the order met.
struct DecodedPayload {
    Payload payload;
    std::vector<DecodeFallback> fallbacks;
};

/// A payload whose layers the fast road may leave in the chunks it read them in, each layer already
/// in the box a document keeps it in: the layers are `payload.nodes` followed by each chunk in order.
/// Joining them into one list, or boxing them afterwards, would write every layer once more into
/// fresh memory, which costs more than reading them.
struct ChunkedPayload {
    Payload payload;
    std::vector<std::vector<NodeBox::Ptr>> boxChunks;
    std::vector<DecodeFallback> fallbacks;
};

/// `decodePayloadNoting` with the layers of the fast road left in their chunks, boxed.
[[nodiscard]] ChunkedPayload decodePayloadInChunks(std::string_view payload);

/// Reads a payload by the fast, the plain or the tolerant road. Throws `FileError` (newerVersion,
/// missingDocument), `DecodingError` from the JSON parser or the tolerant decoder, or a migration
/// step's error.
[[nodiscard]] DecodedPayload decodePayloadNoting(std::string_view payload);

/// `decodePayloadNoting` without the notes.
[[nodiscard]] Payload decodePayload(std::string_view payload);

/// Diagnostics: the error text of the plain road, or nothing when it reads the payload.
[[nodiscard]] std::optional<std::string> fastPathError(std::string_view payload);

/// One row of the open-timing report.
struct TimingRow {
    std::string step;
    double ms = 0;

    bool operator==(const TimingRow&) const = default;
};

/// The open-timing report of a document container: reading the archive, the plain road alone, and
/// the full `decodePayload`, each with its wall-clock time. A single "not a document" row when the
/// bytes hold no readable archive with "document.json".
[[nodiscard]] std::vector<TimingRow> timeDecode(std::span<const std::uint8_t> container);

} // namespace pelto::DocumentFile
