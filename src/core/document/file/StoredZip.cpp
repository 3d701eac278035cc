#include "core/document/file/StoredZip.h"

#include "base/CRC32.h"
#include "core/document/file/StoredZip_p.h"
#include "core/document/file/ZipRecords.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <tuple>

namespace pelto {

namespace {

using zip::centralHeaderSize;
using zip::centralSignature;
using zip::endRecordSize;
using zip::endSignature;
using zip::localHeaderSize;
using zip::localSignature;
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

struct ReadEntry {
    std::string name;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    std::uint32_t storedChecksum = 0;
};

std::uint64_t findEndRecord(std::span<const std::uint8_t> data) {
    if (const auto at = zip::findEndRecord(data))
        return *at;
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

void StoredZip::checkDirectory(std::span<const std::uint8_t> tail, std::uint64_t archiveSize) {
    const std::optional<std::uint64_t> found = zip::findEndRecord(tail);
    if (!found || tail.size() > archiveSize)
        throw Failure::notAnArchive();
    const std::uint64_t endAt = archiveSize - tail.size() + *found;
    const std::uint64_t count = zip::read16(tail, *found + 10);
    const std::uint64_t size = zip::read32(tail, *found + 12);
    const std::uint64_t offset = zip::read32(tail, *found + 16);
    // A central header is 46 bytes plus a name, an extra field and a comment of up to 65,535 each.
    const std::uint64_t longestHeader = centralHeaderSize + 3 * std::uint64_t{0xFFFF};
    if (count > maxEntries || size < count * centralHeaderSize || size > count * longestHeader ||
        offset > endAt || size > endAt - offset)
        throw Failure::damaged("central directory");
}

std::map<std::string, StoredZip::EntryData> StoredZip::read(std::span<const std::uint8_t> archive) {
    const std::uint64_t end = findEndRecord(archive);
    const std::uint16_t count = zip::read16(archive, end + 10);
    std::uint64_t at = zip::read32(archive, end + 16);

    std::vector<ReadEntry> kept;
    kept.reserve(count);
    for (std::uint16_t n = 0; n < count; ++n) {
        const auto header = zip::centralHeader(archive, at);
        if (!header || !zip::inRange(archive, at, centralHeaderSize + header->nameLength))
            throw Failure::damaged("central directory");
        const std::uint32_t size = header->compressedSize;
        std::string name = zip::decodeName(archive.subspan(at + centralHeaderSize, header->nameLength));
        at += header->length();

        if (name.ends_with('/'))
            continue;
        if (header->method != 0)
            throw Failure::unsupported(std::move(name));
        const auto start = zip::localDataStart(archive, header->localHeader);
        if (!start || !zip::inRange(archive, *start, size))
            throw Failure::damaged(std::move(name));
        const std::uint32_t storedChecksum = header->checksum;
        kept.push_back({std::move(name), *start, size, storedChecksum});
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
