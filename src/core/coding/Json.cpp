#include "core/coding/Json.h"

#include "core/coding/CodingError.h"

#include <algorithm>
#include <optional>

namespace pelto {

namespace {

/// The library's own tree builder, but a fault of the text is noted here instead of thrown as the
/// library's exception, whose text names the library and not the problem.
class TreeBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    explicit TreeBuilder(Json& root) : json_sax_dom_parser(root, /*allow_exceptions=*/false) {}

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
};

/// The tree builder with a bound on nesting: the parser itself keeps its nesting on the heap, so
/// stopping at the first container past the bound leaves no deep tree behind.
class BoundedTreeBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    BoundedTreeBuilder(Json& root, int maxDepth)
        : json_sax_dom_parser(root, /*allow_exceptions=*/false), maxDepth_(maxDepth) {}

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
    template <class Exception> bool parse_error(std::size_t, const std::string&, const Exception&) {
        failed = true;
        return false;
    }

    bool failed = false;

private:
    bool enter() {
        if (++depth_ <= maxDepth_)
            return true;
        failed = true;
        return false;
    }

    int maxDepth_;
    int depth_ = 0;
};

} // namespace

std::string writeJson(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

Json parseJson(std::string_view text) {
    Json tree;
    TreeBuilder builder(tree);
    bool parsed = false;
    try {
        parsed = Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const Json::exception&) {
        // Every fault of the text reaches `parse_error`; this is only a guard, so that no library
        // exception ever leaves the parser.
        builder.stoppedAt = text.size();
    }
    if (!parsed || builder.stoppedAt) {
        // The place of the last byte read, which is where the text stopped being JSON.
        const std::size_t read = std::min(builder.stoppedAt.value_or(text.size()), text.size());
        const std::string_view before = text.substr(0, read > 0 ? read - 1 : 0);
        const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
        const std::size_t lineStart = before.rfind('\n');
        const std::size_t column =
            before.size() + 1 - (lineStart == std::string_view::npos ? 0 : lineStart + 1);
        const std::string place = "line " + std::to_string(line) + ", column " + std::to_string(column);
        throw JSONParseError(line, column,
                             builder.numberOverflow
                                 ? "The given data was not valid JSON. The number at " + place +
                                       " is too large."
                                 : "The given data was not valid JSON. It breaks off at " + place + ".");
    }
    return tree;
}

std::optional<Json> parseJsonBounded(std::string_view text, int maxDepth) {
    Json tree;
    BoundedTreeBuilder builder(tree, maxDepth);
    bool parsed = false;
    try {
        parsed = Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    if (!parsed || builder.failed)
        return std::nullopt;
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
