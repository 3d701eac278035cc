#include "cloud/livelink/Stun.h"

#include <algorithm>

namespace pelto::livelink::stun {

Bytes bindingRequest(const TransactionID& id) {
    Bytes out{0x00, 0x01, 0x00, 0x00};
    putU32(out, cookie);
    out.insert(out.end(), id.begin(), id.end());
    return out;
}

bool isStun(std::span<const std::uint8_t> data) {
    return data.size() >= 20 && data[0] <= 0x3F && readU32(data.data() + 4) == cookie;
}

std::optional<std::string> reflexiveAddress(std::span<const std::uint8_t> data, const TransactionID& id) {
    if (!isStun(data) || data[0] != 0x01 || data[1] != 0x01)
        return std::nullopt;
    if (!std::equal(id.begin(), id.end(), data.begin() + 8))
        return std::nullopt;
    std::size_t at = 20;
    // Every attribute header must lie within the datagram; the header's own length field is not
    // trusted, the datagram's size bounds the reading.
    while (at + 4 <= data.size()) {
        const unsigned type = (data[at] << 8) | data[at + 1];
        const std::size_t length = (data[at + 2] << 8) | data[at + 3];
        const std::size_t value = at + 4;
        if (type == 0x0020 && length >= 8 && value + 8 <= data.size() && data[value + 1] == 0x01) {
            const unsigned port = ((data[value + 2] << 8) | data[value + 3]) ^ 0x2112;
            const std::uint8_t key[4] = {0x21, 0x12, 0xA4, 0x42};
            std::string text;
            for (int i = 0; i < 4; ++i)
                text += (i ? "." : "") + std::to_string(data[value + 4 + i] ^ key[i]);
            return text + "#" + std::to_string(port);
        }
        at = value + (length + 3) / 4 * 4;
    }
    return std::nullopt;
}

} // namespace pelto::livelink::stun
