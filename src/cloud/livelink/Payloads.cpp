#include "cloud/livelink/Payloads.h"

#include "core/coding/Json.h"

#include <bit>
#include <cmath>
#include <string_view>

namespace pelto::livelink {

// Named rather than anonymous: the library is compiled in batches that share one unit.
namespace payloadsfile {

void putDouble(Bytes& out, double v) {
    putU64(out, std::bit_cast<std::uint64_t>(v));
}

} // namespace payloadsfile
using namespace payloadsfile;

Bytes pointerPayload(std::uint8_t epoch, const std::optional<Point>& cursor,
                     const std::optional<ViewState>& view) {
    Bytes out;
    out.reserve(58);
    out.push_back(epoch);
    out.push_back(static_cast<std::uint8_t>((cursor ? 1 : 0) | (view ? 2 : 0)));
    if (cursor) {
        putDouble(out, cursor->x);
        putDouble(out, cursor->y);
    }
    if (view) {
        putDouble(out, view->center.x);
        putDouble(out, view->center.y);
        putDouble(out, view->zoom);
        putDouble(out, view->size.width);
        putDouble(out, view->size.height);
    }
    return out;
}

std::optional<PointerRecord> readPointer(std::span<const std::uint8_t> payload) {
    if (payload.size() < 2)
        return std::nullopt;
    const std::uint8_t flags = payload[1];
    const std::size_t n = 2 * (flags & 1) + 5 * ((flags >> 1) & 1);
    if (payload.size() != 2 + 8 * n)
        return std::nullopt;
    double v[7] = {};
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t bits = readU64(payload.data() + 2 + 8 * i);
        if (((bits >> 52) & 0x7FF) == 0x7FF)
            return std::nullopt;
        v[i] = std::bit_cast<double>(bits);
    }
    PointerRecord r;
    r.epoch = payload[0];
    std::size_t at = 0;
    if (flags & 1) {
        r.cursor = Point{v[0], v[1]};
        at = 2;
    }
    if (flags & 2)
        r.view = ViewState{{v[at], v[at + 1]}, v[at + 2], {v[at + 3], v[at + 4]}};
    return r;
}

std::optional<Bytes> stateData(const PresenceState& state, std::uint8_t epoch) {
    try {
        Json j = parseJson(encodePresence(state));
        j["e"] = epoch;
        const std::string text = writeJson(j);
        return Bytes(text.begin(), text.end());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<DecodedState> readState(std::span<const std::uint8_t> payload) {
    const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
    DecodedState out;
    try {
        out.state = decodePresence(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    try {
        const Json j = parseJson(text);
        const auto e = j.find("e");
        if (e != j.end() && e->is_number_unsigned() && e->get<std::uint64_t>() <= 255)
            out.epoch = static_cast<std::uint8_t>(e->get<std::uint64_t>());
    } catch (const std::exception&) {
    }
    return out;
}

} // namespace pelto::livelink
