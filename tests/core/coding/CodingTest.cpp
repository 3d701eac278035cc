#include "base/Cow.h"
#include "core/coding/Base64.h"
#include "core/coding/Cases.h"
#include "core/coding/Record.h"
#include "core/coding/SchemaDefault.h"
#include "core/coding/Utf16.h"
#include "core/model/Bytes.h"
#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pelto {
namespace codingtest {

// A small family of records shaped like the model's: a nested record, a list of records, an
// optional field, integers of several widths and binary data.
struct Inner {
    double opacity = 1;
    bool on = true;
    std::optional<std::string> note;

    bool operator==(const Inner&) const = default;
    static Inner schemaDefault() { return Inner{0.5, false, "from default"}; }
    static constexpr auto codingFields() {
        return std::tuple{field("opacity", &Inner::opacity), field("on", &Inner::on),
                          field("note", &Inner::note)};
    }
};

struct Outer {
    Inner inner;
    std::vector<Inner> list;
    std::int64_t count = 0;
    std::uint8_t small = 0;
    std::uint64_t big = 0;
    Bytes data;
    std::map<std::string, double> values;

    bool operator==(const Outer&) const = default;
    static Outer schemaDefault() {
        Outer o;
        o.inner.opacity = 0.25; // differs from Inner's own default, to tell the two apart
        o.list = {Inner{0.75, true, std::nullopt}};
        o.count = 7;
        return o;
    }
    static constexpr auto codingFields() {
        return std::tuple{field("inner", &Outer::inner),
                          field("list", &Outer::list),
                          field("count", &Outer::count),
                          field("small", &Outer::small),
                          field("big", &Outer::big),
                          field("data", &Outer::data),
                          field("values", &Outer::values, FieldRule::emptyWhenMissing)};
    }
};

struct NoDefault {
    double x = 0;
    bool operator==(const NoDefault&) const = default;
    static constexpr auto codingFields() { return std::tuple{field("x", &NoDefault::x)}; }
};

struct Holder {
    std::vector<NoDefault> items;
    bool operator==(const Holder&) const = default;
    static Holder schemaDefault() { return {}; }
    static constexpr auto codingFields() { return std::tuple{field("items", &Holder::items)}; }
};

struct Choice {
    std::variant<bool, std::string, NodeID, std::monostate> value;
    static constexpr std::string_view typeName = "Choice";
    static constexpr std::array<std::string_view, 4> caseNames{"bool", "string", "node", "none"};
    bool operator==(const Choice&) const = default;
};

enum class Shade { light, dark };

} // namespace codingtest

template <> struct EnumNames<codingtest::Shade> {
    static constexpr std::string_view typeName = "Shade";
    static constexpr std::array<std::string_view, 2> names{"light", "dark"};
};

namespace codingtest {

Json completeOuter() {
    return parseJson(
        R"({"inner":{"opacity":1,"on":true},"list":[],"count":1,"small":2,"big":3,"data":"","values":{}})");
}

template <class T> std::string decodeFailure(const Json& tree, DecodeMode mode = DecodeMode::tolerant) {
    try {
        (void)decodeJson<T>(tree, mode);
    } catch (const DecodingError& e) {
        return e.text();
    }
    return "(no error)";
}

TEST(TolerantDecoder, MissingOrNullRequiredKeyTakesTheSchemaDefault) {
    for (const char* text : {R"({"inner":{"on":true}})", R"({"inner":{"on":true,"opacity":null}})"}) {
        const Outer o = decodeJson<Outer>(parseJson(text), DecodeMode::tolerant);
        EXPECT_EQ(o.inner.opacity, 0.25) << text << ": the parent's default subtree wins";
        EXPECT_EQ(o.count, 7) << text;
        EXPECT_EQ(o.list, Outer::schemaDefault().list) << text;
    }
}

TEST(TolerantDecoder, NestedRecordMissingAltogetherComesFromTheParentDefault) {
    const Outer o = decodeJson<Outer>(Json::object(), DecodeMode::tolerant);
    EXPECT_EQ(o.inner.opacity, 0.25);
    EXPECT_TRUE(o.inner.on) << "the parent's subtree, not Inner's own default (false)";
    EXPECT_FALSE(o.inner.note) << "optional fields never come from a default";
}

TEST(TolerantDecoder, ArrayElementsUseTheirOwnTypesDefault) {
    const Outer o = decodeJson<Outer>(parseJson(R"({"list":[{"on":true},{}]})"), DecodeMode::tolerant);
    ASSERT_EQ(o.list.size(), 2u);
    EXPECT_EQ(o.list[0].opacity, 0.5) << "Inner's own default, not the parent's list element";
    EXPECT_TRUE(o.list[0].on);
    EXPECT_FALSE(o.list[1].on);
}

TEST(TolerantDecoder, EmptyObjectDecodesToTheSchemaDefaultExceptOptionals) {
    Inner expected = Inner::schemaDefault();
    expected.note.reset();
    EXPECT_EQ(decodeJson<Inner>(Json::object(), DecodeMode::tolerant), expected);
    EXPECT_EQ(decodeJson<Outer>(Json::object(), DecodeMode::tolerant), Outer::schemaDefault());
}

TEST(TolerantDecoder, PresentValueOfTheWrongKindStillFails) {
    struct Case {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {R"({"inner":{"opacity":"x"}})", "Expected Double, found String"},
        {R"({"inner":{"on":1}})", "Expected Bool, found Number"},
        {R"({"inner":[]})", "Expected Dictionary<String, Any>, found Array"},
        {R"({"list":{}})", "Expected Array<Any>, found Dictionary"},
        {R"({"data":"AAEC\n"})", "Expected Data, found String"},
        {R"({"data":3})", "Expected Data, found Number"},
        {R"({"inner":{"note":false}})", "Expected String, found Bool"},
        {R"({"count":3.5})", "3.5 does not fit Int"},
        {R"({"small":256})", "256 does not fit UInt8"},
        {R"({"big":-1})", "-1 does not fit UInt64"},
        {R"({"count":"3"})", "Expected Double, found String"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeFailure<Outer>(parseJson(c.json)), c.error) << c.json;
}

TEST(TolerantDecoder, IntegerRule) {
    auto read = [](const char* text) { return decodeJson<Outer>(parseJson(text), DecodeMode::tolerant); };
    EXPECT_EQ(read(R"({"count":3.0})").count, 3);
    EXPECT_EQ(read(R"({"count":-9007199254740993})").count, -9007199254740993);
    EXPECT_EQ(read(R"({"big":9007199254740993})").big, 9007199254740993u) << "exact above 2^53";
    EXPECT_EQ(read(R"({"big":18446744073709551615})").big, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(read(R"({"big":1.5})").big, 1u) << "unsigned fields truncate non-negative fractions";
    EXPECT_EQ(read(R"({"small":255})").small, 255);
    EXPECT_EQ(decodeFailure<Outer>(parseJson(R"({"count":1e300})")), "1e+300 does not fit Int");
}

TEST(TolerantDecoder, BytesAreStrictBase64) {
    const Outer o = decodeJson<Outer>(parseJson(R"({"data":"AAEC"})"), DecodeMode::tolerant);
    EXPECT_EQ(o.data.data, (std::vector<std::uint8_t>{0, 1, 2}));
    struct Case {
        const char* text;
        std::optional<std::vector<std::uint8_t>> bytes;
    };
    const Case cases[] = {
        {"", std::vector<std::uint8_t>{}},
        {"AA==", std::vector<std::uint8_t>{0}},
        {"AAE=", std::vector<std::uint8_t>{0, 1}},
        {"AA", std::nullopt},
        {"A===", std::nullopt},
        {"AA=A", std::nullopt},
        {"AA==AAAA", std::nullopt},
        {"AA E", std::nullopt},
        {"AA-_", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(base64Decode(c.text), c.bytes) << c.text;
    const std::vector<std::uint8_t> all{0, 1, 2, 250, 251, 252, 253, 254, 255, 9};
    for (std::size_t n = 0; n <= all.size(); ++n) {
        const std::span<const std::uint8_t> head(all.data(), n);
        EXPECT_EQ(base64Decode(base64Encode(head)), std::vector<std::uint8_t>(head.begin(), head.end()));
    }
}

TEST(TolerantDecoder, MissingKeyWithoutAnyDefaultNamesTheKey) {
    EXPECT_EQ(decodeFailure<Holder>(parseJson(R"({"items":[{}]})")), "No value for \"x\" and no default.");
    EXPECT_EQ(decodeFailure<Inner>(Json::object(), DecodeMode::strict),
              "No value for \"opacity\" and no default.");
}

TEST(TolerantDecoder, ErrorsCarryTheirCodingPath) {
    try {
        (void)decodeJson<Outer>(parseJson(R"({"list":[{}, {"opacity":true}]})"), DecodeMode::tolerant);
        FAIL() << "expected an error";
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.kind(), DecodingErrorKind::typeMismatch);
        EXPECT_EQ(e.codingPath(), "list/1/opacity");
    }
}

TEST(TolerantDecoder, UnkeyedContainerAtEnd) {
    EXPECT_EQ(decodeFailure<Point>(parseJson("[1]")), "Unkeyed container is at end");
    EXPECT_EQ(decodeFailure<AffineTransform>(parseJson("[1,0,0,1,0]")), "Unkeyed container is at end");
    EXPECT_EQ(decodeJson<AffineTransform>(parseJson("[1,0,0,1,5,6,7]")), (AffineTransform{1, 0, 0, 1, 5, 6}));
}

TEST(TolerantDecoder, DefaultTreesAreBuiltOncePerSession) {
    DecodeSession session;
    const Json* first = session.defaults<Inner>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(session.defaults<Inner>(), first);
    EXPECT_EQ((*first)["note"], "from default");
    EXPECT_EQ(session.defaults<NoDefault>(), nullptr);
}

TEST(StrictDecoder, RequiresEveryNonOptionalKeyAndIgnoresUnknownOnes) {
    Json tree = completeOuter();
    tree["extra"] = 1;
    const Outer o = decodeJson<Outer>(tree);
    EXPECT_EQ(o.count, 1);
    tree.erase("count");
    EXPECT_EQ(decodeFailure<Outer>(tree, DecodeMode::strict), "No value for \"count\" and no default.");
    tree = completeOuter();
    tree.erase("values");
    EXPECT_TRUE(decodeJson<Outer>(tree).values.empty()) << "an empty-when-missing field reads in both modes";
}

TEST(Encoding, RoundTripsAndWritesOptionalsOnlyWhenPresent) {
    Outer o = Outer::schemaDefault();
    o.inner.note = "hi";
    o.data.data = {1, 2, 3};
    o.values = {{"b", 2}, {"a", -0.0}};
    const Json tree = encodeJson(o);
    EXPECT_EQ(tree["inner"]["note"], "hi");
    EXPECT_FALSE(tree["list"][0].contains("note"));
    EXPECT_EQ(tree["data"], "AQID");
    EXPECT_EQ(decodeJson<Outer>(parseJson(writeJson(tree))), o);
}

TEST(Encoding, CompactFormLeavesOutFieldsEqualToTheReference) {
    const Inner reference{1, true, std::nullopt};
    const Encoder e(EncodeOptions{});
    EXPECT_EQ(encodeFields(Inner{1, true, std::nullopt}, e, &reference), Json::object());
    EXPECT_EQ(encodeFields(Inner{-0.0, true, "x"}, e, &reference),
              parseJson(R"({"opacity":-0.0,"note":"x"})"));
    EXPECT_EQ(encodeFields(Inner{1, false, std::nullopt}, e, &reference), parseJson(R"({"on":false})"));
}

TEST(Encoding, WholeNumbersAreWrittenWithoutAFraction) {
    EXPECT_EQ(writeJson(encodeJson(AffineTransform{})), "[1,0,0,1,0,0]");
    EXPECT_EQ(writeJson(encodeJson(Point{-0.0, 0.5})), "[0,0.5]");
    EXPECT_EQ(writeJson(encodeJson(std::vector<double>{1e16, -3})), "[1e+16,-3]");
    EXPECT_EQ(decodeJson<Point>(encodeJson(Point{3, 4})), (Point{3, 4}));
}

TEST(Encoding, NonFiniteNumbersFailTheWrite) {
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        Outer o;
        o.list = {Inner{}, Inner{bad, true, std::nullopt}};
        try {
            (void)encodeJson(o);
            FAIL() << bad;
        } catch (const EncodingError& e) {
            EXPECT_EQ(e.codingPath(), "list/1/opacity");
        }
    }
}

TEST(Equality, FollowsTheNumericRules) {
    EXPECT_EQ((Inner{0.0, true, std::nullopt}), (Inner{-0.0, true, std::nullopt}));
    const Inner withNaN{std::nan(""), true, std::nullopt};
    EXPECT_NE(withNaN, withNaN);
    Outer a, b;
    a.values = {{"x", 1}, {"y", 2}};
    b.values = {{"y", 2}, {"x", 1}};
    EXPECT_EQ(a, b);
}

TEST(Cases, OneKeyExactly) {
    struct Case {
        const char* json;
        std::optional<Choice> value;
    };
    const Case cases[] = {
        {R"({"bool":{"_0":true}})", Choice{true}},
        {R"({"string":{"_0":""}})", Choice{std::string()}},
        {R"({"node":{"_0":4294967298}})", Choice{NodeID(1, 2)}},
        {R"({"none":{}})", Choice{std::monostate{}}},
        {R"({"bool":{"_0":true},"note":1})", Choice{true}},
        {R"({"bool":{"_0":false},"string":{"_0":"x"}})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.value) {
            EXPECT_EQ(decodeJson<Choice>(parseJson(c.json)), *c.value) << c.json;
            EXPECT_EQ(decodeJson<Choice>(encodeJson(*c.value)), *c.value) << c.json;
        } else {
            EXPECT_EQ(decodeFailure<Choice>(parseJson(c.json)),
                      "Invalid number of keys found, expected one.");
        }
    }
    EXPECT_EQ(encodeJson(Choice{std::string("Label")}), parseJson(R"({"string":{"_0":"Label"}})"));
    EXPECT_EQ(decodeFailure<Choice>(parseJson(R"({"bool":{}})"), DecodeMode::strict),
              "No value for \"_0\" and no default.");
}

TEST(Enums, CaseSensitiveNames) {
    EXPECT_EQ(toString(Shade::dark), "dark");
    EXPECT_EQ(fromString<Shade>("dark"), Shade::dark);
    EXPECT_EQ(fromString<Shade>("Dark"), std::nullopt);
    EXPECT_EQ(decodeFailure<Shade>(Json("Dark")), "\"Dark\" is not a case of Shade.");
    EXPECT_EQ(allCases<Shade>().size(), 2u);
}

TEST(Utf16, UnpairedSurrogatesNeverBreakAWrite) {
    const std::u16string cut = u"a\xD83D";
    const Json tree = encodeJson(cut);
    EXPECT_EQ(tree, "a\xEF\xBF\xBD");
    EXPECT_EQ(toUtf16(toUtf8(u"x\U0001F600y")), u"x\U0001F600y");
    EXPECT_EQ(toUtf16("\xC0\xAF|\xED\xA0\x80|\xF4\x90\x80\x80|\xE2\x82"),
              u"\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD");
    EXPECT_NO_THROW((void)writeJson(Json("bad \xFF text")));
}

TEST(Cow, CopiesShareUntilWritten) {
    Cow<std::vector<int>> a(std::vector<int>{1, 2});
    Cow<std::vector<int>> b = a;
    EXPECT_TRUE(a.sharesStorageWith(b));
    b.write().push_back(3);
    EXPECT_FALSE(a.sharesStorageWith(b));
    EXPECT_EQ(a->size(), 2u);
    EXPECT_EQ(b->size(), 3u);
    EXPECT_NE(a, b);
    Cow<std::vector<int>> c(std::vector<int>{1, 2});
    EXPECT_EQ(a, c) << "equal by content";
    Cow<std::vector<int>> empty1, empty2;
    empty1.write().push_back(1);
    EXPECT_TRUE(empty2->empty()) << "writing a default-made value never touches the shared empty one";
}

TEST(Cow, SharedRecordsAreFilledFromTheirRecordsDefault) {
    DecodeSession session;
    const Json* tree = session.defaults<Cow<Inner>>();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(*tree, encodeJson(Inner::schemaDefault()));
    EXPECT_EQ(decodeJson<Cow<Inner>>(Json::object(), DecodeMode::tolerant)->opacity, 0.5);
}

TEST(SchemaDefaultCheck, ListsRecordsWithoutADefaultOnce) {
    Holder h;
    h.items = {NoDefault{}, NoDefault{}};
    EXPECT_EQ(structsWithoutSchemaDefault(h), (std::set<std::string>{"NoDefault"}));
    EXPECT_TRUE(structsWithoutSchemaDefault(Outer::schemaDefault()).empty());
}

TEST(ParseJson, EveryFaultOfTheTextIsADecodingErrorWithItsPlace) {
    struct Case {
        const char* label;
        std::string_view text;
        std::size_t line, column;
        const char* error;
    };
    const Case cases[] = {
        {"a number too large", R"({"a":1e999})", 1, 10,
         "The given data was not valid JSON. The number at line 1, column 10 is too large."},
        {"a negative number too large", "[0,\n-1e400]", 2, 6,
         "The given data was not valid JSON. The number at line 2, column 6 is too large."},
        {"a misspelt literal", "{\n  \"a\": tru\n}", 2, 11,
         "The given data was not valid JSON. It breaks off at line 2, column 11."},
        {"text that ends early", R"({"a":[1,2)", 1, 9,
         "The given data was not valid JSON. It breaks off at line 1, column 9."},
        {"nothing at all", "", 1, 1, "The given data was not valid JSON. It breaks off at line 1, column 1."},
        {"bytes after the value", "{} x", 1, 4,
         "The given data was not valid JSON. It breaks off at line 1, column 4."},
        {"ill-formed UTF-8", "[\"\xC3\x28\"]", 1, 4,
         "The given data was not valid JSON. It breaks off at line 1, column 4."},
    };
    for (const Case& c : cases) {
        try {
            (void)parseJson(c.text);
            ADD_FAILURE() << c.label << ": parsed";
        } catch (const JSONParseError& e) {
            EXPECT_EQ(e.line(), c.line) << c.label;
            EXPECT_EQ(e.column(), c.column) << c.label;
            EXPECT_EQ(std::string(e.what()), c.error) << c.label;
            EXPECT_EQ(e.kind(), DecodingErrorKind::dataCorrupted) << c.label;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.label << ": threw " << e.what();
        }
    }
    EXPECT_EQ(parseJson(R"({"a":[1e308,-2]})")["a"][0], 1e308) << "the largest numbers still read";
}

} // namespace codingtest
} // namespace pelto
