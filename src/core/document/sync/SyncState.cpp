#include "core/document/sync/SyncState.h"

#include "core/coding/Record.h"

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace pelto {

const GroupStamps& NodeStamps::at(NodeID id) const {
    const GroupStamps* groups = find(id);
    if (!groups)
        throw std::out_of_range("no stamps for layer " + id.description());
    return *groups;
}

GroupStamps& NodeStamps::operator[](NodeID id) {
    const Shared* slot = table_.find(id);
    Shared groups = slot && *slot ? *slot : std::make_shared<GroupStamps>();
    // Storing detaches the block, so afterwards the map is ours alone exactly when the only holders
    // are this local and our slot.
    table_.set(id, groups);
    if (groups.use_count() > 2) {
        groups = std::make_shared<GroupStamps>(std::as_const(*groups));
        table_.set(id, groups);
    }
    return *groups;
}

bool operator==(const NodeStamps& a, const NodeStamps& b) {
    if (a.size() != b.size())
        return false;
    auto i = a.begin();
    auto j = b.begin();
    for (; i != a.end() && j != b.end(); ++i, ++j) {
        const auto [idA, groupsA] = *i;
        const auto [idB, groupsB] = *j;
        if (idA != idB || (&groupsA != &groupsB && groupsA != groupsB))
            return false;
    }
    return i == a.end() && j == b.end();
}

namespace {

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
        GroupStamps groups = Coder<GroupStamps>::decode(Decoder(value, nullptr, &path, d.session()));
        if (!out.contains(*id)) // "7" and "007" name one layer: the first key in text order counts
            out.set(*id, std::move(groups));
    }
    return out;
}

} // namespace pelto
