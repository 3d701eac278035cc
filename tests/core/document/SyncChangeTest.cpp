#include "core/coding/Record.h"
#include "core/document/sync/SyncBatch.h"

#include "../model/RecordChecks.h"

#include "TextBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelto {
namespace syncchangetest {

using testing::decodeFailure;
using testing::keysOf;
using testing::utf8;

Style sampleStyle() {
    Style s("S:1a2b3c4d", StyleKind::paint, "Brand");
    s.paints = {Paint::solid({1, 0, 0, 1}, 1)};
    return s;
}

CommentThread sampleThread() {
    CommentMessage m("M1", "Ann", "ann", false, "Hello @bo", Date::fromUnixTime(1000));
    return CommentThread("T1", NodeID(1, 1), std::nullopt, {10, 20}, {10, 20}, {m}, false, {});
}

TEST(SyncChangeCoding, EachCaseHasItsOneKeyObject) {
    struct Case {
        const char* label;
        SyncChange change;
        const char* json; ///< the exact text, or null when only the keys are checked
        std::set<std::string> payloadKeys;
    };
    VariableCollection collection("C:1", "Theme");
    const Case cases[] = {
        {"style deletion", SyncChange::style("S:1", std::nullopt), R"({"style":{"_0":"S:1"}})", {"_0"}},
        {"style", SyncChange::style("S:1a2b3c4d", sampleStyle()), nullptr, {"_0", "_1"}},
        {"variable deletion",
         SyncChange::variable("V:9", std::nullopt),
         R"({"variable":{"_0":"V:9"}})",
         {"_0"}},
        {"variable",
         SyncChange::variable("V:9", Variable("V:9", "bg", "C:1", VariableType::number)),
         nullptr,
         {"_0", "_1"}},
        {"collection", SyncChange::collection("C:1", collection), nullptr, {"_0", "_1"}},
        {"collection deletion",
         SyncChange::collection("C:1", std::nullopt),
         R"({"collection":{"_0":"C:1"}})",
         {"_0"}},
        {"document name",
         SyncChange::documentName("Landing"),
         R"({"documentName":{"_0":"Landing"}})",
         {"_0"}},
        {"image",
         SyncChange::image("ab", utf8("PNG")),
         R"({"image":{"data":"UE5H","hash":"ab"}})",
         {"hash", "data"}},
        {"comment", SyncChange::comment("T1", sampleThread()), nullptr, {"_0", "_1"}},
        {"comment deletion", SyncChange::comment("T1", std::nullopt), R"({"comment":{"_0":"T1"}})", {"_0"}},
        {"node",
         SyncChange::node({NodeChange::Kind::delete_, {NodeID(7), {}}, {}, {}, std::nullopt}),
         R"({"node":{"_0":{"groups":[],"kind":"delete","ref":{"path":[],"root":7},"values":""}}})",
         {"_0"}},
    };
    for (const Case& c : cases) {
        const Json tree = encodeJson(c.change);
        ASSERT_EQ(tree.size(), 1u) << c.label;
        const std::string caseName = std::string(SyncChange::caseNames[c.change.value.index()]);
        EXPECT_EQ(keysOf(tree), std::set<std::string>{caseName}) << c.label;
        EXPECT_EQ(keysOf(tree[caseName]), c.payloadKeys) << c.label;
        if (c.json) {
            EXPECT_EQ(writeJson(tree), c.json) << c.label;
        }
        EXPECT_EQ(decodeJson<SyncChange>(parseJson(writeJson(tree))), c.change) << c.label;
    }
}

TEST(SyncChangeCoding, CaseNamesAreWireVocabulary) {
    EXPECT_EQ(SyncChange::style("a", std::nullopt).kind(), SyncChange::Case::style);
    EXPECT_EQ(SyncChange::documentName("a").kind(), SyncChange::Case::documentName);
    EXPECT_EQ(SyncChange::caseNames[static_cast<std::size_t>(SyncChange::Case::comment)], "comment");
    EXPECT_EQ(SyncChange::caseNames[static_cast<std::size_t>(SyncChange::Case::image)], "image");
    EXPECT_EQ(SyncChange::documentName("x").nodeChange(), nullptr);
}

TEST(SyncChangeCoding, EqualityComparesCaseAndPayload) {
    const SyncChange a = SyncChange::style("S:1", sampleStyle());
    Style other = sampleStyle();
    other.name = "Other";
    EXPECT_NE(a, SyncChange::style("S:1", other));
    EXPECT_NE(a, SyncChange::style("S:1", std::nullopt));
    EXPECT_NE(SyncChange::variable("S:1", std::nullopt), SyncChange::style("S:1", std::nullopt));
    EXPECT_NE(SyncChange::image("h", utf8("a")), SyncChange::image("h", utf8("b")));
    EXPECT_EQ(SyncChange::image("h", utf8("a")), SyncChange::image("h", utf8("a")));
}

TEST(SyncChangeCoding, DecodingFailures) {
    const testing::FailureCase cases[] = {
        {R"({})", "Invalid number of keys found, expected one."},
        {R"({"renamed":{"_0":"x"}})", "Invalid number of keys found, expected one."},
        {R"({"documentName":{"_0":"a"},"style":{"_0":"b"}})", "Invalid number of keys found, expected one."},
        {R"({"style":{}})", "No value for \"_0\" and no default."},
        {R"({"style":{"_0":5}})", "Expected String, found Number"},
        {R"({"style":{"_0":"S:1","_1":[]}})", "Expected Dictionary<String, Any>, found Array"},
        {R"({"image":{"hash":"ab"}})", "No value for \"data\" and no default."},
        {R"({"image":{"hash":"ab","data":"U!5H"}})", "Expected Data, found String"},
        {R"({"documentName":"Landing"})", "Expected Dictionary<String, Any>, found String"},
        {R"({"node":{"_0":{"kind":"move","ref":{"root":1,"path":[]},"groups":[],"values":""}}})",
         "\"move\" is not a case of NodeChange.Kind."},
        {R"([])", "Expected Dictionary<String, Any>, found Array"},
    };
    for (const testing::FailureCase& c : cases)
        EXPECT_EQ(decodeFailure<SyncChange>(c.json), c.error) << c.json;
}

TEST(SyncChangeCoding, KeysBesideTheCaseAreIgnored) {
    const Json tree = parseJson(
        R"({"node":{"_0":{"kind":"update","ref":{"root":3,"path":[]},"groups":["name"],"values":"e30="}},"extra":1})");
    const SyncChange change = decodeJson<SyncChange>(tree);
    ASSERT_NE(change.nodeChange(), nullptr);
    EXPECT_EQ(change.nodeChange()->groups, std::vector<std::string>{"name"});
    EXPECT_EQ(change.nodeChange()->values, utf8("{}"));
}

TEST(SyncBatchCoding, KeysDefaultsAndRoundTrip) {
    testing::expectEmptyObjectReadsAsDefault<SyncBatch>();
    const SyncBatch batch{{(1ull << 53) + 1, 7},
                          {SyncChange::documentName("A"), SyncChange::style("S:1", std::nullopt)}};
    const Json tree = encodeJson(batch);
    EXPECT_EQ(keysOf(tree), (std::set<std::string>{"stamp", "changes"}));
    const std::string text = writeJson(tree);
    EXPECT_NE(text.find(R"("counter":9007199254740993)"), std::string::npos) << text;
    EXPECT_EQ(decodeJson<SyncBatch>(parseJson(text)), batch);
    const SyncBatch largest{{~0ull, ~0u}, {}};
    EXPECT_EQ(decodeJson<SyncBatch>(parseJson(writeJson(encodeJson(largest)))), largest);
}

TEST(SyncBatchCoding, OneBadChangeFailsTheWholeBatch) {
    const testing::FailureCase cases[] = {
        {R"({"stamp":{"counter":1,"client":2},"changes":[{"documentName":{"_0":"a"}},{"unknown":{}}]})",
         "Invalid number of keys found, expected one."},
        {R"({"changes":[]})", "No value for \"stamp\" and no default."},
        {R"({"stamp":{"counter":1,"client":2}})", "No value for \"changes\" and no default."},
        {R"({"stamp":{"counter":1,"client":4294967296},"changes":[]})", "4294967296 does not fit UInt32"},
        {R"({"stamp":{"counter":-1,"client":0},"changes":[]})", "-1 does not fit UInt64"},
    };
    for (const testing::FailureCase& c : cases)
        EXPECT_EQ(decodeFailure<SyncBatch>(c.json), c.error) << c.json;
}

} // namespace syncchangetest
} // namespace pelto
