#include "core/document/file/Payload.h"
#include "core/coding/Record.h"
#include "core/document/file/PayloadMigration.h"

#include "core/document/file/FileError.h"

#include "../model/RecordChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pelto::DocumentFile {
namespace payloadtest {

using pelto::testing::decodeFailure;
using pelto::testing::keysOf;

Node moodboardFrame(MoodboardService service) {
    Node frame = Node::make(NodeKind::frame, NodeID(1, 2), "Board");
    MoodboardSource source;
    source.link.service = service;
    source.link.board = "board";
    frame.moodboard = Cow<MoodboardSource>(source);
    return frame;
}

CommentThread thread(std::string id, std::optional<double> firstDate) {
    CommentThread t;
    t.id = std::move(id);
    if (firstDate)
        t.messages.push_back(CommentMessage("m", "Ann", "a", false, "hi", Date{*firstDate}));
    return t;
}

TEST(Payload, EmptyObjectReadsAsSchemaDefaultWithCommentsAbsent) {
    pelto::testing::expectEmptyObjectReadsAsDefault<Payload>([](Payload& p) { p.comments.reset(); });
    const Payload d = Payload::schemaDefault();
    EXPECT_EQ(d.version, 6);
    ASSERT_TRUE(d.comments.has_value()) << "the default lists comments, empty";
    EXPECT_TRUE(d.comments->empty());
}

TEST(Payload, WritesTheTwelveKeysInSortedOrder) {
    Payload p = Payload::schemaDefault();
    const std::string text = encodePayload(p);
    EXPECT_EQ(text, R"({"collections":[],"comments":[],"entryStamps":{},"idCounters":{},"name":"",)"
                    R"("nodes":[],"pages":[],"styles":[],"syncClock":0,"syncStamps":{},"variables":[],)"
                    R"("version":6})");
    EXPECT_EQ(keysOf(parseJson(text)).size(), 12u);
    p.comments.reset();
    EXPECT_FALSE(keysOf(encodeJson(p)).contains("comments")) << "an absent comment list is not written";
}

TEST(Payload, StrictReadRequiresEveryKeyButComments) {
    const Json complete = encodeJson(Payload::schemaDefault());
    for (const auto& [key, value] : complete.items()) {
        Json tree = complete;
        tree.erase(key);
        const std::string expected =
            key == "comments" ? "(no error)" : "No value for \"" + key + "\" and no default.";
        EXPECT_EQ(decodeFailure<Payload>(tree), expected) << key;
    }
    Json tree = complete;
    tree["idCounters"] = {{"7", -1}};
    EXPECT_EQ(decodeFailure<Payload>(tree), "-1 does not fit UInt32");
    tree = complete;
    tree["version"] = "6";
    EXPECT_EQ(decodeFailure<Payload>(tree), "Expected Double, found String");
}

TEST(Payload, DecimalKeysSortAsText) {
    Payload p;
    p.idCounters = {{"9", 1}, {"10", 2}};
    p.syncStamps = {{"9", {{"name", {1, 9}}}}, {"10", {{"name", {2, 10}}}}};
    const std::string text = encodePayload(p);
    EXPECT_NE(text.find(R"("idCounters":{"10":2,"9":1})"), std::string::npos) << text;
    EXPECT_LT(text.find(R"("10":{"name")"), text.find(R"("9":{"name")")) << text;
}

TEST(Payload, VersionIsSixOnlyWithAPhotosMoodboard) {
    struct Case {
        const char* label;
        std::vector<Node> nodes;
        std::int64_t version;
    };
    const Case cases[] = {
        {"no layers", {}, 5},
        {"plain frame", {Node::make(NodeKind::frame, NodeID(1, 1))}, 5},
        {"arena board", {moodboardFrame(MoodboardService::arena)}, 5},
        {"folder board", {moodboardFrame(MoodboardService::folder)}, 5},
        {"photos board", {moodboardFrame(MoodboardService::photos)}, 6},
        {"photos board among others",
         {moodboardFrame(MoodboardService::arena), moodboardFrame(MoodboardService::photos)},
         6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(payloadVersion(c.nodes), c.version) << c.label;
}

TEST(Payload, CommentsSortByFirstMessageDateThenId) {
    std::vector<CommentThread> threads{thread("b", 5), thread("z", std::nullopt), thread("a", 5),
                                       thread("c", -100), thread("y", std::nullopt)};
    sortComments(threads);
    std::vector<std::string> ids;
    for (const auto& t : threads)
        ids.push_back(t.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"y", "z", "c", "a", "b"}));
}

TEST(Payload, NonFiniteNumberFailsTheWrite) {
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        Payload p;
        Node node(NodeID(1, 3), NodeKind::rectangle, "R");
        node.setX(bad);
        p.nodes.push_back(node);
        EXPECT_THROW((void)encodePayload(p), EncodingError) << bad;
    }
}

TEST(Payload, LayersAreWrittenCompactly) {
    Payload p;
    p.nodes.push_back(Node(NodeID(1, 3), NodeKind::rectangle, "R"));
    EXPECT_EQ(encodeJson(p)["nodes"][0], parseJson(R"({"id":4294967299,"kind":"rectangle","name":"R"})"));
}

TEST(Migrations, TableHoldsStepsForVersionsOneToFive) {
    std::vector<std::int64_t> sources;
    for (const auto& [source, step] : migrations())
        sources.push_back(source);
    EXPECT_EQ(sources, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(&migrations(), &migrations()) << "built once";
}

TEST(Migrations, BringTheTreeToTheCurrentVersion) {
    struct Case {
        const char* json;
        const char* error; // nullptr: migrates to version 6
    };
    const Case cases[] = {
        {R"({})", nullptr},
        {R"({"version":null})", nullptr},
        {R"({"version":"7"})", nullptr},
        {R"({"version":2})", nullptr},
        {R"({"version":-4})", nullptr},
        {R"({"version":6})", nullptr},
        {R"({"version":6.5})", nullptr},
        {R"({"version":7})", "This file was saved by a newer version of Pelto (format 7)."},
        {R"({"version":1e30})",
         "This file was saved by a newer version of Pelto (format 9223372036854775807)."},
    };
    for (const Case& c : cases) {
        Json tree = parseJson(c.json);
        try {
            migrate(tree.get_ref<Json::object_t&>());
            EXPECT_EQ(c.error, nullptr) << c.json;
            EXPECT_EQ(tree["version"], 6) << c.json;
        } catch (const FileError& e) {
            ASSERT_NE(c.error, nullptr) << c.json << ": " << e.what();
            EXPECT_EQ(e.kind(), FileError::Kind::newerVersion);
            EXPECT_EQ(e.errorDescription(), c.error);
        }
    }
}

TEST(FileError, TextsAreFullSentences) {
    EXPECT_EQ(FileError::newerVersion(7).errorDescription(),
              "This file was saved by a newer version of Pelto (format 7).");
    EXPECT_EQ(FileError::newerVersion(7).version(), 7);
    EXPECT_EQ(FileError::missingDocument().errorDescription(), "The file does not contain a document.");
    EXPECT_EQ(FileError::missingDocument().kind(), FileError::Kind::missingDocument);
}

} // namespace payloadtest
} // namespace pelto::DocumentFile
