// The coding of a layer's fields one group at a time, apart from the rest of collecting changes: it
// walks every field of the layer table, which costs the compiler as much as the rest of the file.

#include "core/document/sync/SyncFieldCoding.h"

#include "core/coding/Record.h"

namespace pelto::detail {

void encodeFields(const Node& node, const Node& fresh, const std::set<std::string_view>& names,
                  Json::object_t& object) {
    const EncodeOptions options;
    const Encoder e(options);
    const auto encodeField = [&](const auto& f) {
        if (!names.contains(f.name))
            return;
        if (f.name == "kind" || f.name == "name")
            object.emplace(f.name, e.encodeChild(f.name, node.*f.member));
        else
            f.encode(node, object, e, &fresh);
    };
    std::apply([&](const auto&... f) { (encodeField(f), ...); }, Node::codingFields());
}

} // namespace pelto::detail
