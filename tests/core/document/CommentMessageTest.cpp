#include "core/document/styles/CommentMessage.h"
#include "core/coding/Record.h"

#include "../model/RecordChecks.h"

#include <gtest/gtest.h>

namespace pelto {
namespace commentmessagetest {

using testing::decodeFailure;
using testing::keysOf;

CommentMessage agentAnswer() {
    return CommentMessage{"6F1C2B0E-3D4A-4B5C-8D9E-0F1A2B3C4D5E",
                          "Claude",
                          "agent:claude",
                          true,
                          "Done: @Ana, see the two frames.",
                          Date{760000000.25},
                          true,
                          {NodeID(1, 2), NodeID(0xFFFFFFFFFFFFFFFFull)}};
}

TEST(CommentMessage, NewMessageHasNoProgressAndNoLayers) {
    const CommentMessage m{"M1", "Ana", "u:1", false, "Hi @claude", Date{5}};
    EXPECT_FALSE(m.progress);
    EXPECT_TRUE(m.nodes.empty());
    EXPECT_EQ(CommentMessage().date.unixTime(), 0) << "a message without date is at the Unix epoch";
    EXPECT_EQ(CommentMessage::schemaDefault(), CommentMessage());
}

TEST(CommentMessage, EqualityComparesEveryField) {
    const CommentMessage base = agentAnswer();
    struct Case {
        const char* label;
        void (*edit)(CommentMessage&);
    };
    const Case cases[] = {
        {"id", [](CommentMessage& m) { m.id += "x"; }},
        {"author", [](CommentMessage& m) { m.author = "claude"; }},
        {"authorID", [](CommentMessage& m) { m.authorID = "agent:Claude"; }},
        {"isAgent", [](CommentMessage& m) { m.isAgent = false; }},
        {"text", [](CommentMessage& m) { m.text += " "; }},
        {"date", [](CommentMessage& m) { m.date.sinceReferenceDate += 1e-6; }},
        {"progress", [](CommentMessage& m) { m.progress = false; }},
        {"nodes order", [](CommentMessage& m) { std::swap(m.nodes[0], m.nodes[1]); }},
    };
    for (const Case& c : cases) {
        CommentMessage edited = base;
        c.edit(edited);
        EXPECT_NE(edited, base) << c.label;
    }
}

TEST(CommentMessageCoding, ProgressAndNodesAreWrittenOnlyWhenSet) {
    CommentMessage plain = agentAnswer();
    plain.progress = false;
    plain.nodes.clear();
    EXPECT_EQ(keysOf(encodeJson(plain)),
              (std::set<std::string>{"id", "author", "authorID", "isAgent", "text", "date"}));
    const Json full = encodeJson(agentAnswer());
    EXPECT_EQ(keysOf(full), (std::set<std::string>{"id", "author", "authorID", "isAgent", "text", "date",
                                                   "progress", "nodes"}));
    EXPECT_EQ(full["progress"], true);
    EXPECT_EQ(writeJson(full["nodes"]), "[4294967298,18446744073709551615]");
    EXPECT_EQ(full["date"], 760000000.25) << "seconds since 2001-01-01, as a plain number";
    EXPECT_EQ(encodeJson(CommentMessage())["date"], -978307200.0);
}

TEST(CommentMessageCoding, RoundTrips) {
    CommentMessage plain = agentAnswer();
    plain.progress = false;
    plain.nodes.clear();
    CommentMessage unicode{"a", "Åsa Ünal", "u:å", false, "Ça va ? @ÉLODIE 👋", Date{-1.5}};
    for (const CommentMessage& m : {agentAnswer(), plain, unicode, CommentMessage()}) {
        EXPECT_EQ(decodeJson<CommentMessage>(parseJson(writeJson(encodeJson(m)))), m) << m.id;
        EXPECT_EQ(decodeJson<CommentMessage>(encodeJson(m), DecodeMode::tolerant), m) << m.id;
    }
}

TEST(CommentMessageCoding, OnlyTheIdIsRequired) {
    struct Case {
        const char* json;
        CommentMessage expected;
    };
    const Case cases[] = {
        {R"({"id":"m"})", CommentMessage{"m", "", "", false, "", Date::fromUnixTime(0)}},
        {R"({"id":"m","author":null,"isAgent":null,"date":null,"nodes":null,"progress":null})",
         CommentMessage{"m", "", "", false, "", Date::fromUnixTime(0)}},
        {R"({"id":"m","date":0,"progress":false,"nodes":[],"extra":{"x":1}})",
         CommentMessage{"m", "", "", false, "", Date{0}}},
        {R"({"text":"t","id":"m","nodes":[7]})",
         CommentMessage{"m", "", "", false, "t", Date::fromUnixTime(0), false, {NodeID(7)}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeJson<CommentMessage>(parseJson(c.json)), c.expected) << c.json;
        EXPECT_EQ(decodeJson<CommentMessage>(parseJson(c.json), DecodeMode::tolerant), c.expected) << c.json;
    }
}

TEST(CommentMessageCoding, TolerantReadOfAnEmptyObjectIsTheSchemaDefault) {
    testing::expectEmptyObjectReadsAsDefault<CommentMessage>();
}

TEST(CommentMessageCoding, DecodingFailures) {
    struct Case {
        const char* json;
        DecodeMode mode;
        const char* error;
    };
    const Case cases[] = {
        {R"({})", DecodeMode::strict, "No value for \"id\" and no default."},
        {R"({"id":null,"text":"x"})", DecodeMode::strict, "No value for \"id\" and no default."},
        {R"({"id":7})", DecodeMode::strict, "Expected String, found Number"},
        {R"({"id":"m","author":1})", DecodeMode::strict, "Expected String, found Number"},
        {R"({"id":"m","isAgent":"true"})", DecodeMode::strict, "Expected Bool, found String"},
        {R"({"id":"m","date":"2024-01-01T00:00:00Z"})", DecodeMode::strict, "Expected Double, found String"},
        {R"({"id":"m","progress":1})", DecodeMode::strict, "Expected Bool, found Number"},
        {R"({"id":"m","nodes":7})", DecodeMode::strict, "Expected Array<Any>, found Number"},
        {R"({"id":"m","nodes":[-1]})", DecodeMode::strict, "-1 does not fit UInt64"},
        {R"({"isAgent":0})", DecodeMode::tolerant, "Expected Bool, found Number"},
        {R"({"nodes":["1"]})", DecodeMode::tolerant, "Expected Double, found String"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeFailure<CommentMessage>(c.json, c.mode), c.error) << c.json;
}

} // namespace commentmessagetest
} // namespace pelto
