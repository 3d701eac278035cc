// The layer's coder over the JSON tree, compiled apart from the text form in Node.cpp: each walks
// the whole field table, and one unit holding both took the compiler longer than any other.

#include "core/coding/Record.h"
#include "core/model/Node.h"
#include "core/model/NodeCoding_p.h"

#include <string>
#include <type_traits>
#include <utility>

namespace pelto {

namespace {

// A null "id" or "kind" with no default to stand in: what a standard reader reports for a null
// where a value is required.
void requireNotNull(const KeyedReader& reader, std::string_view key, std::string_view typeName) {
    if (!reader.contains(key) || reader.present(key))
        return;
    const Json* defaults = reader.decoder().defaults();
    if (defaults && defaults->is_object()) {
        auto it = defaults->find(std::string(key));
        if (it != defaults->end() && !it->is_null())
            return;
    }
    const CodingPath path = CodingPath::child(reader.decoder().path(), key);
    throwDecodingError(DecodingErrorKind::valueNotFound, &path,
                       "Expected " + std::string(typeName) + " value but found null instead.");
}

} // namespace

Json Coder<Node>::encode(const Node& node, const Encoder& e) {
    const bool full = e.options().nodeForm == NodeForm::full;
    const Node reference(node.id, node.kind, node.name);
    Json out = encodeFields(node, e, full ? nullptr : &reference);
    // The reference shares id, kind and name, so the compact walk left them out; they are always written.
    out["id"] = e.encodeChild("id", node.id);
    out["kind"] = e.encodeChild("kind", node.kind);
    out["name"] = node.name;
    return out;
}

Node Coder<Node>::decode(const Decoder& d) {
    const KeyedReader reader = d.keyed();
    requireNotNull(reader, "id", "UInt64");
    requireNotNull(reader, "kind", "String");
    const auto id = reader.decode<NodeID>("id");
    const auto kind = reader.decode<NodeKind>("kind");
    Node node(id, kind, reader.decodeIfPresent<std::string>("name"));

    std::apply(
        [&](const auto&... fields) {
            const auto readField = [&](const auto& f) {
                if (f.name == "id" || f.name == "kind" || f.name == "name")
                    return;
                using Member = std::remove_cvref_t<decltype(node.*(f.member))>;
                if (auto value = reader.decodeIfPresent<typename nodecoding::Stored<Member>::type>(f.name))
                    node.*(f.member) = std::move(*value);
            };
            (readField(fields), ...);
        },
        Node::codingFields());
    return node;
}

} // namespace pelto
