// Reading values straight from JSON text against decoding the parsed tree: where the pull reader
// reads a text, it must give exactly what the strict tree decoder gives; everywhere else it must
// decline, so the tree's result or error stands.

#include "core/coding/JsonPull.h"
#include "core/coding/Cases.h"
#include "core/coding/Record.h"
#include "core/coding/Utf16.h"
#include "core/model/Bytes.h"
#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace pelto {
namespace jsonpulltest {

struct Sample {
    double x = 0;
    std::int32_t count = 0;
    std::string label;
    // Initial values that differ from what a missing key means, so that the difference shows.
    std::optional<std::string> note = "initial";
    std::vector<std::int64_t> list{7};
    std::map<std::string, double> table;
    Point at{3, 4};

    bool operator==(const Sample&) const = default;
    static constexpr auto codingFields() {
        return std::tuple{field("x", &Sample::x),
                          field("count", &Sample::count),
                          field("label", &Sample::label),
                          field("note", &Sample::note),
                          field("list", &Sample::list, FieldRule::emptyWhenMissing),
                          field("table", &Sample::table, FieldRule::emptyWhenMissing),
                          field("at", &Sample::at, FieldRule::emptyWhenMissing)};
    }
};

struct Choice {
    std::variant<std::monostate, double, std::string> value;
    static constexpr std::string_view typeName = "Choice";
    static constexpr std::array<std::string_view, 3> caseNames{"none", "number", "text"};
    bool operator==(const Choice&) const = default;
};

struct Case {
    const char* label;
    std::string text;
    bool pulled; // whether the pull reader reads it (else it declines)
};

/// What the tree gives: the value, or nothing when decoding (or parsing) fails.
template <class T> std::optional<T> throughTree(const std::string& text) {
    try {
        return decodeJson<T>(parseJson(text));
    } catch (const Error&) {
        return std::nullopt;
    }
}

template <class T> void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const std::optional<T> pulled = readJsonText<T>(c.text);
        EXPECT_EQ(pulled.has_value(), c.pulled) << c.label;
        if (!pulled)
            continue;
        const std::optional<T> tree = throughTree<T>(c.text);
        ASSERT_TRUE(tree.has_value()) << c.label << ": read by the pull reader, refused by the tree";
        EXPECT_EQ(*pulled, *tree) << c.label;
    }
}

std::string sample(const std::string& extra) {
    return R"({"x":1.5,"count":3,"label":"a")" + extra + "}";
}

TEST(JsonPull, ReadsRecordsAsTheTreeDoes) {
    expectCases<Sample>({
        {"every field", sample(R"(,"note":"n","list":[1,-2],"table":{"k":1,"j":2},"at":[5,6])"), true},
        {"missing optional and empty-when-missing fields", sample(""), true},
        {"null optional and empty-when-missing fields", sample(R"(,"note":null,"list":null,"at":null)"),
         true},
        {"unknown keys of every kind", sample(R"(,"zz":{"a":[1,{"b":null}],"c":"\u00e9","d":true},"y":-1e5)"),
         true},
        {"an unknown key given twice", sample(R"(,"zz":1,"zz":2)"), true},
        {"white space everywhere", " {\n \"x\" : 1 ,\t\"count\" :\r0, \"label\" : \"\" , \"list\" : [ ] } ",
         true},
        {"escapes in a string", sample(R"(,"note":"q\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00\u0000")"), true},
        {"raw UTF-8 in a string", sample(",\"note\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""), true},
        {"a point with an element too many", sample(R"(,"at":[1,2,3])"), true},
        {"an integer of more than 18 digits", R"({"x":123456789012345678901,"count":0,"label":""})", true},
        {"exponents and fractions", R"({"x":-1.25E+2,"count":0,"label":"","table":{"a":0.1,"b":1e-300}})",
         true},
        {"an integral count written with a fraction", sample(R"(,"count":5.0)"), false},
        {"a count that does not fit", R"({"x":1,"count":2147483648,"label":""})", false},
        {"a count as a string", R"({"x":1,"count":"3","label":""})", false},
        {"a required key missing", R"({"x":1,"label":""})", false},
        {"a required key null", R"({"x":1,"count":null,"label":""})", false},
        {"a key given twice", sample(R"(,"x":2)"), false},
        {"an escaped key", R"({"\u0078":1,"count":0,"label":""})", false},
        {"a map key given twice", sample(R"(,"table":{"k":1,"k":2})"), false},
        {"a number that underflows", sample(R"(,"table":{"k":1e-400})"), false},
        {"a number too large", sample(R"(,"table":{"k":1e309})"), false},
        {"a number too large in an unknown key", sample(R"(,"zz":[1e309])"), false},
        {"a leading zero", sample(R"(,"list":[01])"), false},
        {"a lone low surrogate", sample(R"(,"note":"\udc00")"), false},
        {"a high surrogate without its pair", sample(R"(,"note":"\ud800x")"), false},
        {"an unknown escape", sample(R"(,"note":"\x")"), false},
        {"an overlong UTF-8 form", sample(",\"note\":\"\xC0\x80\""), false},
        {"an encoded surrogate", sample(",\"note\":\"\xED\xA0\x80\""), false},
        {"a control character", sample(",\"note\":\"a\x01\""), false},
        {"a trailing comma in an array", sample(R"(,"list":[1,])"), false},
        {"a trailing comma in an object", sample(","), false},
        {"a point with one element", sample(R"(,"at":[1])"), false},
        {"text after the value", sample("") + " x", false},
        {"an object that does not end", R"({"x":1,"count":0,"label":"")", false},
        {"an unknown key nested past the depth limit",
         sample(R"(,"zz":)" + std::string(300, '[') + std::string(300, ']')), false},
        {"not an object", "[1]", false},
    });
}

TEST(JsonPull, FindsEachKeyOfATableAndNoOther) {
    using Index = FieldIndex<Sample>;
    const std::pair<std::string_view, std::size_t> cases[] = {
        {"x", 0},
        {"count", 1},
        {"label", 2},
        {"note", 3},
        {"list", 4},
        {"table", 5},
        {"at", 6},
        {"", Index::count},
        {"y", Index::count},
        {"a", Index::count},
        {"not", Index::count},
        {"notes", Index::count},
        {"lisT", Index::count},
        {"nota", Index::count},
        {"xx", Index::count},
        {"a longer key than any", Index::count},
    };
    for (const auto& [key, position] : cases)
        EXPECT_EQ(Index::find(key), position) << '"' << key << '"';
    // Keys of one length differing only in their last byte or their first.
    static_assert(Index::find("note") == 3 && Index::find("list") == 4 &&
                  Index::find("lise") == Index::count);
}

TEST(JsonPull, ReadsNumbersAsTheTreeParserDoes) {
    // The tree parser keeps an integer as an integer, so minus zero is zero; with a fraction it is -0.
    const std::optional<double> integral = readJsonText<double>("-0");
    const std::optional<double> fraction = readJsonText<double>("-0.0");
    ASSERT_TRUE(integral && fraction);
    EXPECT_FALSE(std::signbit(*integral));
    EXPECT_EQ(std::signbit(*integral), std::signbit(parseJson("-0").get<double>()));
    EXPECT_TRUE(std::signbit(*fraction));
    for (const char* text : {"0.1", "1e23", "9007199254740993", "-123456789012345678",
                             "2.2250738585072014e-308", "1.7976931348623157e308", "18446744073709551616"}) {
        const std::optional<double> pulled = readJsonText<double>(text);
        ASSERT_TRUE(pulled) << text;
        EXPECT_EQ(*pulled, parseJson(text).get<double>()) << text;
    }
    expectCases<NodeID>({
        {"an identifier", "4294967297", true},
        {"an identifier at 2^53", "9007199254740992", false},
        {"a negative identifier", "-1", false},
    });
    expectCases<std::int8_t>({{"the lowest", "-128", true}, {"one past the lowest", "-129", false}});
}

TEST(JsonPull, ReadsCasesAsTheTreeDoes) {
    expectCases<Choice>({
        {"a payload", R"({"number":{"_0":2}})", true},
        {"no payload", R"({"none":{}})", true},
        {"a case beside unknown keys", R"({"z":[1],"text":{"_0":"t","y":1}})", true},
        {"two cases", R"({"none":{},"text":{"_0":"t"}})", false},
        {"one case twice", R"({"number":{"_0":1},"number":{"_0":2}})", false},
        {"no case", R"({"other":1})", false},
        {"a null case", R"({"number":null})", false},
        {"a payload without its key", R"({"number":{}})", false},
    });
}

TEST(JsonPull, ReadsValuesAndContainersAsTheTreeDoes) {
    expectCases<std::vector<std::optional<double>>>({
        {"nulls among numbers", "[1,null,2]", true},
        {"an empty array", "[ ]", true},
        {"a missing element", "[1,,2]", false},
    });
    expectCases<std::set<std::string>>({{"a repeated element", R"(["b","a","b"])", true}});
    expectCases<std::u16string>(
        {{"characters outside the basic plane", "\"\xC3\xA9\xF0\x9F\x98\x80\"", true}});
    expectCases<Bytes>({{"Base64", R"("AQID")", true}, {"not Base64", R"("!!")", false}});
    expectCases<Rect>({{"a rectangle", "[[1,2],[3,4]]", true}, {"a flat rectangle", "[1,2,3,4]", false}});
    expectCases<AffineTransform>(
        {{"a transform", "[1,0,0,1,5,6,7]", true}, {"a short one", "[1,0,0,1,5]", false}});
}

} // namespace jsonpulltest
} // namespace pelto
