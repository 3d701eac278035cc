#include "figimport/ZipArchive.h"

#include "core/document/file/ZipRecords.h"
#include "figimport/Inflate.h"

namespace pelto {

namespace {

constexpr std::uint16_t zip64ExtraID = 0x0001;
constexpr std::uint16_t unixWriter = 3;
constexpr std::uint32_t field32Unknown = 0xFFFFFFFF;
constexpr std::uint64_t maxSigned = static_cast<std::uint64_t>(INT64_MAX);

// Takes the 64-bit values of a ZIP64 extended-information record for exactly those fields whose
// 32-bit form was 0xFFFFFFFF, in the format's order. A value that the record is too short to hold
// is damage: reading it would run into the next record or past the archive.
void applyZip64Extra(std::span<const std::uint8_t> record, ZipArchive::Entry& entry,
                     const zip::CentralHeader& h) {
    std::uint64_t at = 0;
    const auto next = [&](std::uint64_t& field) {
        if (!zip::inRange(record, at, 8))
            throw ZipArchive::ZipError::corrupt();
        field = zip::read64(record, at);
        at += 8;
    };
    if (h.size == field32Unknown)
        next(entry.size);
    if (h.compressedSize == field32Unknown)
        next(entry.compressedSize);
    if (h.localHeader == field32Unknown)
        next(entry.localHeader);
}

} // namespace

ZipArchive::ZipError ZipArchive::ZipError::unsupportedMethod(std::int64_t method) {
    return ZipError(Kind::unsupportedMethod, method,
                    "The ZIP archive uses an unsupported compression method (" + std::to_string(method) +
                        ").");
}

ZipArchive::ZipError ZipArchive::ZipError::notZip() {
    return ZipError(Kind::notZip, 0, "The file is not a ZIP archive.");
}

ZipArchive::ZipError ZipArchive::ZipError::corrupt() {
    return ZipError(Kind::corrupt, 0, "The ZIP archive is damaged.");
}

bool ZipArchive::isZip(std::span<const std::uint8_t> data) noexcept {
    return data.size() >= 4 && zip::read32(data, 0) == zip::localSignature;
}

ZipArchive::ZipArchive(std::span<const std::uint8_t> data) : data_(data) {
    const auto end = zip::findEndRecord(data);
    if (!end)
        throw ZipError::notZip();
    std::uint64_t count = zip::read16(data, *end + 10);
    std::uint64_t directory = zip::read32(data, *end + 16);
    if (*end >= zip::zip64LocatorSize && (count == 0xFFFF || directory == field32Unknown)) {
        const std::uint64_t locator = *end - zip::zip64LocatorSize;
        if (zip::read32(data, locator) == zip::zip64LocatorSignature) {
            const std::uint64_t record = zip::read64(data, locator + 8);
            if (!zip::inRange(data, record, zip::zip64EndSize) ||
                zip::read32(data, record) != zip::zip64EndSignature)
                throw ZipError::corrupt();
            count = zip::read64(data, record + 32);
            directory = zip::read64(data, record + 48);
            if (count > maxSigned || directory > maxSigned)
                throw ZipError::corrupt();
        }
    }
    if (count > 0)
        readDirectory(directory, count);
}

void ZipArchive::readDirectory(std::uint64_t at, std::uint64_t count) {
    // Every header takes at least 46 bytes, so a count the data cannot hold fails at the first
    // missing header; nothing is reserved from the count.
    for (std::uint64_t n = 0; n < count; ++n) {
        const auto h = zip::centralHeader(data_, at);
        if (!h ||
            !zip::inRange(data_, at + zip::centralHeaderSize, std::uint64_t{h->nameLength} + h->extraLength))
            throw ZipError::corrupt();
        Entry entry;
        entry.name = zip::decodeName(data_.subspan(at + zip::centralHeaderSize, h->nameLength));
        entry.method = h->method;
        entry.compressedSize = h->compressedSize;
        entry.size = h->size;
        entry.localHeader = h->localHeader;
        if (h->madeBy >> 8 == unixWriter)
            entry.unixMode = h->externalAttributes >> 16;
        const auto extra = data_.subspan(at + zip::centralHeaderSize + h->nameLength, h->extraLength);
        for (std::uint64_t e = 0; e + 4 <= extra.size();) {
            const std::uint16_t id = zip::read16(extra, e);
            const std::uint16_t length = zip::read16(extra, e + 2);
            const std::uint64_t available = std::min<std::uint64_t>(length, extra.size() - (e + 4));
            if (id == zip64ExtraID)
                applyZip64Extra(extra.subspan(e + 4, available), entry, *h);
            e += 4 + std::uint64_t{length};
        }
        entries_.insert_or_assign(entry.name, std::move(entry));
        at += h->length();
    }
}

std::vector<std::string> ZipArchive::names() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& [name, entry] : entries_)
        out.push_back(name);
    return out;
}

std::optional<std::vector<std::uint8_t>> ZipArchive::read(const std::string& name,
                                                          std::uint64_t outputLimit) const {
    const auto found = entries_.find(name);
    if (found == entries_.end())
        return std::nullopt;
    const Entry& entry = found->second;
    const auto start = zip::localDataStart(data_, entry.localHeader);
    if (!start || !zip::inRange(data_, *start, entry.compressedSize))
        throw ZipError::corrupt();
    const auto bytes = data_.subspan(*start, entry.compressedSize);
    switch (entry.method) {
    case 0:
        if (bytes.size() > outputLimit)
            throw DecodeLimits::OutputTooLarge();
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    case 8:
        return Inflate::decompress(bytes, entry.size, outputLimit);
    default:
        throw ZipError::unsupportedMethod(entry.method);
    }
}

} // namespace pelto
