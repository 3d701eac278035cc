#pragma once

// A reader of foreign ZIP archives held in memory: finds the central directory (ZIP64 included),
// lists the entries by name and returns an entry's bytes, stored or deflated. It reads nothing else:
// no checksums, flags, timestamps, versions, disk numbers or comments. Entry names are only ever
// keys, never paths.
//
// The archive borrows its bytes: they must outlive it, and it keeps only a view of them.

#include "base/Error.h"
#include "figimport/DecodeLimits.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pelto {

class ZipArchive {
public:
    struct Entry {
        std::string name;
        /// 0 stored, 8 deflated; anything else is refused on reading.
        std::int64_t method = 0;
        std::uint64_t compressedSize = 0;
        /// The uncompressed size, a hint for the first reservation only.
        std::uint64_t size = 0;
        std::uint64_t localHeader = 0;
        /// The Unix file mode (type and permission bits) a Unix writer recorded; 0 from other writers.
        std::uint32_t unixMode = 0;
        bool operator==(const Entry&) const = default;
    };

    class ZipError : public Error {
    public:
        enum class Kind { unsupportedMethod, notZip, corrupt };
        [[nodiscard]] static ZipError unsupportedMethod(std::int64_t method);
        [[nodiscard]] static ZipError notZip();
        [[nodiscard]] static ZipError corrupt();
        [[nodiscard]] Kind kind() const noexcept { return kind_; }
        /// The method number of `unsupportedMethod`; 0 otherwise.
        [[nodiscard]] std::int64_t method() const noexcept { return method_; }

    private:
        ZipError(Kind kind, std::int64_t method, const std::string& text)
            : Error(text), kind_(kind), method_(method) {}
        Kind kind_;
        std::int64_t method_;
    };

    /// At least 4 bytes beginning with a local file header signature (50 4B 03 04).
    [[nodiscard]] static bool isZip(std::span<const std::uint8_t> data) noexcept;

    /// Reads the central directory. Throws `ZipError` (notZip, corrupt).
    explicit ZipArchive(std::span<const std::uint8_t> data);

    [[nodiscard]] const std::map<std::string, Entry>& entries() const noexcept { return entries_; }
    /// Every entry name in ascending byte order.
    [[nodiscard]] std::vector<std::string> names() const;

    /// The uncompressed bytes of the named entry; nothing when there is no such entry. Throws
    /// `ZipError` (corrupt, unsupportedMethod), `Inflate::Failed` or `DecodeLimits::OutputTooLarge`.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>>
    read(const std::string& name, std::uint64_t outputLimit = DecodeLimits::defaultOutputLimit) const;

private:
    void readDirectory(std::uint64_t at, std::uint64_t count);

    std::span<const std::uint8_t> data_;
    std::map<std::string, Entry> entries_;
};

} // namespace pelto
