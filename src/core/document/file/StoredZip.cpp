#include "core/document/file/StoredZip.h"

#include "base/CRC32.h"
#include "core/document/file/StoredZip_p.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <tuple>

namespace pelto {

namespace {

constexpr std::uint32_t localSignature = 0x04034B50;
constexpr std::uint32_t centralSignature = 0x02014B50;
constexpr std::uint32_t endSignature = 0x06054B50;
constexpr std::size_t localHeaderSize = 30;
constexpr std::size_t centralHeaderSize = 46;
constexpr std::size_t endRecordSize = 22;
constexpr std::size_t longestComment = 0xFFFF;
constexpr std::uint16_t version = 20;
constexpr std::uint16_t utf8NamesFlag = 0x0800;
// 1 January 1980, 00:00 in MS-DOS form: every entry gets the same stamp so that saving one
// document twice gives the same bytes.
constexpr std::uint16_t dosTime = 0;
constexpr std::uint16_t dosDate = 0x0021;

void le16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void le32(std::vector<std::uint8_t>& out, std::uint64_t v) {
    le16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    le16(out, static_cast<std::uint16_t>(v >> 16 & 0xFFFF));
}

void appendBytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Reads of fields that would run past the end give 0; the check that follows then fails, so no
// read ever leaves the archive.
std::uint16_t read16(std::span<const std::uint8_t> data, std::uint64_t at) {
    if (at > data.size() || data.size() - at < 2)
        return 0;
    return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
}

std::uint32_t read32(std::span<const std::uint8_t> data, std::uint64_t at) {
    if (at > data.size() || data.size() - at < 4)
        return 0;
    return static_cast<std::uint32_t>(read16(data, at)) | static_cast<std::uint32_t>(read16(data, at + 2))
                                                              << 16;
}

bool inRange(std::span<const std::uint8_t> data, std::uint64_t start, std::uint64_t length) {
    return start <= data.size() && length <= data.size() - start;
}

// The length of the well-formed UTF-8 sequence at `i`, or 0 and in `subpart` the length of its
// longest well-formed prefix, which becomes one U+FFFD (the Unicode practice of replacing
// maximal subparts).
std::size_t utf8SequenceLength(std::span<const std::uint8_t> s, std::size_t i, std::size_t& subpart) {
    const std::uint8_t lead = s[i];
    subpart = 1;
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF; // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t j = 1; j < length; ++j) {
        if (i + j >= s.size())
            return 0;
        const std::uint8_t c = s[i + j];
        if (c < (j == 1 ? low : 0x80) || c > (j == 1 ? high : 0xBF))
            return 0;
        subpart = j + 1;
    }
    return length;
}

std::string decodeName(std::span<const std::uint8_t> bytes) {
    std::string name;
    name.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t subpart = 0;
        if (const std::size_t length = utf8SequenceLength(bytes, i, subpart)) {
            name.append(reinterpret_cast<const char*>(bytes.data() + i), length);
            i += length;
        } else {
            name += "\xEF\xBF\xBD";
            i += subpart;
        }
    }
    return name;
}

struct ReadEntry {
    std::string name;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    std::uint32_t storedChecksum = 0;
};

std::uint64_t findEndRecord(std::span<const std::uint8_t> data) {
    if (data.size() < endRecordSize)
        throw StoredZip::Failure::notAnArchive();
    const std::size_t last = data.size() - endRecordSize;
    const std::size_t first =
        data.size() > endRecordSize + longestComment ? data.size() - endRecordSize - longestComment : 0;
    for (std::size_t at = last + 1; at-- > first;) {
        if (read32(data, at) == endSignature)
            return at;
    }
    throw StoredZip::Failure::notAnArchive();
}

} // namespace

// MARK: - Failure

StoredZip::Failure::Failure(Kind kind, std::string payload, const std::string& text)
    : Error(text), kind_(kind), payload_(std::move(payload)) {}

StoredZip::Failure StoredZip::Failure::unsupported(std::string entryName) {
    const std::string text = entryName + " is compressed in a way Pelto doesn't read.";
    return Failure(Kind::unsupported, std::move(entryName), text);
}

StoredZip::Failure StoredZip::Failure::damaged(std::string what) {
    const std::string text = "The file is damaged (" + what + ").";
    return Failure(Kind::damaged, std::move(what), text);
}

StoredZip::Failure StoredZip::Failure::notAnArchive() {
    return Failure(Kind::notAnArchive, {}, "The file is not a Pelto document.");
}

StoredZip::Failure StoredZip::Failure::tooLarge() {
    return Failure(Kind::tooLarge, {}, "The document is too large to save in one file.");
}

// MARK: - Size planning

std::optional<storedzip::ArchiveExtent> storedzip::planArchive(std::span<const EntryExtent> entries) {
    if (entries.size() > StoredZip::maxEntries)
        return std::nullopt;
    ArchiveExtent extent;
    for (const auto& entry : entries) {
        if (entry.nameLength > 0xFFFF || entry.dataLength > maxField32)
            return std::nullopt;
        // Each sum stays far below 2^64 because the running totals are checked at every step.
        extent.localPartSize += localHeaderSize + entry.nameLength + entry.dataLength;
        extent.centralPartSize += centralHeaderSize + entry.nameLength;
        if (extent.localPartSize > maxField32 || extent.centralPartSize > maxField32)
            return std::nullopt;
    }
    return extent;
}

// MARK: - Writing

std::vector<std::uint8_t> StoredZip::write(std::span<const Entry> entries) {
    if (entries.size() > maxEntries)
        throw Failure::tooLarge();
    std::vector<storedzip::EntryExtent> extents;
    extents.reserve(entries.size());
    for (const auto& entry : entries)
        extents.push_back({entry.name.size(), entry.data.size()});
    const auto extent = storedzip::planArchive(extents);
    if (!extent)
        throw Failure::tooLarge();

    std::vector<std::span<const std::uint8_t>> datas;
    datas.reserve(entries.size());
    for (const auto& entry : entries)
        datas.push_back(entry.data);
    const std::vector<std::uint32_t> checksums = CRC32::checksums(datas);

    std::vector<std::uint8_t> out;
    out.reserve(extent->archiveSize());
    // The fields a local header and its central directory entry share, from "version needed to
    // extract" to "extra field length", in the order the format gives both.
    const auto appendSharedHeaderFields = [](std::vector<std::uint8_t>& out, const Entry& entry,
                                             std::uint32_t checksum) {
        le16(out, version);
        le16(out, utf8NamesFlag);
        le16(out, 0); // stored
        le16(out, dosTime);
        le16(out, dosDate);
        le32(out, checksum);
        le32(out, entry.data.size());
        le32(out, entry.data.size());
        le16(out, static_cast<std::uint16_t>(entry.name.size()));
        le16(out, 0); // extra field length
    };
    std::vector<std::uint64_t> offsets;
    offsets.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        offsets.push_back(out.size());
        le32(out, localSignature);
        appendSharedHeaderFields(out, entry, checksums[i]);
        appendBytes(out, bytesOf(entry.name));
        appendBytes(out, entry.data);
    }
    const std::uint64_t centralOffset = out.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        le32(out, centralSignature);
        le16(out, version); // made by: upper byte 0
        appendSharedHeaderFields(out, entry, checksums[i]);
        le16(out, 0); // file comment length
        le16(out, 0); // disk number start
        le16(out, 0); // internal attributes
        le32(out, 0); // external attributes
        le32(out, offsets[i]);
        appendBytes(out, bytesOf(entry.name));
    }
    const std::uint64_t centralSize = out.size() - centralOffset;
    le32(out, endSignature);
    le16(out, 0); // this disk
    le16(out, 0); // disk of the central directory
    le16(out, static_cast<std::uint16_t>(entries.size()));
    le16(out, static_cast<std::uint16_t>(entries.size()));
    le32(out, centralSize);
    le32(out, centralOffset);
    le16(out, 0); // comment length
    return out;
}

// MARK: - Reading

std::map<std::string, StoredZip::EntryData> StoredZip::read(std::span<const std::uint8_t> archive) {
    const std::uint64_t end = findEndRecord(archive);
    const std::uint16_t count = read16(archive, end + 10);
    std::uint64_t at = read32(archive, end + 16);

    std::vector<ReadEntry> kept;
    kept.reserve(count);
    for (std::uint16_t n = 0; n < count; ++n) {
        const std::uint16_t nameLength = read16(archive, at + 28);
        if (read32(archive, at) != centralSignature || !inRange(archive, at, centralHeaderSize + nameLength))
            throw Failure::damaged("central directory");
        const std::uint16_t method = read16(archive, at + 10);
        const std::uint32_t storedChecksum = read32(archive, at + 16);
        const std::uint32_t size = read32(archive, at + 20);
        const std::uint16_t extraLength = read16(archive, at + 30);
        const std::uint16_t commentLength = read16(archive, at + 32);
        const std::uint64_t local = read32(archive, at + 42);
        std::string name = decodeName(archive.subspan(at + centralHeaderSize, nameLength));
        at += centralHeaderSize + nameLength + extraLength + commentLength;

        if (name.ends_with('/'))
            continue;
        if (method != 0)
            throw Failure::unsupported(std::move(name));
        const std::uint64_t start =
            local + localHeaderSize + read16(archive, local + 26) + read16(archive, local + 28);
        if (read32(archive, local) != localSignature || !inRange(archive, start, size))
            throw Failure::damaged(std::move(name));
        kept.push_back({std::move(name), start, size, storedChecksum});
    }

    // Entries are handed out as views, so a crafted directory that points many entries at one range
    // costs nothing extra; that range is checked once. Ranges that overlap only in part are never
    // written by any archiver and would let one entry's bytes pass as another's.
    std::vector<std::size_t> order(kept.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::sort(order, [&](std::size_t a, std::size_t b) {
        return std::tie(kept[a].start, kept[a].length, a) < std::tie(kept[b].start, kept[b].length, b);
    });
    std::vector<std::size_t> rangeOf(kept.size());
    std::vector<std::span<const std::uint8_t>> ranges;
    std::uint64_t reachedEnd = 0;
    std::size_t reachedBy = 0;
    for (std::size_t i : order) {
        const ReadEntry& entry = kept[i];
        const bool sameAsLast = !ranges.empty() && ranges.back().data() == archive.data() + entry.start &&
                                ranges.back().size() == entry.length;
        if (sameAsLast) {
            rangeOf[i] = ranges.size() - 1;
            continue;
        }
        if (entry.length > 0 && entry.start < reachedEnd)
            throw Failure::damaged(kept[std::max(i, reachedBy)].name);
        ranges.push_back(archive.subspan(entry.start, entry.length));
        rangeOf[i] = ranges.size() - 1;
        if (entry.start + entry.length > reachedEnd) {
            reachedEnd = entry.start + entry.length;
            reachedBy = i;
        }
    }

    const std::vector<std::uint32_t> computed = CRC32::checksums(ranges);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (computed[rangeOf[i]] != kept[i].storedChecksum)
            throw Failure::damaged(kept[i].name);
    }

    std::map<std::string, EntryData> result;
    for (auto& entry : kept)
        result.insert_or_assign(std::move(entry.name), archive.subspan(entry.start, entry.length));
    return result;
}

} // namespace pelto
