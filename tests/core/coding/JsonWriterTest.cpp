// The text writer against the tree writer it stands in for: every value must come out byte for byte
// as `writeJson(encodeJson(value))` gives it.

#include "core/coding/Cases.h"
#include "core/coding/Record.h"
#include "core/coding/Utf16.h"
#include "core/model/Bytes.h"
#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelto {
namespace jsonwritertest {

template <class T> std::string written(const T& value, const EncodeOptions& options = {}) {
    TextBuffer buffer;
    writeJsonText(value, buffer, options);
    return std::string(buffer.view());
}

template <class T> std::string treeText(const T& value, const EncodeOptions& options = {}) {
    return writeJson(encodeJson(value, options));
}

struct Labelled {
    const char* label;
    std::string text;
};

TEST(JsonWriter, StringsAreEscapedAsTheTreeWriterDoes) {
    std::string controls;
    for (int c = 0; c < 0x20; ++c)
        controls.push_back(static_cast<char>(c));
    const Labelled cases[] = {
        {"empty", ""},
        {"plain", "plain text"},
        {"quote and backslash", R"(say "hi" \ back\slash\)"},
        {"every control character", controls},
        {"delete is not escaped", "a\x7f"
                                  "b"},
        {"two-byte", "\xC3\xA9t\xC3\xA9"},
        {"three-byte edges", "\xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80 \xEF\xBF\xBF"},
        {"four-byte edges", "\xF0\x90\x80\x80 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},
        {"stray continuation", "a\x80"
                               "b"},
        {"truncated two-byte at end", "abc\xC3"},
        {"truncated three-byte", "\xE2\x82"
                                 "x"},
        {"overlong slash", "\xC0\xAF"},
        {"overlong three-byte", "\xE0\x80\xAF"},
        {"surrogate", "\xED\xA0\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80"},
        {"lead F5", "\xF5\x80\x80\x80"},
        {"invalid among valid and escapes", "\"\xC3\xA9\xFF\n\xE2\x82\xAC\xC3"},
        {"a NUL inside", std::string("a\0b", 3)},
    };
    for (const Labelled& c : cases) {
        EXPECT_EQ(written(c.text), treeText(c.text)) << c.label;
        // Keys take the same escapes.
        const std::map<std::string, int> keyed{{c.text, 1}};
        EXPECT_EQ(written(keyed), treeText(keyed)) << c.label << " as a key";
    }
}

TEST(JsonWriter, ByteSoupMatchesTheTreeWriter) {
    // Short strings drawn from the bytes where UTF-8 checks and escapes decide, from a fixed seed.
    const unsigned char alphabet[] = {'a',  '"',  '\\', '\n', 0x01, 0x1F, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                      0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    std::uint32_t state = 12345;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int n = 0; n < 20000; ++n) {
        std::string text(next() % 7, ' ');
        for (char& c : text)
            c = static_cast<char>(alphabet[next() % std::size(alphabet)]);
        ASSERT_EQ(written(text), treeText(text)) << "string #" << n;
    }
}

TEST(JsonWriter, NumbersTakeTheTreeWritersForms) {
    const double cases[] = {0,
                            -0.0,
                            1,
                            -1,
                            0.1,
                            -2.5,
                            1e-7,
                            0.000123,
                            123456789.125,
                            1e15,
                            1e16,
                            1e21,
                            9007199254740991.0,
                            9007199254740992.0,
                            -9007199254740992.0,
                            1.0 / 3,
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::max(),
                            -std::numeric_limits<double>::max()};
    for (double value : cases) {
        EXPECT_EQ(written(value), treeText(value)) << value;
        if (std::fabs(value) <= std::numeric_limits<float>::max()) {
            EXPECT_EQ(written(static_cast<float>(value)), treeText(static_cast<float>(value))) << value;
        }
    }
    const std::int64_t signedCases[] = {0, -1, std::numeric_limits<std::int64_t>::min(),
                                        std::numeric_limits<std::int64_t>::max()};
    for (std::int64_t value : signedCases)
        EXPECT_EQ(written(value), treeText(value)) << value;
    EXPECT_EQ(written(std::numeric_limits<std::uint64_t>::max()),
              treeText(std::numeric_limits<std::uint64_t>::max()));
    EXPECT_EQ(written(std::uint8_t{200}), treeText(std::uint8_t{200}));
    EXPECT_EQ(written(std::int16_t{-300}), treeText(std::int16_t{-300}));
}

// Records shaped like the model's: keys out of order in the table, nesting, optionals, binary data,
// maps and enumerations with payloads.
struct Leaf {
    double zeta = 1;
    bool alpha = true;
    std::optional<std::string> middle;

    bool operator==(const Leaf&) const = default;
    static constexpr auto codingFields() {
        return std::tuple{field("zeta", &Leaf::zeta), field("alpha", &Leaf::alpha),
                          field("middle", &Leaf::middle)};
    }
};

struct Pick {
    std::variant<bool, std::string, NodeID, std::monostate, Leaf> value;
    static constexpr std::string_view typeName = "Pick";
    static constexpr std::array<std::string_view, 5> caseNames{"bool", "string", "node", "none", "leaf"};
    bool operator==(const Pick&) const = default;
};

struct Branch {
    std::vector<Leaf> leaves;
    Leaf Leaf_;
    std::map<std::string, Pick> picks;
    std::set<std::string> tags;
    std::vector<std::optional<std::int64_t>> gaps;
    std::optional<Point> where;
    Rect bounds;
    AffineTransform transform;
    Bytes data;
    std::u16string characters;
    Json raw;

    bool operator==(const Branch&) const = default;
    static constexpr auto codingFields() {
        return std::tuple{field("leaves", &Branch::leaves), field("Leaf", &Branch::Leaf_),
                          field("picks", &Branch::picks),   field("tags", &Branch::tags),
                          field("gaps", &Branch::gaps),     field("where", &Branch::where),
                          field("bounds", &Branch::bounds), field("transform", &Branch::transform),
                          field("data", &Branch::data),     field("characters", &Branch::characters),
                          field("raw", &Branch::raw)};
    }
};

TEST(JsonWriter, RecordsListsMapsAndCasesMatchTheTree) {
    Branch empty;
    Branch full;
    full.leaves = {Leaf{}, Leaf{0.5, false, "note \xFF"}};
    full.Leaf_.middle = "";
    full.picks = {{"b", Pick{true}},
                  {"s", Pick{std::string("text")}},
                  {"n", Pick{NodeID(7, 3)}},
                  {"0", Pick{std::monostate{}}},
                  {"\xC3\xA9", Pick{Leaf{2, true, std::nullopt}}}};
    full.tags = {"z", "a", "m"};
    full.gaps = {1, std::nullopt, -3};
    full.where = Point{0.25, -1e-9};
    full.bounds = {{1.5, 2}, {3, 4.75}};
    full.transform = {1, 0.5, -0.5, 1, 1e300, -7};
    full.data.data = {0, 1, 2, 250, 255};
    full.characters = u"caf\u00e9 \U0001F600 \xD800 lone";
    full.raw = Json::parse(R"({"b":[1,2.5,null],"a":"x"})");
    for (const Branch* b : {&empty, &full})
        EXPECT_EQ(written(*b), treeText(*b));
    const std::vector<Branch> both{empty, full};
    EXPECT_EQ(written(both), treeText(both));
}

TEST(JsonWriter, NonFiniteNumbersFailWithTheTreesCodingPath) {
    Branch b;
    b.leaves = {Leaf{}, Leaf{std::numeric_limits<double>::infinity(), true, std::nullopt}};
    std::string treePath;
    std::string treeMessage;
    try {
        (void)encodeJson(b);
    } catch (const EncodingError& e) {
        treePath = e.codingPath();
        treeMessage = e.what();
    }
    ASSERT_EQ(treePath, "leaves/1/zeta");
    TextBuffer buffer;
    try {
        writeJsonText(b, buffer);
        ADD_FAILURE() << "no error";
    } catch (const EncodingError& e) {
        EXPECT_EQ(e.codingPath(), treePath);
        EXPECT_EQ(e.what(), treeMessage);
    }
    EXPECT_EQ(buffer.size(), 0u) << "a failed write leaves nothing behind";
}

TEST(JsonWriter, ValuesFollowEachOtherWithCommasAcrossBuffers) {
    TextBuffer first;
    TextBuffer second;
    {
        JsonWriter w(first);
        w.beginArray();
        w.integer(1);
        w.continueIn(second);
        w.string("two");
        w.beginObject();
        w.key("k");
        w.null();
        w.endObject();
        w.endArray();
    }
    EXPECT_EQ(first.view(), "[1");
    EXPECT_EQ(second.view(), R"(,"two",{"k":null}])");
}

} // namespace jsonwritertest
} // namespace pelto
