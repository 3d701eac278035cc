#include "core/document/styles/CommentThread.h"
#include "core/coding/Record.h"

#include "../model/RecordChecks.h"

#include <gtest/gtest.h>

namespace pelto {
namespace commentthreadtest {

using testing::decodeFailure;
using testing::keysOf;

CommentThread anchoredThread() {
    CommentThread t{"T:1",
                    NodeID(1, 1),
                    NodeID(1, 5),
                    {12.5, -3},
                    {412.5, 97},
                    {CommentMessage{"M1", "Ana", "u:ana", false, "@claude make it blue", Date{100}},
                     CommentMessage{"M2", "Claude", "agent:claude", true, "Working", Date{101}, true}},
                    false,
                    {"M1"}};
    t.deleted = {"M0"};
    return t;
}

TEST(CommentThread, NewThreadHasNoDeletedMessages) {
    const CommentThread t{"T", NodeID(3), std::nullopt, {1, 2}, {1, 2}, {}, true, {"M9"}};
    EXPECT_TRUE(t.deleted.empty());
    EXPECT_EQ(CommentThread::schemaDefault(), CommentThread());
    EXPECT_FALSE(CommentThread().anchor);
}

TEST(CommentThread, EqualityComparesEveryField) {
    const CommentThread base = anchoredThread();
    struct Case {
        const char* label;
        void (*edit)(CommentThread&);
    };
    const Case cases[] = {
        {"id", [](CommentThread& t) { t.id = "T:2"; }},
        {"page", [](CommentThread& t) { t.page = NodeID(1, 2); }},
        {"anchor absent", [](CommentThread& t) { t.anchor.reset(); }},
        {"anchor 0", [](CommentThread& t) { t.anchor = NodeID(0); }},
        {"offset", [](CommentThread& t) { t.offset.x = 12.500001; }},
        {"point", [](CommentThread& t) { t.point.y = 98; }},
        {"message text", [](CommentThread& t) { t.messages[1].text = "Done"; }},
        {"message order", [](CommentThread& t) { std::swap(t.messages[0], t.messages[1]); }},
        {"resolved", [](CommentThread& t) { t.resolved = true; }},
        {"handled", [](CommentThread& t) { t.handled.push_back("M2"); }},
        {"deleted", [](CommentThread& t) { t.deleted.clear(); }},
    };
    for (const Case& c : cases) {
        CommentThread edited = base;
        c.edit(edited);
        EXPECT_NE(edited, base) << c.label;
    }
    CommentThread withoutAnchor = base;
    withoutAnchor.anchor.reset();
    CommentThread alsoWithoutAnchor = base;
    alsoWithoutAnchor.anchor.reset();
    EXPECT_EQ(withoutAnchor, alsoWithoutAnchor);
}

TEST(CommentThreadCoding, KeysWritten) {
    const Json anchored = encodeJson(anchoredThread());
    EXPECT_EQ(keysOf(anchored), (std::set<std::string>{"id", "page", "anchor", "offset", "point", "messages",
                                                       "resolved", "handled", "deleted"}));
    EXPECT_EQ(anchored["anchor"], 4294967301u);
    EXPECT_EQ(anchored["offset"], parseJson("[12.5,-3]"));
    EXPECT_EQ(keysOf(anchored["messages"][0]),
              (std::set<std::string>{"id", "author", "authorID", "isAgent", "text", "date"}));
    EXPECT_EQ(anchored["messages"][1]["progress"], true);

    const Json plain = encodeJson(CommentThread());
    EXPECT_EQ(plain, parseJson(R"({"id":"","page":0,"offset":[0,0],"point":[0,0],"messages":[],)"
                               R"("resolved":false,"handled":[],"deleted":[]})"))
        << "no anchor key; the id lists are written also when empty";
}

TEST(CommentThreadCoding, RoundTrips) {
    CommentThread loose = anchoredThread();
    loose.anchor.reset();
    loose.offset = loose.point;
    loose.resolved = true;
    CommentThread bigIDs = anchoredThread();
    bigIDs.page = NodeID((1ull << 53) + 1);
    bigIDs.anchor = NodeID(0xFFFFFFFFFFFFFFFFull);
    for (const CommentThread& t : {anchoredThread(), loose, bigIDs, CommentThread()}) {
        const std::string text = writeJson(encodeJson(t));
        EXPECT_EQ(decodeJson<CommentThread>(parseJson(text)), t) << text;
        EXPECT_EQ(decodeJson<CommentThread>(parseJson(text), DecodeMode::tolerant), t) << text;
    }
}

TEST(CommentThreadCoding, MissingKeysReadAsTheirDefaults) {
    struct Case {
        const char* json;
        CommentThread expected;
    };
    const Case cases[] = {
        {R"({"id":"T","page":1})", CommentThread{"T", NodeID(1), std::nullopt, {}, {}, {}, false, {}}},
        {R"({"id":"T","page":1,"offset":[3,4]})",
         CommentThread{"T", NodeID(1), std::nullopt, {3, 4}, {3, 4}, {}, false, {}}},
        {R"({"id":"T","page":1,"offset":[3,4],"point":null,"anchor":null,"messages":null})",
         CommentThread{"T", NodeID(1), std::nullopt, {3, 4}, {3, 4}, {}, false, {}}},
        {R"({"id":"T","page":1,"point":[5,6]})",
         CommentThread{"T", NodeID(1), std::nullopt, {0, 0}, {5, 6}, {}, false, {}}},
        {R"({"id":"T","page":1,"anchor":0,"resolved":true,"handled":["a"],"unknown":[1]})",
         CommentThread{"T", NodeID(1), NodeID(0), {}, {}, {}, true, {"a"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeJson<CommentThread>(parseJson(c.json)), c.expected) << c.json;
        EXPECT_EQ(decodeJson<CommentThread>(parseJson(c.json), DecodeMode::tolerant), c.expected) << c.json;
    }
}

TEST(CommentThreadCoding, TolerantReadFillsIdAndPageFromTheSchemaDefault) {
    testing::expectEmptyObjectReadsAsDefault<CommentThread>();
    const CommentThread t = decodeJson<CommentThread>(
        parseJson(R"({"offset":[3,4],"messages":[{},{"id":"M2","text":"x"}]})"), DecodeMode::tolerant);
    EXPECT_EQ(t.id, "");
    EXPECT_EQ(t.page, NodeID(0));
    EXPECT_EQ(t.point, (Point{3, 4})) << "the offset, not the default's (0, 0)";
    ASSERT_EQ(t.messages.size(), 2u);
    EXPECT_EQ(t.messages[0], CommentMessage());
    EXPECT_EQ(t.messages[1].text, "x");
}

TEST(CommentThreadCoding, DecodingFailures) {
    struct Case {
        const char* json;
        DecodeMode mode;
        const char* error;
    };
    const Case cases[] = {
        {R"({"page":1})", DecodeMode::strict, "No value for \"id\" and no default."},
        {R"({"id":"T"})", DecodeMode::strict, "No value for \"page\" and no default."},
        {R"({"id":null,"page":1})", DecodeMode::strict, "No value for \"id\" and no default."},
        {R"({"id":"T","page":null})", DecodeMode::strict, "No value for \"page\" and no default."},
        {R"({"id":"T","page":"1"})", DecodeMode::strict, "Expected Double, found String"},
        {R"({"id":"T","page":-1})", DecodeMode::strict, "-1 does not fit UInt64"},
        {R"({"id":"T","page":1,"anchor":"5"})", DecodeMode::strict, "Expected Double, found String"},
        {R"({"id":"T","page":1,"offset":{"x":1,"y":2}})", DecodeMode::strict,
         "Expected Array<Any>, found Dictionary"},
        {R"({"id":"T","page":1,"point":[1]})", DecodeMode::strict, "Unkeyed container is at end"},
        {R"({"id":"T","page":1,"resolved":"no"})", DecodeMode::strict, "Expected Bool, found String"},
        {R"({"id":"T","page":1,"handled":[1]})", DecodeMode::strict, "Expected String, found Number"},
        {R"({"id":"T","page":1,"deleted":"M1"})", DecodeMode::strict, "Expected Array<Any>, found String"},
        {R"({"id":"T","page":1,"messages":[{"text":"no id"}]})", DecodeMode::strict,
         "No value for \"id\" and no default."},
        {R"({"messages":[{"date":"today"}]})", DecodeMode::tolerant, "Expected Double, found String"},
        {R"("T")", DecodeMode::tolerant, "Expected Dictionary<String, Any>, found String"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeFailure<CommentThread>(c.json, c.mode), c.error) << c.json;
}

} // namespace commentthreadtest
} // namespace pelto
