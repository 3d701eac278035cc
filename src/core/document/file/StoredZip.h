#pragma once

// The document container: a ZIP archive whose entries are all stored uncompressed. Nothing else of
// ZIP is supported (no compression, encryption, ZIP64, spanning, or comments and extra fields on
// writing); readers of foreign ZIP files live elsewhere.

#include "base/Error.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace pelto {

struct StoredZip {
    /// The error of reading and writing. `what()` is the sentence shown to the user.
    class Failure : public Error {
    public:
        enum class Kind {
            unsupported,  ///< An entry (named by the payload) is compressed.
            damaged,      ///< A broken structure; the payload is an entry name or "central directory".
            notAnArchive, ///< No end-of-central-directory record.
            tooLarge,     ///< Past the format's 16-bit entry count, 32-bit sizes and offsets or name lengths.
        };

        [[nodiscard]] static Failure unsupported(std::string entryName);
        [[nodiscard]] static Failure damaged(std::string what);
        [[nodiscard]] static Failure notAnArchive();
        [[nodiscard]] static Failure tooLarge();

        [[nodiscard]] Kind kind() const { return kind_; }
        /// The entry name or "central directory" of `unsupported` and `damaged`; empty otherwise.
        [[nodiscard]] const std::string& payload() const { return payload_; }
        [[nodiscard]] std::string errorDescription() const { return what(); }

    private:
        Failure(Kind kind, std::string payload, const std::string& text);

        Kind kind_;
        std::string payload_;
    };

    /// One entry to write. It borrows its bytes: they must stay alive until `write` returns.
    struct Entry {
        std::string name;
        std::span<const std::uint8_t> data;
    };

    /// Entry bytes as read: a view into the archive given to `read`, valid only as long as it is.
    using EntryData = std::span<const std::uint8_t>;

    /// The most entries an archive holds; 0xFFFF is kept clear because readers take it to mean ZIP64.
    static constexpr std::size_t maxEntries = 0xFFFE;

    /// The archive of `entries` in the order given: local headers with names and data, the central
    /// directory, the end record. Throws `Failure` (tooLarge) before building anything when a count,
    /// size, offset or name length would not fit its field.
    [[nodiscard]] static std::vector<std::uint8_t> write(std::span<const Entry> entries);

    /// The entries of an archive by name, each a view of its stored range in `archive` (no copies);
    /// of two entries with one name the later wins, but both are checked. Folder entries (names
    /// ending in "/") are skipped. Throws `Failure` (notAnArchive, damaged or unsupported); ranges
    /// that overlap without being the same range are damaged.
    [[nodiscard]] static std::map<std::string, EntryData> read(std::span<const std::uint8_t> archive);

    /// The most bytes from the end that `checkDirectory` looks at: the end record and the longest
    /// comment.
    static constexpr std::size_t endSearchBytes = 22 + 0xFFFF;
    /// What can be checked of an archive of `archiveSize` bytes before it is read whole (it may be a
    /// large file that is no archive at all), from its last bytes `tail`: the last `endSearchBytes`, or
    /// all of a smaller archive. There must be an end record, and a central directory of at most
    /// `maxEntries` headers, inside the archive before that record and of a size its count allows.
    /// Throws `Failure` (notAnArchive or damaged) otherwise.
    static void checkDirectory(std::span<const std::uint8_t> tail, std::uint64_t archiveSize);
};

} // namespace pelto
