#include "core/document/sync/SyncChange.h"

#include "core/coding/Record.h"

#include <cstddef>
#include <type_traits>

namespace pelto {

namespace {

template <class T> Json encodeEntry(const SyncEntry<T>& entry, const Encoder& e) {
    Json payload = Json::object({{"_0", entry.id}});
    if (entry.value)
        payload.emplace("_1", e.encodeChild("_1", *entry.value));
    return payload;
}

template <class T> SyncEntry<T> decodeEntry(const KeyedReader& payload) {
    return {payload.decode<std::string>("_0"), payload.decodeIfPresent<T>("_1")};
}

// The payload object under the case key, read through a decoder placed at that key.
template <class F> auto withPayload(const KeyedReader& reader, std::string_view key, F&& read) {
    const Json& value = reader.dictionary().at(std::string(key));
    const CodingPath path = CodingPath::child(reader.decoder().path(), key);
    const Decoder payload(value, nullptr, &path, reader.decoder().session());
    return read(payload.keyed());
}

} // namespace

Json Coder<SyncChange>::encode(const SyncChange& change, const Encoder& e) {
    const std::string_view name = SyncChange::caseNames[change.value.index()];
    const CodingPath path = CodingPath::child(e.path(), name);
    const Encoder inner(e.options(), &path);
    Json payload = std::visit(
        [&](const auto& p) -> Json {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, NodeChange>) {
                return Json::object({{"_0", inner.encodeChild("_0", p)}});
            } else if constexpr (std::is_same_v<P, std::string>) {
                return Json::object({{"_0", p}});
            } else if constexpr (std::is_same_v<P, SyncImage>) {
                return Json::object({{"hash", p.hash}, {"data", inner.encodeChild("data", p.data)}});
            } else {
                return encodeEntry(p, inner);
            }
        },
        change.value);
    return Json::object({{std::string(name), std::move(payload)}});
}

SyncChange Coder<SyncChange>::decode(const Decoder& d) {
    const KeyedReader reader = d.keyed();
    std::size_t found = SyncChange::caseNames.size();
    std::size_t count = 0;
    for (std::size_t i = 0; i < SyncChange::caseNames.size(); ++i) {
        if (reader.contains(SyncChange::caseNames[i])) {
            found = i;
            ++count;
        }
    }
    if (count != 1)
        d.fail(DecodingErrorKind::typeMismatch, "Invalid number of keys found, expected one.");
    const std::string_view key = SyncChange::caseNames[found];

    switch (static_cast<SyncChange::Case>(found)) {
    case SyncChange::Case::node:
        return SyncChange::node(
            withPayload(reader, key, [](const KeyedReader& p) { return p.decode<NodeChange>("_0"); }));
    case SyncChange::Case::style:
        return {withPayload(reader, key, [](const KeyedReader& p) { return decodeEntry<Style>(p); })};
    case SyncChange::Case::variable:
        return {withPayload(reader, key, [](const KeyedReader& p) { return decodeEntry<Variable>(p); })};
    case SyncChange::Case::collection:
        return {withPayload(reader, key,
                            [](const KeyedReader& p) { return decodeEntry<VariableCollection>(p); })};
    case SyncChange::Case::documentName:
        return SyncChange::documentName(
            withPayload(reader, key, [](const KeyedReader& p) { return p.decode<std::string>("_0"); }));
    case SyncChange::Case::image:
        return {withPayload(reader, key, [](const KeyedReader& p) {
            return SyncImage{p.decode<std::string>("hash"), p.decode<Bytes>("data")};
        })};
    case SyncChange::Case::comment:
        return {withPayload(reader, key, [](const KeyedReader& p) { return decodeEntry<CommentThread>(p); })};
    }
    d.fail(DecodingErrorKind::typeMismatch, "Invalid number of keys found, expected one.");
}

} // namespace pelto
