#include "core/document/file/ZipRecords.h"

namespace pelto::zip {

namespace {

// The length of the well-formed UTF-8 sequence at `i`, or 0 and in `subpart` the length of its
// longest well-formed prefix, which becomes one U+FFFD.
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

} // namespace

std::optional<std::uint64_t> findEndRecord(std::span<const std::uint8_t> data) noexcept {
    if (data.size() < endRecordSize)
        return std::nullopt;
    const std::size_t last = data.size() - endRecordSize;
    const std::size_t first =
        data.size() > endRecordSize + longestComment ? data.size() - endRecordSize - longestComment : 0;
    for (std::size_t at = last + 1; at-- > first;) {
        if (data[at] == 0x50 && read32(data, at) == endSignature)
            return at;
    }
    return std::nullopt;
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

std::optional<CentralHeader> centralHeader(std::span<const std::uint8_t> data, std::uint64_t at) noexcept {
    if (!inRange(data, at, centralHeaderSize) || read32(data, at) != centralSignature)
        return std::nullopt;
    CentralHeader h;
    h.madeBy = read16(data, at + 4);
    h.method = read16(data, at + 10);
    h.checksum = read32(data, at + 16);
    h.compressedSize = read32(data, at + 20);
    h.size = read32(data, at + 24);
    h.nameLength = read16(data, at + 28);
    h.extraLength = read16(data, at + 30);
    h.commentLength = read16(data, at + 32);
    h.externalAttributes = read32(data, at + 38);
    h.localHeader = read32(data, at + 42);
    return h;
}

std::optional<std::uint64_t> localDataStart(std::span<const std::uint8_t> data,
                                            std::uint64_t localHeader) noexcept {
    if (!inRange(data, localHeader, localHeaderSize) || read32(data, localHeader) != localSignature)
        return std::nullopt;
    return localHeader + localHeaderSize + read16(data, localHeader + 26) + read16(data, localHeader + 28);
}

} // namespace pelto::zip
