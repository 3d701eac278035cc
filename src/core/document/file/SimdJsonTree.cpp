#include "core/document/file/SimdJsonTree.h"

#include <simdjson.h>

#include <string>

namespace pelto::DocumentFile {

namespace {

Json treeOf(simdjson::dom::element element);

Json objectOf(simdjson::dom::object object) {
    Json out = Json::object();
    Json::object_t& members = out.get_ref<Json::object_t&>();
    for (const simdjson::dom::key_value_pair field : object) {
        // Written files keep their keys in order, so the end is the right place nearly always; a
        // repeated key replaces the value before it, as in the plain parser.
        members.insert_or_assign(members.end(), std::string(field.key), treeOf(field.value));
    }
    return out;
}

Json arrayOf(simdjson::dom::array array) {
    Json out = Json::array();
    Json::array_t& elements = out.get_ref<Json::array_t&>();
    elements.reserve(array.size());
    for (const simdjson::dom::element element : array)
        elements.push_back(treeOf(element));
    return out;
}

Json treeOf(simdjson::dom::element element) {
    switch (element.type()) {
    case simdjson::dom::element_type::OBJECT:
        return objectOf(element.get_object().value_unsafe());
    case simdjson::dom::element_type::ARRAY:
        return arrayOf(element.get_array().value_unsafe());
    case simdjson::dom::element_type::STRING:
        return Json(std::string(element.get_string().value_unsafe()));
    case simdjson::dom::element_type::INT64: {
        // simdjson keeps every integer that fits as signed; the plain parser makes those without a
        // minus sign unsigned.
        const std::int64_t value = element.get_int64().value_unsafe();
        if (value >= 0)
            return Json(static_cast<std::uint64_t>(value));
        return Json(value);
    }
    case simdjson::dom::element_type::UINT64:
        return Json(element.get_uint64().value_unsafe());
    case simdjson::dom::element_type::DOUBLE:
        return Json(element.get_double().value_unsafe());
    case simdjson::dom::element_type::BOOL:
        return Json(element.get_bool().value_unsafe());
    case simdjson::dom::element_type::NULL_VALUE:
        break;
    }
    return Json(nullptr);
}

} // namespace

std::optional<Json> simdJsonTree(std::string_view text) {
    try {
        thread_local simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (parser.parse(text.data(), text.size(), /*realloc_if_needed=*/true).get(root) != simdjson::SUCCESS)
            return std::nullopt;
        return treeOf(root);
    } catch (const std::exception&) {
        // Out of memory for the index, or for the tree: the plain parser may still manage.
        return std::nullopt;
    }
}

} // namespace pelto::DocumentFile
