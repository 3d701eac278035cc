// The second parser of the reader's fast road against the plain one: on crafted texts, on every
// written sample, and through the whole fast road against the plain road.

#include "core/document/file/SimdJsonTree.h"

#include "core/coding/Record.h"
#include "core/document/file/PayloadDecoder.h"

#include "ComponentFixtures.h"
#include "DocumentFileSamples.h"
#include "PayloadSamples.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <variant>
#include <vector>

namespace pelto::DocumentFile {
namespace {

/// Equal values of equal JSON kinds all the way down: a signed and an unsigned 1 compare equal as
/// values but not here.
bool sameTree(const Json& a, const Json& b) {
    if (a.type() != b.type())
        return false;
    if (a.is_object()) {
        if (a.size() != b.size())
            return false;
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
            if (ia.key() != ib.key() || !sameTree(ia.value(), ib.value()))
                return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!sameTree(a[i], b[i]))
                return false;
        }
        return true;
    }
    if (a.is_number_float()) {
        // Bit for bit, so that -0.0 and 0.0 differ.
        const double x = a.get<double>();
        const double y = b.get<double>();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    return a == b;
}

/// The plain parser's tree, or nothing when it refuses the text.
std::optional<Json> plainTree(std::string_view text) {
    try {
        return parseJson(text);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

std::string nested(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

TEST(SimdJsonTree, ReadsEveryTextAsThePlainParserOrRefusesIt) {
    enum class Simd { reads, refuses, either };
    struct Case {
        const char* label;
        std::string text;
        Simd simd;
    };
    const Case cases[] = {
        {"empty containers", R"({"a":{},"b":[]})", Simd::reads},
        {"integers of every width",
         "[0,1,-1,9223372036854775807,-9223372036854775808,18446744073709551615,9223372036854775808]",
         Simd::reads},
        {"doubles", "[1.5,-0.0,0.0,1e-400,5e-324,1.7976931348623157e308,0.1,1E5,2.5e+3,-7e-1]", Simd::reads},
        {"an integer past 64 bits", "[18446744073709551616]", Simd::refuses},
        {"a negative integer past 64 bits", "[-9223372036854775809]", Simd::either},
        {"a double too large", "[1e309]", Simd::refuses},
        {"escapes", R"(["a\"b\\c\/d\b\f\n\r\t","\u00e9\ud83d\ude00","\u0000x"])", Simd::reads},
        {"raw UTF-8", "[\"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80\",\"\x7F\"]", Simd::reads},
        {"a lone high surrogate", R"(["\uD800"])", Simd::refuses},
        {"a lone low surrogate", R"(["\uDC00x"])", Simd::refuses},
        {"a high surrogate before a plain escape", R"(["\uD800\u0041"])", Simd::refuses},
        {"two high surrogates", R"(["\uD800\uD800"])", Simd::refuses},
        {"a bad escape", R"(["\x"])", Simd::refuses},
        {"a short unicode escape", R"(["\u12"])", Simd::refuses},
        {"a byte that is never UTF-8", "[\"\xFF\"]", Simd::refuses},
        {"an overlong slash", "[\"\xC0\xAF\"]", Simd::refuses},
        {"a surrogate spelled in UTF-8", "[\"\xED\xA0\x80\"]", Simd::refuses},
        {"a cut sequence", "[\"\xE2\x82\"]", Simd::refuses},
        {"a control character in a string", std::string("[\"a\x01\"]"), Simd::refuses},
        {"a repeated key keeps the last", R"({"a":1,"b":true,"a":"two"})", Simd::reads},
        {"keys out of order", R"({"b":null,"a":[false]})", Simd::reads},
        {"white space around everything", " \t\r\n[ 1 , { \"a\" : 2 } ] \n", Simd::reads},
        {"a form feed as white space", "[1\f]", Simd::refuses},
        {"a trailing comma", "[1,]", Simd::refuses},
        {"a trailing comma in an object", R"({"a":1,})", Simd::refuses},
        {"a missing colon", R"({"a" 1})", Simd::refuses},
        {"a leading zero", "[01]", Simd::refuses},
        {"a bare point", "[1.]", Simd::refuses},
        {"a bare minus", "[-]", Simd::refuses},
        {"a short literal", "[tru]", Simd::refuses},
        {"a long literal", "[truex]", Simd::refuses},
        {"NaN", "[NaN]", Simd::refuses},
        {"single quotes", "['a']", Simd::refuses},
        {"a comment", "/* c */[1]", Simd::refuses},
        {"text after the value", "[1]x", Simd::refuses},
        {"two values", "[1] [2]", Simd::refuses},
        {"nothing", "", Simd::refuses},
        {"white space alone", "  ", Simd::refuses},
        {"an unclosed array", "[1,2", Simd::refuses},
        {"an unclosed string", "[\"abc", Simd::refuses},
        {"a byte order mark", "\xEF\xBB\xBF[1]", Simd::either},
        {"a top-level scalar", "\"nodes\"", Simd::either},
        {"nested 1,000 deep", nested(1'000), Simd::reads},
        {"nested 5,000 deep", nested(5'000), Simd::refuses},
    };
    for (const Case& c : cases) {
        const std::optional<Json> plain = plainTree(c.text);
        const std::optional<Json> simd = simdJsonTree(c.text);
        if (c.simd != Simd::either) {
            EXPECT_EQ(simd.has_value(), c.simd == Simd::reads) << c.label;
        }
        if (!simd)
            continue;
        ASSERT_TRUE(plain) << c.label << ": simdjson reads what the plain parser refuses";
        EXPECT_TRUE(sameTree(*simd, *plain)) << c.label << "\n" << simd->dump() << "\n" << plain->dump();
    }
}

TEST(SimdJsonTree, MinusZeroDecodesAsThePlainParserReadsIt) {
    // The one place the trees differ in kind: the plain parser keeps "-0" as a signed integer.
    const std::string text = "[-0]";
    const Json simd = simdJsonTree(text).value();
    const Json plain = parseJson(text);
    EXPECT_EQ(simd, plain);
    EXPECT_EQ(decodeJson<std::vector<double>>(simd), decodeJson<std::vector<double>>(plain));
    EXPECT_EQ(decodeJson<std::vector<std::int64_t>>(simd), decodeJson<std::vector<std::int64_t>>(plain));
    EXPECT_EQ(decodeJson<std::vector<std::uint32_t>>(simd), decodeJson<std::vector<std::uint32_t>>(plain));
}

Document componentSample() {
    testing::ComponentDoc c;
    const NodeID button = c.component("Button");
    c.text(button, "Label", u"OK \u00e9");
    c.rect(button, "Back", [](Node& n) { n.fills.write().push_back(testing::solid(RGBA{0, 0.5, 1, 1})); });
    (void)c.instance(button);
    return std::move(c.doc);
}

/// Every document the file tests write, in compact and pretty form.
std::vector<std::pair<std::string, std::string>> writtenSamples() {
    std::vector<std::pair<std::string, std::string>> out;
    const auto add = [&](const std::string& label, const Payload& payload) {
        out.emplace_back(label, encodePayload(payload));
        out.emplace_back(label + " (pretty)", encodePayload(payload, true));
    };
    add("sample document", payload(testing::sampleDocument()));
    add("large document", payload(testing::largeDocument(400)));
    add("sample payload", testing::samplePayload(60));
    add("component fixture", payload(componentSample()));
    add("empty payload", Payload::schemaDefault());
    return out;
}

TEST(SimdJsonTree, ReadsEveryWrittenSampleAsThePlainParser) {
    for (const auto& [label, text] : writtenSamples()) {
        const std::optional<Json> simd = simdJsonTree(text);
        ASSERT_TRUE(simd) << label;
        EXPECT_TRUE(sameTree(*simd, parseJson(text))) << label;
    }
}

// ---- The whole fast road against the plain road

/// `text` with filler layers appended to its "nodes" and padding, so that it takes the fast road.
std::string onTheFastRoad(const std::string& text) {
    Json tree = parseJson(text);
    for (std::uint32_t i = 1; i <= fastRoadMinimumLayers + 1; ++i)
        tree["nodes"].push_back(encodeJson(Node(NodeID(999, i), NodeKind::rectangle, "filler")));
    std::string out = writeJson(tree);
    if (out.size() <= fastRoadMinimumBytes)
        out.insert(out.size() - 1, fastRoadMinimumBytes + 1 - out.size(), ' ');
    return out;
}

/// What the plain road alone reads: the payload, or the text of its error.
std::variant<Payload, std::string> plainRoad(const std::string& text) {
    try {
        return decodeJson<Payload>(parseJson(text));
    } catch (const Error& e) {
        return std::string(e.what());
    }
}

/// The fast road with its layers parsed by simdjson gives what it gives with the plain parser, and
/// what it gives is what the plain road reads.
void expectSameRoads(const std::string& label, const std::string& text) {
    std::vector<DecodeFallback> simdNotes;
    std::vector<DecodeFallback> plainNotes;
    const std::optional<Payload> simd = parallelDecode(text, &simdNotes, LayerParser::simdjson);
    const std::optional<Payload> plain = parallelDecode(text, &plainNotes, LayerParser::plain);
    EXPECT_EQ(simd, plain) << label;
    EXPECT_EQ(simdNotes, plainNotes) << label;
    if (simd) {
        const auto road = plainRoad(text);
        ASSERT_TRUE(std::holds_alternative<Payload>(road)) << label << ": " << std::get<std::string>(road);
        EXPECT_EQ(*simd, std::get<Payload>(road)) << label;
    }
}

TEST(FastRoad, ReadsEveryWrittenSampleAsThePlainRoad) {
    for (const auto& [label, text] : writtenSamples()) {
        const std::string large = onTheFastRoad(text);
        ASSERT_TRUE(parallelDecode(large)) << label;
        expectSameRoads(label, large);
    }
    const std::string generated = encodePayload(testing::samplePayload(6'000));
    ASSERT_TRUE(parallelDecode(generated));
    expectSameRoads("6,000 generated layers", generated);
}

TEST(FastRoad, ReadsCraftedLayersAsThePlainRoad) {
    const std::string text = encodePayload(testing::samplePayload(2'000));
    // Layer 1502 is named "plain 1502"; each case changes that layer alone.
    const std::string name = R"("name":"plain 1502")";
    ASSERT_NE(text.find(name), std::string::npos);
    const auto withName = [&](const std::string& replacement) {
        std::string out = text;
        return out.replace(out.find(name), name.size(), replacement);
    };
    const auto withKey = [&](const std::string& keyAndValue) { return withName(keyAndValue + "," + name); };
    struct Case {
        const char* label;
        std::string text;
        bool fast; // whether the fast road reads it
    };
    const Case cases[] = {
        {"the sample itself", text, true},
        {"an escaped NUL and a surrogate pair", withName(R"("name":"a\u0000b\ud83d\ude00")"), true},
        {"a high surrogate before a plain escape", withName(R"("name":"\uD800\u0041")"), false},
        {"a lone low surrogate", withName(R"("name":"\uDC00")"), false},
        {"a byte that is never UTF-8", withName("\"name\":\"\xFF\""), false},
        {"a control character", withName("\"name\":\"a\x01\""), false},
        {"a repeated name, the first one lost", withKey(R"("name":"first")"), true},
        {"a repeated name, the last one kept", withName(name + R"(,"name":"last")"), true},
        {"minus zero where a number belongs", withKey(R"("opacity":-0)"), true},
        {"a number that underflows", withKey(R"("opacity":1e-400)"), true},
        {"an integer past 64 bits", withKey(R"("opacity":18446744073709551616)"), true},
        {"a number too large", withKey(R"("opacity":1e309)"), false},
        {"an unknown key nested deeper than simdjson goes", withKey(R"("zz":)" + nested(3'000)), true},
        {"a value of the wrong kind", withKey(R"("opacity":"half")"), false},
        {"a kind that does not exist", withKey(R"("kind":"starfish")"), false},
        {"a trailing comma", withName(name + ","), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parallelDecode(c.text).has_value(), c.fast) << c.label;
        expectSameRoads(c.label, c.text);
        // Where the fast road gives up, the file still reads (or fails) as the plain road has it.
        std::string whole;
        try {
            whole = writeJson(encodeJson(decodePayload(c.text)));
        } catch (const Error& e) {
            whole = e.what();
        }
        const auto road = plainRoad(c.text);
        if (std::holds_alternative<Payload>(road)) {
            EXPECT_EQ(whole, writeJson(encodeJson(std::get<Payload>(road)))) << c.label;
        } else if (std::get<std::string>(road).find("not valid JSON") != std::string::npos) {
            // A decoding error sends the read on to the tolerant road, which has its own say.
            EXPECT_EQ(whole, std::get<std::string>(road)) << c.label;
        }
    }
}

} // namespace
} // namespace pelto::DocumentFile
