// The reader's fast road against its plain road: every written sample and crafted layers go through
// both, and the fast road either reads what the plain road reads or leaves the file to it.

#include "core/coding/Record.h"
#include "core/document/file/PayloadDecoder.h"

#include "ComponentFixtures.h"
#include "DocumentFileSamples.h"
#include "PayloadSamples.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace pelto::DocumentFile {
namespace payloadroadstest {

std::string nested(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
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

/// What the fast road gives is what the plain road reads; where it gives nothing, the whole read
/// is the plain road's, its error included.
void expectSameRoads(const std::string& label, const std::string& text) {
    const std::optional<Payload> fast = parallelDecode(text);
    const auto road = plainRoad(text);
    if (fast) {
        ASSERT_TRUE(std::holds_alternative<Payload>(road)) << label << ": " << std::get<std::string>(road);
        EXPECT_EQ(*fast, std::get<Payload>(road)) << label;
        return;
    }
    std::string whole;
    try {
        whole = writeJson(encodeJson(decodePayload(text)));
    } catch (const Error& e) {
        whole = e.what();
    }
    if (std::holds_alternative<Payload>(road)) {
        EXPECT_EQ(whole, writeJson(encodeJson(std::get<Payload>(road)))) << label;
    } else if (std::get<std::string>(road).find("not valid JSON") != std::string::npos) {
        // A decoding error sends the read on to the tolerant road, which has its own say.
        EXPECT_EQ(whole, std::get<std::string>(road)) << label;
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
        {"an unknown key nested 500 deep", withKey(R"("zz":)" + nested(500)), true},
        // Past what any reader takes from outside: refused before a tree is built, on every road.
        {"an unknown key nested 3,000 deep", withKey(R"("zz":)" + nested(3'000)), false},
        {"a value of the wrong kind", withKey(R"("opacity":"half")"), false},
        {"a kind that does not exist", withKey(R"("kind":"starfish")"), false},
        {"a trailing comma", withName(name + ","), false},
        {"a bad escape", withName(R"("name":"\x")"), false},
        {"a leading zero", withKey(R"("opacity":01)"), false},
        {"NaN", withKey(R"("opacity":NaN)"), false},
        // The layer scan takes a backslash to escape the next byte wherever it stands.
        {"brackets, escaped quotes and backslashes in a name", withName(R"("name":"]}\"[{\\")"), true},
        {"a backslash before a key's quote", withName(name + R"(,\"zz":1)"), false},
        {"a backslash between values", withName(name + R"(\,"zz":1)"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parallelDecode(c.text).has_value(), c.fast) << c.label;
        expectSameRoads(c.label, c.text);
    }
}

/// Every layer of `text` read straight from the text, without a tree, as the tree decoder reads it.
void expectLayersReadWithoutATree(const std::string& label, const std::string& text) {
    const std::optional<NodeElementRanges> ranges = nodeElementRanges(text);
    ASSERT_TRUE(ranges) << label;
    for (const ByteRange& range : ranges->elements) {
        const std::string element = text.substr(range.begin, range.size());
        const std::optional<Node> pulled = readJsonText<Node>(element);
        ASSERT_TRUE(pulled) << label << ": the pull reader declined " << element;
        EXPECT_EQ(*pulled, decodeJson<Node>(parseJson(element))) << label << ": " << element;
    }
}

TEST(FastRoad, ReadsEveryWrittenLayerWithoutATree) {
    for (const auto& [label, text] : writtenSamples())
        expectLayersReadWithoutATree(label, text);
    expectLayersReadWithoutATree("6,000 generated layers", encodePayload(testing::samplePayload(6'000)));
}

TEST(FastRoad, ReadsCraftedLayersWithoutATreeOrDeclines) {
    const std::string head = R"({"id":5,"kind":"rectangle")";
    struct Case {
        const char* label;
        std::string text;
        bool pulled; // whether the pull reader reads it; where it declines, the tree reads the chunk
    };
    const Case cases[] = {
        {"the layer alone", head + "}", true},
        {"a null name, which takes the kind's name", head + R"(,"name":null})", true},
        {"null fields, which keep their initial values", head + R"(,"fills":null,"opacity":null})", true},
        {"unknown keys", head + R"(,"zz":{"a":[true,null]},"name":"n"})", true},
        {"minus zero", head + R"(,"opacity":-0})", true},
        {"keys in any order", R"({"opacity":0.5,"name":"n","kind":"text","id":7})", true},
        {"a null id", R"({"id":null,"kind":"rectangle"})", false},
        {"no kind", R"({"id":5})", false},
        {"an id with a fraction", R"({"id":5.0,"kind":"rectangle"})", false},
        {"a kind that does not exist", R"({"id":5,"kind":"starfish"})", false},
        {"a name given twice", head + R"(,"name":"a","name":"b"})", false},
        {"a value of the wrong kind", head + R"(,"opacity":"half"})", false},
        {"an escaped key", head + R"(,"n\u0061me":"a"})", false},
        {"a number that underflows", head + R"(,"opacity":1e-400})", false},
    };
    for (const Case& c : cases) {
        const std::optional<Node> pulled = readJsonText<Node>(c.text);
        EXPECT_EQ(pulled.has_value(), c.pulled) << c.label;
        if (pulled) {
            EXPECT_EQ(*pulled, decodeJson<Node>(parseJson(c.text))) << c.label;
        }
    }
}

} // namespace payloadroadstest
} // namespace pelto::DocumentFile
