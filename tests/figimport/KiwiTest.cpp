#include "BoundedChild.h"
#include "TestTools.h"

#include "figimport/Kiwi.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace pelto {
namespace kiwitest {

using test::Bytes;

Bytes fromHex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

nlohmann::json fixture(const std::string& name) {
    std::ifstream in(std::string(PELTO_FIGIMPORT_FIXTURES) + "/" + name);
    return nlohmann::json::parse(in);
}

// The canonical text of make-vectors.js: present fields in schema order, floats by their bits.
std::string canon(const KiwiValue& value, const KiwiSchema::Field& field, const KiwiSchema& schema);

std::string canonObject(const KiwiObject& object, const KiwiSchema& schema) {
    std::vector<const KiwiObject::Slot*> slots;
    for (const auto& s : object.slots())
        slots.push_back(&s);
    std::ranges::sort(slots, {}, &KiwiObject::Slot::index);
    std::string out = "{";
    for (const auto* s : slots) {
        const auto& field = object.definition().fields[s->index];
        if (out.size() > 1)
            out += ",";
        out += field.name + "=" + canon(s->value, field, schema);
    }
    return out + "}";
}

std::string canonSingle(const KiwiValue& value, std::int32_t type, const KiwiSchema& schema) {
    if (const auto* b = std::get_if<bool>(&value.v))
        return *b ? "true" : "false";
    if (const auto* i = std::get_if<std::int64_t>(&value.v))
        return std::to_string(*i);
    if (const auto* u = std::get_if<std::uint64_t>(&value.v))
        return std::to_string(*u);
    if (const auto* f = std::get_if<float>(&value.v)) {
        if (std::isnan(*f))
            return "nan";
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "f%08x", std::bit_cast<std::uint32_t>(*f));
        return buffer;
    }
    if (const auto* s = std::get_if<std::string>(&value.v))
        return nlohmann::json(*s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (const auto* e = std::get_if<KiwiValue::EnumCase>(&value.v))
        return "e" + e->name;
    if (const KiwiObject* o = value.asObject())
        return canonObject(*o, schema);
    (void)type;
    return "?";
}

std::string canon(const KiwiValue& value, const KiwiSchema::Field& field, const KiwiSchema& schema) {
    if (const auto* bytes = value.asBytes()) {
        std::ostringstream out;
        out << "x";
        for (std::uint8_t b : *bytes)
            out << std::hex << std::setw(2) << std::setfill('0') << int{b};
        return out.str();
    }
    if (const auto* array = value.asArray()) {
        std::string out = "[";
        for (const auto& e : *array)
            out += (out.size() > 1 ? "," : "") + canonSingle(e, field.type, schema);
        return out + "]";
    }
    return canonSingle(value, field.type, schema);
}

TEST(Kiwi, DecodesWhatTheReferenceEncoderWrites) {
    const nlohmann::json vectors = fixture("kiwi-vectors.json");
    const KiwiSchema schema(fromHex(vectors["schema"]));
    ASSERT_NE(schema.definition("All"), nullptr);
    ASSERT_GT(vectors["messages"].size(), 20u);
    for (const auto& m : vectors["messages"]) {
        const Bytes bytes = fromHex(m["hex"]);
        SCOPED_TRACE(m["hex"].get<std::string>());
        const KiwiMessage message = schema.decode(bytes, "All");
        // The JSON string escapes of node and nlohmann agree for the texts used.
        EXPECT_EQ(canonObject(message.root(), schema), m["expected"].get<std::string>());
    }
}

std::string errorText(const auto& body) {
    try {
        body();
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

// A schema of one message "M" whose fields are (name, type, isArray, id), built by hand.
Bytes schemaBytes(std::vector<std::tuple<std::string, std::int32_t, bool, std::uint32_t>> fields,
                  std::string extraStruct = {}) {
    Bytes out;
    const auto varuint = [&](std::uint32_t v) {
        do {
            std::uint8_t b = v & 0x7F;
            v >>= 7;
            out.push_back(static_cast<std::uint8_t>(b | (v ? 0x80 : 0)));
        } while (v);
    };
    const auto string = [&](const std::string& s) {
        test::append(out, s);
        out.push_back(0);
    };
    varuint(extraStruct.empty() ? 1 : 2);
    string("M");
    out.push_back(2);
    varuint(static_cast<std::uint32_t>(fields.size()));
    for (const auto& [name, type, isArray, id] : fields) {
        string(name);
        varuint(static_cast<std::uint32_t>(type) << 1 ^ static_cast<std::uint32_t>(type >> 31));
        out.push_back(isArray ? 1 : 0);
        varuint(id);
    }
    if (!extraStruct.empty()) {
        string(extraStruct);
        out.push_back(1);
        varuint(0);
    }
    return out;
}

TEST(Kiwi, ReadsTheWireEdges) {
    const KiwiSchema schema(schemaBytes(
        {{"u", -4, false, 1}, {"f", -5, false, 2}, {"l", -8, false, 3}, {"big", -4, false, 0xFFFFFFFF}}));
    const struct {
        const char* label;
        Bytes data;
        std::string expected;
    } cases[] = {
        {"no fields", {0x00}, "{}"},
        {"varuint of five bytes ending in 7F", {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}, "{u=4294967295}"},
        {"fifth byte ends the number", {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, "{u=4294967295}"},
        {"a single zero byte float", {0x02, 0x00, 0x00}, "{f=f00000000}"},
        {"repeated field keeps the last", {0x01, 0x05, 0x01, 0x06, 0x00}, "{u=6}"},
        {"nine-byte uint64",
         {0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00},
         "{l=18446744073709551615}"},
        {"field id 0xFFFFFFFF", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x07, 0x00}, "{big=7}"},
        {"trailing bytes ignored", {0x00, 0x12, 0x34}, "{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(canonObject(schema.decode(c.data, "M").root(), schema), c.expected);
    }
}

TEST(Kiwi, RefusesDamageWithTheRightSentence) {
    const std::string truncated = "The document data ends unexpectedly.";
    const KiwiSchema schema(schemaBytes(
        {{"u", -4, false, 1}, {"s", -6, false, 2}, {"arr", -1, true, 3}, {"empties", 1, true, 4}}, "Empty"));
    const struct {
        const char* label;
        Bytes data;
        std::string expected;
    } cases[] = {
        {"empty data", {}, truncated},
        {"string without its zero", {0x02, 'a', 'b'}, truncated},
        {"array count past the bytes left", {0x03, 0x05, 0x01}, truncated},
        {"empty structures beyond the bytes left", {0x04, 0x10, 0x00}, truncated},
        {"unknown field", {0x09, 0x00}, "The document data is damaged (unknown field 9 in M)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(errorText([&] { (void)schema.decode(c.data, "M"); }), c.expected);
    }
    EXPECT_EQ(errorText([&] { (void)schema.decode(Bytes{0}, "Nope"); }),
              "The document schema is damaged (no Nope).");
    EXPECT_EQ(errorText([&] { KiwiSchema s(Bytes{}); }), truncated);
    EXPECT_EQ(errorText([&] {
                  KiwiSchema s(Bytes{0x01, 'A', 0, 3, 0});
              }),
              "The document schema is damaged (kind).");
    EXPECT_EQ(errorText([&] {
                  KiwiSchema s(schemaBytes({{"x", 5, false, 1}}));
              }),
              "The document schema is damaged (type of M.x).");
    // Counts are checked against the bytes left before anything is reserved.
    EXPECT_EQ(errorText([&] { KiwiSchema s(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}); }), truncated);
    EXPECT_EQ(errorText([&] {
                  KiwiSchema s(Bytes{0x01, 'A', 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
              }),
              truncated);
    // A schema of no definitions is valid; decoding anything with it names the missing root.
    const KiwiSchema none(Bytes{0x00});
    EXPECT_EQ(errorText([&] { (void)none.decode(Bytes{0}, "Message"); }),
              "The document schema is damaged (no Message).");
}

TEST(Kiwi, NestingStopsAboveRealDocumentsWithAMessageSayingSo) {
    const std::string tooDeep = "The document data is damaged (nested more than " +
                                std::to_string(KiwiSchema::maxNesting) + " levels deep).";
    // A message holding itself: "child" of type 0 (M itself); each level takes a byte.
    const KiwiSchema schema(schemaBytes({{"child", 0, false, 1}}));
    const auto nested = [](int levels) {
        Bytes out;
        for (int i = 0; i < levels; ++i)
            out.push_back(0x01);
        out.insert(out.end(), static_cast<std::size_t>(levels + 1), 0x00);
        return out;
    };
    EXPECT_NO_THROW((void)schema.decode(nested(KiwiSchema::maxNesting - 1), "M"));
    EXPECT_EQ(errorText([&] { (void)schema.decode(nested(KiwiSchema::maxNesting), "M"); }), tooDeep);
    for (const int levels : {100000, 1000000})
        EXPECT_EQ(
            testing::runBounded([&] { return errorText([&] { (void)schema.decode(nested(levels), "M"); }); }),
            tooDeep)
            << levels;

    // 100,000 structures of one field each, every one holding the next, take no bytes at all.
    Bytes chain;
    const auto varuint = [&](std::uint32_t v) {
        do {
            const auto b = static_cast<std::uint8_t>(v & 0x7F);
            v >>= 7;
            chain.push_back(static_cast<std::uint8_t>(b | (v ? 0x80 : 0)));
        } while (v);
    };
    const int depth = 100000;
    varuint(depth);
    for (int d = 0; d < depth; ++d) {
        test::append(chain, "S" + std::to_string(d)), chain.push_back(0);
        chain.push_back(1); // structure
        chain.push_back(1); // one field
        chain.push_back('f'), chain.push_back(0);
        // The next structure, or the built-in uint (-4, zigzag 7) for the last.
        varuint(d + 1 < depth ? static_cast<std::uint32_t>(d + 1) << 1 : 7);
        chain.push_back(0), chain.push_back(1);
    }
    // In a child under a time limit: a decoder without a bound would end the process on its stack.
    EXPECT_EQ(testing::runBounded([&] {
                  const KiwiSchema structures(chain);
                  return errorText([&] { (void)structures.decode(Bytes{0x02}, "S0"); });
              }),
              tooDeep);
}

// An object's fields are gathered while the objects inside it decode theirs: each level must keep its
// own, in every order (nested object first, between fields, last), with a repeated field's later
// value winning and long strings (stored apart from the value) surviving the move to the arena.
TEST(Kiwi, NestedObjectsKeepTheirOwnFieldsWhereverTheyComeBetween) {
    const KiwiSchema schema(schemaBytes({{"a", -3, false, 1}, {"child", 0, false, 2}, {"b", -6, false, 3}}));
    const std::string longText = "a text longer than any small-string buffer";
    struct Case {
        const char* name;
        std::vector<std::string> order; // of "a", "child", "b", "again" (a second "a")
    };
    const std::vector<Case> cases{
        {"child first", {"child", "a", "b"}},
        {"child between", {"a", "child", "b"}},
        {"child last", {"b", "a", "child"}},
        {"field repeated around the child", {"a", "child", "again", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes;
        const auto text = [&](const std::string& t) { test::append(bytes, t), bytes.push_back(0); };
        const auto object = [&](int level, const auto& self) -> void {
            for (const std::string& f : c.order) {
                if (f == "a" || f == "again")
                    bytes.push_back(1),
                        bytes.push_back(static_cast<std::uint8_t>(2 * (f == "a" ? level : 10 + level)));
                else if (f == "b")
                    bytes.push_back(3), text(longText + std::to_string(level));
                else if (level < 3)
                    bytes.push_back(2), self(level + 1, self);
            }
            bytes.push_back(0);
        };
        object(1, object);
        const KiwiMessage message = schema.decode(bytes, "M");
        const bool repeated = std::ranges::find(c.order, "again") != c.order.end();
        const KiwiObject* o = &message.root();
        for (int level = 1; level <= 3; ++level) {
            ASSERT_NE(o, nullptr) << level;
            EXPECT_EQ(o->integer("a"), repeated ? 10 + level : level) << level;
            EXPECT_EQ(o->string("b"), longText + std::to_string(level)) << level;
            EXPECT_EQ(o->slots().size(), level < 3 ? 3u : 2u) << level;
            o = o->object("child");
        }
        EXPECT_EQ(o, nullptr);
        EXPECT_EQ(message.objectCount(), 3u);
    }
}

/// A schema of definitions given as (name, kind, fields of (name, type, is array, id)).
using FieldSpec = std::tuple<std::string, std::int32_t, bool, std::uint32_t>;
Bytes schemaOf(
    const std::vector<std::tuple<std::string, std::uint8_t, std::vector<FieldSpec>>>& definitions) {
    Bytes out;
    const auto varuint = [&](std::uint32_t v) {
        do {
            const auto b = static_cast<std::uint8_t>(v & 0x7F);
            v >>= 7;
            out.push_back(static_cast<std::uint8_t>(b | (v ? 0x80 : 0)));
        } while (v);
    };
    const auto string = [&](const std::string& text) { test::append(out, text), out.push_back(0); };
    varuint(static_cast<std::uint32_t>(definitions.size()));
    for (const auto& [name, kind, fields] : definitions) {
        string(name), out.push_back(kind), varuint(static_cast<std::uint32_t>(fields.size()));
        for (const auto& [field, type, isArray, id] : fields) {
            string(field);
            varuint(static_cast<std::uint32_t>(type) << 1 ^ static_cast<std::uint32_t>(type >> 31));
            out.push_back(isArray ? 1 : 0), varuint(id);
        }
    }
    return out;
}

// Structures of structures that take no bytes hold no values, but the format allows arrays of them as
// long as the count is within the bytes left, and every element is a whole tree: all of them decode,
// however many and however wide, in work the message's bytes pay for.
TEST(Kiwi, StructuresOfEmptyStructuresDecodeWhateverTheirCountAndWidth) {
    constexpr std::uint8_t structure = 1, message = 2;
    // An array of "S", whose 200 fields are the empty structure "E", counted up to the bytes left.
    std::vector<FieldSpec> wide;
    for (std::uint32_t i = 0; i < 200; ++i)
        wide.emplace_back("e" + std::to_string(i), 2, false, 0);
    const KiwiSchema wideSchema(
        schemaOf({{"M", message, {{"list", 1, true, 1}}}, {"S", structure, wide}, {"E", structure, {}}}));
    Bytes wideMessage{0x01, 0xFF, 0xFF, 0x03};
    wideMessage.resize(wideMessage.size() + 65535, 0);
    const KiwiMessage wideDecoded = wideSchema.decode(wideMessage, "M");
    const std::vector<const KiwiObject*> list = wideDecoded.root().objects("list");
    ASSERT_EQ(list.size(), 65535u);
    EXPECT_EQ(list.back()->setFields().size(), 200u);
    EXPECT_NE(list.back()->object("e199"), nullptr);

    // "T0" holds two "T1", each two "T2" ... down to the empty "T40": 2^40 objects in one element.
    std::vector<std::tuple<std::string, std::uint8_t, std::vector<FieldSpec>>> doubling{
        {"M", message, {{"tree", 1, true, 1}}}};
    for (std::int32_t level = 0; level <= 40; ++level)
        doubling.emplace_back(
            "T" + std::to_string(level), structure,
            level < 40 ? std::vector<FieldSpec>{{"a", level + 2, false, 0}, {"b", level + 2, false, 0}}
                       : std::vector<FieldSpec>{});
    const KiwiSchema doublingSchema(schemaOf(doubling));
    const Bytes doublingMessage{0x01, 0x02, 0x00, 0x00};
    const std::string outcome = testing::runBounded([&] {
        const KiwiMessage decoded = doublingSchema.decode(doublingMessage, "M");
        const std::vector<const KiwiObject*> trees = decoded.root().objects("tree");
        if (trees.size() != 2)
            return std::string("wrong count");
        const KiwiObject* o = trees[1];
        for (int level = 0; level < 40 && o; ++level)
            o = o->object(level % 2 ? "a" : "b");
        return o && o->setFields().empty() ? std::string("decoded") : std::string("wrong tree");
    });
    EXPECT_EQ(outcome, "decoded");
}

// A structure of empty structures is as deep wherever it stands: where it would reach past the bound,
// it is refused as nesting there, though it decoded higher up.
TEST(Kiwi, EmptyStructuresCountTheirDepthWhereverTheyStand) {
    constexpr std::uint8_t structure = 1, message = 2;
    // "M" holds a chain of empty structures C0 ... C(n) and, optionally, another M.
    const int chain = KiwiSchema::maxNesting - 3;
    std::vector<std::tuple<std::string, std::uint8_t, std::vector<FieldSpec>>> definitions{
        {"M", message, {{"chain", 1, false, 1}, {"inner", 0, false, 2}}}};
    for (int level = 0; level <= chain; ++level)
        definitions.emplace_back("C" + std::to_string(level), structure,
                                 level < chain ? std::vector<FieldSpec>{{"next", level + 2, false, 0}}
                                               : std::vector<FieldSpec>{});
    const KiwiSchema schema(schemaOf(definitions));
    // The chain at level 1 reaches chain + 1; inside one more M, chain + 2, the deepest allowed.
    const auto nested = [](int messages) {
        Bytes out;
        for (int i = 0; i < messages; ++i)
            out.push_back(0x01), out.push_back(0x02);
        out.push_back(0x01);
        out.insert(out.end(), static_cast<std::size_t>(messages + 1), 0x00);
        return out;
    };
    EXPECT_NO_THROW((void)schema.decode(nested(1), "M"));
    EXPECT_EQ(errorText([&] { (void)schema.decode(nested(2), "M"); }),
              "The document data is damaged (nested more than " + std::to_string(KiwiSchema::maxNesting) +
                  " levels deep).");
}

// Structures take no bytes of their own, so a message of structures around small values holds several
// values per byte: all of them decode, however many there are.
TEST(Kiwi, StructuresAroundValuesDecodeWhateverTheirCount) {
    // "M" holds an array of "A"; A holds a B, B holds a C, C holds one bool: four values a byte.
    Bytes out{0x04};
    const auto string = [&](const std::string& s) { test::append(out, s), out.push_back(0); };
    const auto varuint = [](Bytes& to, std::uint32_t v) {
        do {
            const auto b = static_cast<std::uint8_t>(v & 0x7F);
            v >>= 7;
            to.push_back(static_cast<std::uint8_t>(b | (v ? 0x80 : 0)));
        } while (v);
    };
    string("M"), out.push_back(2), out.push_back(1), string("list"), out.push_back(2), out.push_back(1),
        out.push_back(1);
    string("A"), out.push_back(1), out.push_back(1), string("b"), out.push_back(4), out.push_back(0),
        out.push_back(0);
    string("B"), out.push_back(1), out.push_back(1), string("c"), out.push_back(6), out.push_back(0),
        out.push_back(0);
    string("C"), out.push_back(1), out.push_back(1), string("on"), out.push_back(1), out.push_back(0),
        out.push_back(0);
    const KiwiSchema schema(out);
    for (const std::uint32_t count : {1u, 40000u, 200000u}) {
        SCOPED_TRACE(count);
        Bytes message{0x01};
        varuint(message, count);
        for (std::uint32_t i = 0; i < count; ++i)
            message.push_back(i % 3 == 0 ? 1 : 0);
        message.push_back(0x00);
        const KiwiMessage decoded = schema.decode(message, "M");
        EXPECT_EQ(decoded.objectCount(), 1 + 3 * std::size_t{count});
        const std::vector<const KiwiObject*> list = decoded.root().objects("list");
        ASSERT_EQ(list.size(), count);
        EXPECT_EQ(list.back()->object("b")->object("c")->boolean("on"), (count - 1) % 3 == 0);
    }
}

TEST(Kiwi, AccessorsFollowTheValueRules) {
    const auto value = [](auto v) { return KiwiValue{v}; };
    EXPECT_EQ(value(std::uint64_t{~0ull}).asInt(), INT64_MAX);
    EXPECT_EQ(value(-2.7f).asInt(), -2);
    EXPECT_EQ(value(std::numeric_limits<float>::quiet_NaN()).asInt(), std::nullopt);
    EXPECT_EQ(value(3e38f).asInt(), INT64_MAX);
    EXPECT_EQ(value(std::numeric_limits<float>::infinity()).asDouble(), std::nullopt);
    EXPECT_EQ(value(KiwiValue::EnumCase{"CENTER"}).asString(), "CENTER");
    EXPECT_EQ(value(KiwiValue::Array{}).asObject(), nullptr);
    EXPECT_TRUE(value(true).asObjects().empty());
    EXPECT_EQ(value(std::string("7")).asInt(), std::nullopt);
}

} // namespace kiwitest
} // namespace pelto
