#include "core/document/SyncState.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace pelto {

namespace {

using GroupStamps = std::map<std::string, SyncStamp>;

/// Digits only (no sign, no spaces), within 64 bits.
std::optional<NodeID> layerIDFromKey(std::string_view key) {
    std::uint64_t raw = 0;
    const char* end = key.data() + key.size();
    const auto [stop, error] = std::from_chars(key.data(), end, raw);
    if (key.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return NodeID(raw);
}

} // namespace

Json Coder<NodeStamps>::encode(const NodeStamps& stamps, const Encoder& e) {
    Json out = Json::object();
    for (const auto& [id, groups] : stamps) {
        const std::string key = id.description();
        out.emplace(key, e.encodeChild(key, groups));
    }
    return out;
}

NodeStamps Coder<NodeStamps>::decode(const Decoder& d) {
    const KeyedReader reader = d.keyed();
    NodeStamps out;
    for (const auto& [key, value] : reader.dictionary()) {
        const std::optional<NodeID> id = layerIDFromKey(key);
        if (!id)
            continue;
        const CodingPath path = CodingPath::child(d.path(), key);
        out.emplace(*id, Coder<GroupStamps>::decode(Decoder(value, nullptr, &path, d.session())));
    }
    return out;
}

} // namespace pelto
