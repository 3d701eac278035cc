#include "mcp/ToolValues.h"
#include "mcp/AsciiText.h"

#include "core/document/tree/Document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

namespace pelto {

namespace {

bool isSpaceOrTab(unsigned char c) {
    return c == ' ' || c == '\t';
}

std::string trimSpaces(std::string_view s) {
    while (!s.empty() && isSpaceOrTab(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && isSpaceOrTab(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return std::string(s);
}

// The whole text must be a number; strtod's locale-independent form ("C" locale is the process's).
std::optional<double> parseNumber(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

template <class T> std::optional<T> parseUnsigned(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

const std::map<std::string, std::string>& namedColors() {
    static const std::map<std::string, std::string> table{
        {"white", "FFFFFF"},    {"black", "000000"},  {"red", "FF0000"},     {"green", "008000"},
        {"blue", "0000FF"},     {"yellow", "FFFF00"}, {"orange", "FFA500"},  {"purple", "800080"},
        {"pink", "FFC0CB"},     {"gray", "808080"},   {"grey", "808080"},    {"lightgray", "D3D3D3"},
        {"darkgray", "A9A9A9"}, {"cyan", "00FFFF"},   {"magenta", "FF00FF"}, {"teal", "008080"},
        {"navy", "000080"},     {"brown", "A52A2A"},  {"lime", "00FF00"},    {"indigo", "4B0082"}};
    return table;
}

std::optional<RGBA> rgbFunction(const std::string& text) {
    const std::size_t open = text.find('(');
    const std::size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;
    std::vector<double> numbers;
    std::string piece;
    auto flush = [&] {
        std::string p = trimSpaces(piece);
        p.erase(std::remove(p.begin(), p.end(), '%'), p.end());
        if (auto n = parseNumber(trimSpaces(p)))
            numbers.push_back(*n);
        piece.clear();
    };
    for (char c : text.substr(open + 1, close - open - 1)) {
        if (c == ',' || c == ' ' || c == '/')
            flush();
        else
            piece += c;
    }
    flush();
    if (numbers.size() < 3)
        return std::nullopt;
    double alpha = 1;
    if (numbers.size() > 3)
        alpha = numbers[3] > 1 ? numbers[3] / 100 : numbers[3];
    return RGBA{numbers[0] / 255, numbers[1] / 255, numbers[2] / 255, alpha};
}

std::string printed(const Json& v) {
    return v.is_string() ? v.get<std::string>() : v.dump();
}

} // namespace

namespace JSONValue {

std::optional<std::string> string(const Json& v) {
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_number_integer() || v.is_number_unsigned())
        return v.dump();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d))
            return std::nullopt;
        if (d == std::trunc(d) && std::fabs(d) < 1e15)
            return std::to_string(static_cast<std::int64_t>(d));
        return v.dump();
    }
    return std::nullopt;
}

std::optional<double> number(const Json& v) {
    if (v.is_number()) {
        const double d = v.get<double>();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    if (v.is_string())
        return parseNumber(trimSpaces(v.get_ref<const std::string&>()));
    return std::nullopt;
}

std::optional<bool> boolean(const Json& v) {
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_number())
        return v.get<double>() != 0;
    if (v.is_string()) {
        const std::string s = asciiLower(v.get<std::string>());
        if (s == "true" || s == "yes" || s == "1")
            return true;
        if (s == "false" || s == "no" || s == "0")
            return false;
    }
    return std::nullopt;
}

std::int64_t saturatingInt(double value) {
    if (std::isnan(value))
        return 0;
    constexpr double top = 9223372036854775807.0; // 2^63, the first double past the range
    if (value >= top)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -top)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::optional<NodeID> nodeID(const Json& v) {
    if (v.is_number_unsigned())
        return NodeID(v.get<std::uint64_t>());
    if (v.is_number_integer())
        return v.get<std::int64_t>() < 0 ? std::nullopt
                                         : std::optional<NodeID>(NodeID(v.get<std::uint64_t>()));
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Outside 0 ... 2^64 there is no id to saturate to: the value is refused.
        if (!std::isfinite(d) || d < 0 || d >= 18446744073709551616.0)
            return std::nullopt;
        return NodeID(static_cast<std::uint64_t>(d));
    }
    if (!v.is_string())
        return std::nullopt;
    const std::string text = trimSpaces(v.get_ref<const std::string&>());
    if (auto raw = parseUnsigned<std::uint64_t>(text))
        return NodeID(*raw);
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text + ":") {
        if (c == ':') {
            if (!piece.empty())
                pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (pieces.size() != 2)
        return std::nullopt;
    auto client = parseUnsigned<std::uint32_t>(pieces[0]);
    auto counter = parseUnsigned<std::uint32_t>(pieces[1]);
    if (!client || !counter)
        return std::nullopt;
    return NodeID(*client, *counter);
}

std::optional<RGBA> color(const Json& v) {
    if (v.is_string()) {
        const std::string text = asciiLower(trimSpaces(v.get_ref<const std::string&>()));
        if (text == "transparent" || text == "clear" || text == "none")
            return RGBA::clear();
        if (auto it = namedColors().find(text); it != namedColors().end())
            return RGBA::fromHex(it->second);
        if (text.rfind("rgb", 0) == 0)
            return rgbFunction(text);
        return RGBA::fromHex(text);
    }
    if (v.is_object()) {
        auto channel = [&](const char* key) -> std::optional<double> {
            auto it = v.find(key);
            return it == v.end() ? std::nullopt : number(*it);
        };
        auto r = channel("r"), g = channel("g"), b = channel("b");
        if (!r || !g || !b)
            return std::nullopt;
        if (std::max({*r, *g, *b}) > 1)
            *r /= 255, *g /= 255, *b /= 255;
        return RGBA{*r, *g, *b, channel("a").value_or(1)};
    }
    return std::nullopt;
}

} // namespace JSONValue

std::string hexString(const RGBA& color) {
    std::string out;
    out.reserve(9);
    out += '#';
    out += color.hex();
    const double a = std::isfinite(color.a) ? std::clamp(color.a, 0.0, 1.0) : 1.0;
    if (a < 0.999) {
        static constexpr char digits[] = "0123456789ABCDEF";
        const int v = static_cast<int>(std::lround(a * 255));
        out += digits[v >> 4];
        out += digits[v & 15];
    }
    return out;
}

const Json* Args::operator[](const std::string& key) const {
    const Json& object = raw();
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::optional<std::string> Args::string(const std::string& key) const {
    const Json* v = (*this)[key];
    return v ? JSONValue::string(*v) : std::nullopt;
}

std::optional<double> Args::number(const std::string& key) const {
    const Json* v = (*this)[key];
    return v ? JSONValue::number(*v) : std::nullopt;
}

std::optional<std::int64_t> Args::integer(const std::string& key) const {
    auto n = number(key);
    return n ? std::optional<std::int64_t>(JSONValue::saturatingInt(*n)) : std::nullopt;
}

std::optional<bool> Args::boolean(const std::string& key) const {
    const Json* v = (*this)[key];
    return v ? JSONValue::boolean(*v) : std::nullopt;
}

Args Args::following(const std::map<NodeID, NodeID>& moved) const {
    Args out(&raw());
    out.moved_ = &moved;
    return out;
}

Args Args::within(const Json& object) const {
    Args out = view(object);
    out.moved_ = moved_;
    return out;
}

NodeID Args::followed(NodeID id) const {
    if (!moved_)
        return id;
    const auto it = moved_->find(id);
    return it != moved_->end() ? it->second : id;
}

std::optional<NodeID> Args::nodeID(const std::string& key) const {
    const Json* v = (*this)[key];
    if (!v)
        return std::nullopt;
    auto id = JSONValue::nodeID(*v);
    if (!id)
        throw ToolError(key + ": not a node id: " + printed(*v));
    return followed(*id);
}

std::vector<NodeID> Args::nodeIDs(const std::string& key) const {
    const Json* v = (*this)[key];
    std::vector<NodeID> out;
    if (!v)
        return out;
    auto one = [&](const Json& e) {
        auto id = JSONValue::nodeID(e);
        if (!id)
            throw ToolError(key + ": not a node id: " + printed(e));
        out.push_back(followed(*id));
    };
    if (v->is_array())
        for (const Json& e : *v)
            one(e);
    else
        one(*v);
    return out;
}

const Json* Args::object(const std::string& key) const {
    const Json* v = (*this)[key];
    return v && v->is_object() ? v : nullptr;
}

const Json* Args::array(const std::string& key) const {
    const Json* v = (*this)[key];
    return v && v->is_array() ? v : nullptr;
}

ToolResult ToolResult::text(const std::string& text) {
    ToolResult r;
    r.appendText(text);
    return r;
}

ToolResult ToolResult::error(const std::string& text) {
    ToolResult r = ToolResult::text(text);
    r.isError = true;
    return r;
}

ToolResult ToolResult::json(const Json& value) {
    try {
        return text(value.dump(2, ' ', false, Json::error_handler_t::replace));
    } catch (const Json::exception&) {
        return text("");
    }
}

void ToolResult::appendText(const std::string& text) {
    content.push_back({{"type", "text"}, {"text", text}});
}

std::string idText(NodeID id) {
    return std::to_string(id.raw);
}

std::string notFoundMessage(NodeID id) {
    return "Node " + idText(id) + " not found. Use get_tree or find_nodes for current ids.";
}

const Node& requireNode(const Document& document, NodeID id) {
    const Node* n = document.find(id);
    if (!n)
        throw ToolError(notFoundMessage(id));
    return *n;
}

} // namespace pelto
