#include "core/coding/Json.h"

#include "core/coding/CodingError.h"

#include <algorithm>
#include <optional>

namespace pelto {

namespace {

/// The library's own tree builder, but a fault of the text is noted here instead of thrown as the
/// library's exception, whose text names the library and not the problem. It stops at the first
/// container past `maxDepth`: the parser keeps its own nesting on the heap, so no deep tree is left
/// behind, and the depth is checked in the same pass that builds the tree.
class TreeBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    TreeBuilder(Json& root, int maxDepth)
        : json_sax_dom_parser(root, /*allow_exceptions=*/false), maxDepth_(maxDepth) {}

    // Hide the base's handlers: the parser calls them on this type.
    bool start_object(std::size_t size) { return enter() && json_sax_dom_parser::start_object(size); }
    bool end_object() {
        --depth_;
        return json_sax_dom_parser::end_object();
    }
    bool start_array(std::size_t size) { return enter() && json_sax_dom_parser::start_array(size); }
    bool end_array() {
        --depth_;
        return json_sax_dom_parser::end_array();
    }

    // Hides the base's handler: the parser calls it on this type.
    template <class Exception>
    bool parse_error(std::size_t bytesRead, const std::string&, const Exception& e) {
        stoppedAt = bytesRead;
        // 406: a number that does not fit a double (1e999), refused by the library as out of range.
        numberOverflow = e.id == 406;
        return false;
    }

    std::optional<std::size_t> stoppedAt;
    bool numberOverflow = false;
    bool tooDeep = false;

private:
    bool enter() {
        if (++depth_ <= maxDepth_)
            return true;
        tooDeep = true;
        return false;
    }

    int maxDepth_;
    int depth_ = 0;
};

/// The 1-based line and byte column of the byte before offset `read`, the last byte the parser read.
std::pair<std::size_t, std::size_t> placeOf(std::string_view text, std::size_t read) {
    const std::string_view before = text.substr(0, read > 0 ? read - 1 : 0);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t lineStart = before.rfind('\n');
    const std::size_t column = before.size() + 1 - (lineStart == std::string_view::npos ? 0 : lineStart + 1);
    return {line, column};
}

std::string placeText(std::pair<std::size_t, std::size_t> place) {
    return "line " + std::to_string(place.first) + ", column " + std::to_string(place.second);
}

} // namespace

std::string writeJson(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

Json parseJson(std::string_view text) {
    Json tree;
    TreeBuilder builder(tree, maxNesting);
    bool parsed = false;
    try {
        parsed = Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const Json::exception&) {
        // Every fault of the text reaches `parse_error`; this is only a guard, so that no library
        // exception ever leaves the parser.
        builder.stoppedAt = text.size();
    }
    if (parsed && !builder.stoppedAt && !builder.tooDeep)
        return tree;
    // Text that nests too deep is said so wherever it breaks, at the bracket past the bound.
    if (const std::optional<std::size_t> tooDeep = jsonTooDeepAt(text)) {
        const auto place = placeOf(text, *tooDeep + 1);
        throw JSONParseError(place.first, place.second,
                             "The given data was not valid JSON. It nests more than " +
                                 std::to_string(maxNesting) + " levels deep at " + placeText(place) + ".",
                             JSONParseError::Fault::tooDeep);
    }
    // The place of the last byte read, which is where the text stopped being JSON.
    const auto place = placeOf(text, std::min(builder.stoppedAt.value_or(text.size()), text.size()));
    throw JSONParseError(
        place.first, place.second,
        builder.numberOverflow
            ? "The given data was not valid JSON. The number at " + placeText(place) + " is too large."
            : "The given data was not valid JSON. It breaks off at " + placeText(place) + ".");
}

std::optional<Json> parseJsonBounded(std::string_view text, int maxDepth) {
    Json tree;
    TreeBuilder builder(tree, maxDepth);
    try {
        if (!Json::sax_parse(text.begin(), text.end(), &builder) || builder.stoppedAt || builder.tooDeep)
            return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    return tree;
}

std::string_view jsonTypeName(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return "Null";
    case Json::value_t::boolean:
        return "Bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return "Number";
    case Json::value_t::string:
        return "String";
    case Json::value_t::array:
        return "Array";
    case Json::value_t::object:
        return "Dictionary";
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    return "Unknown";
}

} // namespace pelto
