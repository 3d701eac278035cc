#pragma once

// How deep data from outside the process may nest. Parsing, copying, printing, comparing and decoding
// a tree recurse once per level, and a few hundred kilobytes of brackets (within any size limit of a
// record, a file or a request) nest deep enough to run any of them off a thread's stack. So every
// reader of such data checks the bytes here, without recursion and before any tree exists:
//
//     if (!jsonNestsWithin(text))
//         return std::nullopt; // refused before the parser builds anything
//     const Json tree = Json::parse(text);

#include <cstddef>
#include <optional>
#include <string_view>

namespace pelto {

/// The deepest nesting accepted from outside: files, the store, peers, the clipboard, web answers.
/// No format of ours nests past a few dozen levels, and a few hundred recursive calls fit every stack
/// the program runs on, the pool's included.
inline constexpr int maxNesting = 512;

/// Where the arrays and objects of JSON text first nest deeper than `maxDepth`: the offset of the
/// bracket that opens the first level past it; nothing when they never do. Counts the brackets outside
/// strings in one pass; it does not check that the text is JSON (the parser does), and reads as deep as
/// any parser of the same text could go, so text it passes cannot nest deeper in a tree.
[[nodiscard]] std::optional<std::size_t> jsonTooDeepAt(std::string_view text,
                                                       int maxDepth = maxNesting) noexcept;

/// Whether the arrays and objects of JSON text nest no deeper than `maxDepth`.
[[nodiscard]] inline bool jsonNestsWithin(std::string_view text, int maxDepth = maxNesting) noexcept {
    return !jsonTooDeepAt(text, maxDepth);
}

/// Whether `bytes` hold exactly one complete CBOR item whose arrays, maps and tags nest no deeper than
/// `maxDepth`. Also false on a truncated or malformed item, or bytes after it: no parser reads those
/// whole, and a caller that refuses them never lets a parser meet a fault part-way down.
[[nodiscard]] bool cborNestsWithin(std::string_view bytes, int maxDepth = maxNesting) noexcept;

} // namespace pelto
