#include "core/document/file/NodeJsonObject.h"

#include "core/coding/Coder.h"

namespace pelto {

Json::object_t jsonObject(const Node& node) {
    Json tree = encodeJson(node, EncodeOptions{NodeForm::full});
    if (!tree.is_object())
        return {};
    return std::move(tree.get_ref<Json::object_t&>());
}

Node decodeNode(const Json& jsonObject) {
    return decodeJson<Node>(jsonObject, DecodeMode::tolerant);
}

} // namespace pelto
