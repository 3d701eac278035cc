#include "core/document/file/PayloadDecoder.h"
#include "core/coding/Record.h"

#include "core/document/file/FileError.h"
#include "core/document/file/StoredZip.h"

#include "PayloadSamples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelto::DocumentFile {
namespace payloaddecodertest {

using pelto::testing::samplePayload;

/// The texts of the element ranges the scan finds, or "(nothing)".
std::vector<std::string> elementTexts(std::string_view text) {
    const auto ranges = nodeElementRanges(text);
    if (!ranges)
        return {"(nothing)"};
    std::vector<std::string> out;
    for (const ByteRange& r : ranges->elements)
        out.emplace_back(text.substr(r.begin, r.size()));
    return out;
}

using Texts = std::vector<std::string>;

TEST(NodeElementRanges, FindsTheTopLevelArrayPastStringsAndEscapes) {
    struct Case {
        const char* label;
        const char* json;
        Texts elements;
    };
    const Case cases[] = {
        {"two objects", R"({"nodes":[{"a":1},{"b":2}]})", {R"({"a":1})", R"({"b":2})"}},
        {"empty array", R"({"nodes":[]})", {}},
        {"empty array with space", R"({"nodes":[ ]})", {}},
        {"white space everywhere", "{ \"nodes\" \t:\r\n [ {} ,\n{ } ] }", {"{}", "{ }"}},
        {"brackets in strings", R"({"nodes":[{"n":"}]"},{"n":"{["}]})", {R"({"n":"}]"})", R"({"n":"{["})"}},
        {"escaped quote in element", R"({"nodes":[{"n":"\"}"},{}]})", {R"({"n":"\"}"})", "{}"}},
        {"escaped backslash ends string", R"({"nodes":[{"n":"\\"},{}]})", {R"({"n":"\\"})", "{}"}},
        {"nested arrays and objects", R"({"nodes":[{"c":[[1],{"d":[]}]}]})", {R"({"c":[[1],{"d":[]}]})"}},
        {"array element", R"({"nodes":[[1,2],{}]})", {"[1,2]", "{}"}},
        {"key nodes inside a layer comes first",
         R"({"a":{"nodes":[{"x":1}]},"nodes":[{"y":2}]})",
         {R"({"y":2})"}},
        {"key nodes inside an array", R"({"a":[{"nodes":[{"x":1}]}],"nodes":[{"y":2}]})", {R"({"y":2})"}},
        {"string value nodes at the top level", R"({"name":"nodes","nodes":[{}]})", {"{}"}},
        {"string value nodes before a colon-less comma", R"({"k":"nodes" ,"nodes":[{}]})", {"{}"}},
        {"quoted nodes inside a string", R"({"name":"\"nodes\":[{}]","nodes":[{"z":0}]})", {R"({"z":0})"}},
        {"backslash before the key's quote", R"({"n":"\\","nodes":[{}]})", {"{}"}},
        {"nodes whose value is not an array", R"({"nodes":{"a":[{}]},"x":1})", {"(nothing)"}},
        {"longer key", R"({"nodesX":[{}]})", {"(nothing)"}},
        {"no nodes", R"({"name":"x"})", {"(nothing)"}},
        {"number element", R"({"nodes":[{},1]})", {"(nothing)"}},
        {"null element", R"({"nodes":[null,{}]})", {"(nothing)"}},
        {"true element", R"({"nodes":[true]})", {"(nothing)"}},
        {"string element", R"({"nodes":["x",{}]})", {"(nothing)"}},
        {"leading comma", R"({"nodes":[,{}]})", {"(nothing)"}},
        {"trailing comma", R"({"nodes":[{},]})", {"(nothing)"}},
        {"double comma", R"({"nodes":[{},,{}]})", {"(nothing)"}},
        {"missing comma", R"({"nodes":[{}{}]})", {"(nothing)"}},
        {"brace closes the array", R"({"nodes":[{}}, "x":1})", {"(nothing)"}},
        {"ends inside an element", R"({"nodes":[{"a":1)", {"(nothing)"}},
        {"ends inside a string", R"({"nodes":[{"a":"}]})", {"(nothing)"}},
        {"ends after an element", R"({"nodes":[{})", {"(nothing)"}},
        {"empty input", "", {"(nothing)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(elementTexts(c.json), c.elements) << c.label;
}

// The scan reads 64 bytes at a time: strings, escapes and runs of backslashes must be followed across
// the joins, whatever the place of the join.
TEST(NodeElementRanges, FollowsStringsAndEscapesAcrossEveryPlace) {
    const char* const bodies[] = {
        R"(}])", R"(\"}])", R"(\\)", R"(\\\\)", R"(\\\"]})", R"({[\"\\)", R"(\\\\\"}{)", "",
    };
    for (const char* body : bodies) {
        for (std::size_t filler = 0; filler < 140; ++filler) {
            const std::string first = "{\"n\":\"" + std::string(filler, 'x') + body + "\",\"c\":[{}]}";
            const std::string text = R"({"nodes":[)" + first + R"(,{"m":"]"}]})";
            EXPECT_EQ(elementTexts(text), (Texts{first, R"({"m":"]"})"})) << body << " after " << filler;
        }
    }
}

TEST(NodeElementRanges, ArrayRangeRunsFromBracketToBracket) {
    const std::string text = R"({"a":1,"nodes" : [ {"b":[]} ],"z":2})";
    const auto ranges = nodeElementRanges(text);
    ASSERT_TRUE(ranges);
    EXPECT_EQ(text.substr(ranges->array.begin, ranges->array.size()), R"([ {"b":[]} ])");
}

TEST(NodeElementRanges, WrittenPayloadsScanToTheirLayers) {
    const Payload p = samplePayload(60);
    const std::string text = encodePayload(p);
    const auto ranges = nodeElementRanges(text);
    ASSERT_TRUE(ranges);
    ASSERT_EQ(ranges->elements.size(), p.nodes.size());
    for (std::size_t i = 0; i < p.nodes.size(); ++i) {
        const std::string element = text.substr(ranges->elements[i].begin, ranges->elements[i].size());
        EXPECT_EQ(decodeJson<Node>(parseJson(element)), p.nodes[i]) << i;
    }
}

TEST(FastRoad, PartsAreTwiceTheProcessorsWithinTwoAndThirtyTwo) {
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 2}, {1, 2}, {2, 4}, {8, 16}, {16, 32}, {64, 32}};
    for (const auto& [processors, parts] : cases)
        EXPECT_EQ(fastRoadParts(processors), parts) << processors;
}

/// `text` padded with spaces before its final "}" to exactly `size` bytes.
std::string paddedTo(std::string text, std::size_t size) {
    EXPECT_LE(text.size(), size);
    text.insert(text.size() - 1, size - text.size(), ' ');
    return text;
}

/// A payload of `layers` bare rectangles, small enough to be padded to any size that matters.
std::string bareLayers(std::size_t layers) {
    Payload p;
    for (std::uint32_t i = 1; i <= layers; ++i)
        p.nodes.emplace_back(NodeID(3, i), NodeKind::rectangle, "r");
    return encodePayload(p);
}

TEST(FastRoad, TakesOnlyPayloadsAboveBothThresholds) {
    const std::string layers1001 = bareLayers(1'001);
    const std::string layers1000 = bareLayers(1'000);
    ASSERT_LT(layers1001.size(), 500'000u) << "the sample must be padded to reach the byte threshold";
    struct Case {
        const char* label;
        std::string text;
        bool fast;
    };
    const Case cases[] = {
        {"500,001 bytes, 1,001 layers", paddedTo(layers1001, 500'001), true},
        {"500,000 bytes, 1,001 layers", paddedTo(layers1001, 500'000), false},
        {"500,001 bytes, 1,000 layers", paddedTo(layers1000, 500'001), false},
    };
    for (const Case& c : cases) {
        const auto fast = parallelDecode(c.text);
        EXPECT_EQ(fast.has_value(), c.fast) << c.label;
        const Payload payload = decodePayload(c.text);
        if (fast) {
            EXPECT_EQ(*fast, payload) << c.label;
        }
    }
}

TEST(FastRoad, GivesThePlainRoadsPayload) {
    const Payload sample = samplePayload(6'000);
    const std::string text = encodePayload(sample);
    ASSERT_GT(text.size(), 500'000u);
    const auto fast = parallelDecode(text);
    ASSERT_TRUE(fast);
    const Payload plain = decodeJson<Payload>(parseJson(text));
    EXPECT_EQ(*fast, plain);
    EXPECT_EQ(plain, sample);
}

TEST(FastRoad, RefusesWhatThePlainRoadReadsDifferently) {
    const Payload sample = samplePayload(2'000);
    const std::string text = encodePayload(sample);
    const auto replace = [&](const std::string& from, const std::string& to) {
        std::string out = text;
        const std::size_t at = out.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return out.replace(at, from.size(), to);
    };
    struct Case {
        const char* label;
        std::string text;
    };
    const Case cases[] = {
        {"a layer of the wrong kind", replace(R"("kind":"star")", R"("kind":"starfish")")},
        {"a second nodes key after the layers", replace(R"("pages":)", R"("nodes":[],"pages":)")},
        {"a second nodes key spelled with an escape", replace(R"("pages":)", R"("node\u0073":[],"pages":)")},
        {"damaged text after the layers", replace(R"("syncClock":4)", R"("syncClock":4x)")},
        {"version 7", replace(R"("version":5)", R"("version":7)")},
        {"version 2", replace(R"("version":5)", R"("version":2)")},
        {"a missing key outside the layers", replace(R"("syncClock":4,)", "")},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(parallelDecode(c.text)) << c.label;
    }
    // The roads behind it decide: the duplicate key empties the layers, version 7 is refused.
    EXPECT_TRUE(decodePayload(cases[1].text).nodes.empty());
    EXPECT_THROW((void)decodePayload(cases[4].text), FileError);
}

/// The text of the error `decodePayload` throws, or "(no error)".
std::string decodeError(const std::string& text) {
    try {
        (void)decodePayload(text);
    } catch (const DecodingError& e) {
        return "decoding: " + e.text();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(DecodePayload, ChoosesTheRoadByWhatTheFileHolds) {
    const std::string complete = encodePayload(samplePayload(3));
    const auto edited = [&](auto edit) {
        Json tree = parseJson(complete);
        edit(tree);
        return writeJson(tree);
    };
    struct Case {
        const char* label;
        std::string text;
        const char* error;
        std::int64_t version; // when read
    };
    const Case cases[] = {
        {"complete version 5 reads as is", complete, "(no error)", 5},
        {"version 2 takes the tolerant road", edited([](Json& t) { t["version"] = 2; }), "(no error)", 6},
        {"no version runs every migration", edited([](Json& t) { t.erase("version"); }), "(no error)", 6},
        {"missing syncStamps", edited([](Json& t) { t.erase("syncStamps"); }), "(no error)", 6},
        {"null name", edited([](Json& t) { t["name"] = nullptr; }), "(no error)", 6},
        {"version 7 on the plain road", edited([](Json& t) { t["version"] = 7; }),
         "This file was saved by a newer version of Pelto (format 7).", 0},
        {"version 7 on the tolerant road", edited([](Json& t) {
             t["version"] = 7;
             t.erase("pages");
         }),
         "This file was saved by a newer version of Pelto (format 7).", 0},
        {"top-level array", "[1,2]", "The file does not contain a document.", 0},
        {"top-level string", R"("nodes")", "The file does not contain a document.", 0},
        {"a present value of the wrong kind", edited([](Json& t) { t["name"] = 3; }),
         "decoding: Expected String, found Number", 0},
        {"syntax error", complete.substr(0, complete.size() - 1), "", 0},
    };
    for (const Case& c : cases) {
        const std::string error = decodeError(c.text);
        if (std::string(c.error).empty()) {
            EXPECT_EQ(error.rfind("decoding: The given data was not valid JSON.", 0), 0u) << c.label << error;
            continue;
        }
        EXPECT_EQ(error, c.error) << c.label;
        if (error == "(no error)") {
            EXPECT_EQ(decodePayload(c.text).version, c.version) << c.label;
        }
    }
}

TEST(DecodePayload, TolerantRoadFillsWhatTheFileLacks) {
    Json tree = parseJson(encodePayload(samplePayload(3)));
    tree.erase("syncStamps");
    tree.erase("comments");
    tree["name"] = nullptr;
    tree["nodes"][1].erase("kind");
    const Payload p = decodePayload(writeJson(tree));
    EXPECT_EQ(p.name, "");
    EXPECT_TRUE(p.syncStamps.empty());
    EXPECT_FALSE(p.comments.has_value()) << "an optional stays absent";
    EXPECT_EQ(p.nodes[1].kind, NodeKind::rectangle) << "the layer's own default";
    EXPECT_EQ(p.nodes[1].name, samplePayload(3).nodes[1].name);
}

TEST(DecodePayload, KeepsTheDecodingErrorOfEachRoadItLeaves) {
    using Road = DecodeFallback::Road;
    const std::string small = encodePayload(samplePayload(3));
    const std::string large = encodePayload(samplePayload(2'000));
    const auto edited = [](const std::string& text, auto edit) {
        Json tree = parseJson(text);
        edit(tree);
        return writeJson(tree);
    };
    // The fast road decodes the layers in chunks, so its path counts from the start of a chunk.
    struct Expected {
        Road from;
        std::string pathEnd;
        std::string text;
    };
    struct Case {
        const char* label;
        std::string text;
        std::vector<Expected> fallbacks;
    };
    const Case cases[] = {
        {"a complete file leaves no road", small, {}},
        {"an old version is migrated, not refused", edited(small, [](Json& t) { t["version"] = 2; }), {}},
        {"a missing top-level key",
         edited(small, [](Json& t) { t.erase("syncStamps"); }),
         {{Road::plain, "syncStamps", R"(No value for "syncStamps" and no default.)"}}},
        {"a missing key in a layer of a large file",
         edited(large, [](Json& t) { t["nodes"][1500].erase("kind"); }),
         {{Road::fast, "/kind", R"(No value for "kind" and no default.)"},
          {Road::plain, "nodes/1500/kind", R"(No value for "kind" and no default.)"}}},
    };
    for (const Case& c : cases) {
        const DecodedPayload decoded = decodePayloadNoting(c.text);
        EXPECT_EQ(decoded.payload, decodePayload(c.text)) << c.label;
        ASSERT_EQ(decoded.fallbacks.size(), c.fallbacks.size()) << c.label;
        for (std::size_t i = 0; i < c.fallbacks.size(); ++i) {
            const DecodeFallback& got = decoded.fallbacks[i];
            const Expected& want = c.fallbacks[i];
            EXPECT_EQ(got.from, want.from) << c.label << " #" << i;
            EXPECT_TRUE(got.codingPath.ends_with(want.pathEnd))
                << c.label << " #" << i << ": " << got.codingPath;
            EXPECT_EQ(got.text, want.text) << c.label << " #" << i;
        }
    }
}

TEST(TimeDecode, ReportsThreeRowsForADocument) {
    const std::string payload = encodePayload(samplePayload(3));
    const std::string mime = "application/vnd.pelto";
    const auto bytes = [](const std::string& s) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    const std::vector<StoredZip::Entry> entries{{"mimetype", bytes(mime)}, {"document.json", bytes(payload)}};
    const auto archive = StoredZip::write(entries);
    const auto rows = timeDecode(archive);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].step, "unzip (document.json 0 MB, 2 entries)");
    EXPECT_EQ(rows[1].step, "fast JSONDecoder ok");
    EXPECT_EQ(rows[2].step, "decodePayload");

    const std::string old = R"({"version":2})";
    const std::vector<StoredZip::Entry> oldEntries{{"document.json", bytes(old)}};
    const auto oldRows = timeDecode(StoredZip::write(oldEntries));
    ASSERT_EQ(oldRows.size(), 3u);
    EXPECT_EQ(oldRows[1].step.rfind("fast JSONDecoder FAILED → slow tolerant path: ", 0), 0u)
        << oldRows[1].step;

    const std::vector<StoredZip::Entry> noDocument{{"mimetype", bytes(mime)}};
    const std::vector<TimingRow> notADocument{{"not a document", 0}};
    EXPECT_EQ(timeDecode(StoredZip::write(noDocument)), notADocument);
    EXPECT_EQ(timeDecode(bytes(payload)), notADocument);
}

} // namespace payloaddecodertest
} // namespace pelto::DocumentFile
