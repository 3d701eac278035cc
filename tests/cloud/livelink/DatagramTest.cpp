// The wire layer on its own: sealing and opening, tampering, the de-duplication records, keys and
// route ids, pointer and state payloads.

#include "cloud/livelink/Datagram.h"
#include "cloud/livelink/Keys.h"
#include "cloud/livelink/Payloads.h"
#include "cloud/livelink/SequenceRecords.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace datagramtest {

using namespace pelto;
using namespace pelto::livelink;
using Bytes = pelto::livelink::Bytes;

SymmetricKey keyOf(std::uint8_t fill) {
    SymmetricKey k;
    k.bytes.fill(fill);
    return k;
}

// A direct datagram around an arbitrary plaintext (the link never seals one shorter than 9 bytes).
Bytes sealRaw(std::uint32_t sender, const Bytes& plain, const SymmetricKey& key) {
    Bytes out{'P', 'L', 'L', '1'};
    putU32(out, sender);
    const std::array<std::uint8_t, 12> nonce{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    out.insert(out.end(), nonce.begin(), nonce.end());
    const std::size_t at = out.size();
    out.resize(at + plain.size() + 16);
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    int len = 0;
    EVP_EncryptInit_ex(c, EVP_chacha20_poly1305(), nullptr, key.bytes.data(), nonce.data());
    EVP_EncryptUpdate(c, nullptr, &len, out.data(), 8);
    EVP_EncryptUpdate(c, out.data() + at, &len, plain.data(), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(c, out.data() + at + len, &len);
    EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_AEAD_GET_TAG, 16, out.data() + at + plain.size());
    EVP_CIPHER_CTX_free(c);
    return out;
}

TEST(LiveDatagram, SealedDatagramOpensWithItsFieldsAndIsFreshEachTime) {
    const auto key = keyOf(7);
    const Bytes payload{'h', 'i'};
    const auto a = seal(0x01020304, 9, 3, payload, key);
    const auto b = seal(0x01020304, 9, 3, payload, key);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 45u + payload.size());
    EXPECT_NE(*a, *b) << "a fresh nonce per datagram";
    EXPECT_EQ(Bytes(a->begin(), a->begin() + 8), (Bytes{'P', 'L', 'L', '1', 1, 2, 3, 4}));
    const auto o = open(*a, key);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->sender, 0x01020304u);
    EXPECT_EQ(o->seq, 9u);
    EXPECT_EQ(o->kind, 3);
    EXPECT_EQ(o->payload, payload);
    EXPECT_FALSE(open(*a, keyOf(8))) << "another key";
}

TEST(LiveDatagram, SizesAtTheEdges) {
    const auto key = keyOf(1);
    const auto empty = seal(5, 1, 0, {}, key);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 45u);
    EXPECT_TRUE(open(*empty, key)) << "the smallest datagram, empty payload";
    EXPECT_FALSE(peekSender(std::span(*empty).first(44)));
    EXPECT_FALSE(open(std::span(*empty).first(44), key));
    // A plaintext of 8 bytes (no kind byte) is authentic but too short.
    const Bytes eight(8, 0);
    const Bytes shortOne = sealRaw(5, eight, key);
    EXPECT_EQ(shortOne.size(), 44u);
    const Bytes nine{0, 0, 0, 0, 0, 0, 0, 1, 2};
    EXPECT_TRUE(open(sealRaw(5, nine, key), key));
    Bytes tenWithEmptyKind = sealRaw(5, Bytes(8, 0), key);
    EXPECT_FALSE(open(tenWithEmptyKind, key));
    const auto big = seal(5, 1, 2, Bytes(maxPayload, 0xAB), key);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->size(), 12045u);
    EXPECT_EQ(wrapFrame(Bytes(8, 0), *big).size(), 12057u);
}

TEST(LiveDatagram, AnyChangedByteFailsToOpen) {
    const auto key = keyOf(3);
    const auto sealed = seal(77, 5, 0, Bytes{'a', 'b', 'c', 'd'}, key);
    ASSERT_TRUE(sealed);
    const struct {
        const char* label;
        std::size_t at;
    } cases[] = {
        {"magic", 0},
        {"magic last", 3},
        {"sender", 4},
        {"sender low", 7},
        {"nonce", 8},
        {"nonce last", 19},
        {"ciphertext", 20},
        {"ciphertext kind", 28},
        {"payload", 30},
        {"tag", sealed->size() - 16},
        {"tag last", sealed->size() - 1},
    };
    for (const auto& c : cases) {
        Bytes changed = *sealed;
        changed[c.at] ^= 0x01;
        EXPECT_FALSE(open(changed, key)) << c.label;
    }
}

TEST(LiveDatagram, RelayFramesNeedMoreThanTwelveBytes) {
    EXPECT_FALSE(isRelayFrame(Bytes{'P', 'L', 'R', '1', 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(isRelayFrame(Bytes{'P', 'L', 'R', '1', 0, 0, 0, 0, 0, 0, 0, 0, 9}));
    EXPECT_FALSE(isRelayFrame(Bytes{'P', 'L', 'L', '1', 0, 0, 0, 0, 0, 0, 0, 0, 9}));
}

// ---- de-duplication

TEST(LiveSequenceRecords, StreamsAcceptOnlyNewerNumbers) {
    SequenceRecords r;
    const std::string a = SequenceRecords::senderKey(1, "KEY");
    const struct {
        const char* label;
        std::uint8_t kind;
        std::uint64_t seq;
        bool expected;
    } steps[] = {
        {"first state", 0, 5, true},          {"replayed state", 0, 5, false},
        {"older state", 0, 4, false},         {"pointer own stream", 3, 4, true},
        {"newer state", 0, 9, true},          {"event", 2, 7, true},
        {"event again", 2, 7, false},         {"older event", 2, 3, true},
        {"preview below event", 1, 6, false}, {"preview above event", 1, 8, true},
        {"unknown kind 9", 9, 1, true},       {"kind 9 replay", 9, 1, false},
    };
    for (const auto& s : steps)
        EXPECT_EQ(r.isNew(s.kind, s.seq, a), s.expected) << s.label;
    EXPECT_EQ(r.last(a, "event"), 7u);
    EXPECT_TRUE(r.isNew(0, 1, SequenceRecords::senderKey(1, "NEWKEY"))) << "a new key starts fresh streams";
}

TEST(LiveSequenceRecords, SeenEventsAreTrimmedToTheHighest256) {
    SequenceRecords r;
    const std::string a = SequenceRecords::senderKey(1, "K");
    for (std::uint64_t s = 1; s <= 513; ++s)
        ASSERT_TRUE(r.isNew(2, s, a));
    EXPECT_EQ(r.seenEvents().at(a).size(), 256u);
    EXPECT_EQ(*r.seenEvents().at(a).begin(), 258u);
    EXPECT_FALSE(r.isNew(2, 400, a)) << "still remembered";
    EXPECT_TRUE(r.isNew(2, 10, a)) << "trimmed away, so taken again";
}

TEST(LiveSequenceRecords, ForgettingOtherKeysKeepsTheCurrentAndOtherClients) {
    SequenceRecords r;
    ASSERT_TRUE(r.isNew(0, 1, SequenceRecords::senderKey(1, "OLD")));
    ASSERT_TRUE(r.isNew(2, 1, SequenceRecords::senderKey(1, "OLD")));
    ASSERT_TRUE(r.isNew(0, 1, SequenceRecords::senderKey(1, "NEW")));
    ASSERT_TRUE(r.isNew(0, 1, SequenceRecords::senderKey(12, "OLD")));
    r.forgetOtherKeys(1, "NEW");
    EXPECT_EQ(r.lastSeq().count("1|OLD|0"), 0u);
    EXPECT_EQ(r.lastSeq().count("1|OLD|event"), 0u);
    EXPECT_EQ(r.seenEvents().count("1|OLD"), 0u);
    EXPECT_EQ(r.lastSeq().count("1|NEW|0"), 1u);
    EXPECT_EQ(r.lastSeq().count("12|OLD|0"), 1u);
}

// ---- keys

TEST(LiveKeys, BothSidesDeriveTheSameKeyWhicheverClientIsSmaller) {
    KeyPair a, b, c;
    const auto ab = deriveSharedKey(a, 9, b.publicKeyText(), 3);
    const auto ba = deriveSharedKey(b, 3, a.publicKeyText(), 9);
    ASSERT_TRUE(ab && ba);
    EXPECT_EQ(*ab, *ba);
    EXPECT_NE(*ab, *deriveSharedKey(a, 9, c.publicKeyText(), 3));
    EXPECT_EQ(a.publicKeyText().size(), 44u);
}

TEST(LiveKeys, UnusablePublicKeysAreRefused) {
    KeyPair a;
    const std::string zeros = base64(Bytes(32, 0));
    Bytes one(32, 0);
    one[0] = 1; // the point of order 1 on Curve25519
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"all-zero point", zeros},
        {"order-one point", base64(one)},
        {"not Base64", std::string(43, '*') + "="},
        {"31 bytes", base64(Bytes(31, 5))},
        {"33 bytes", base64(Bytes(33, 5))},
        {"whitespace", " " + base64(Bytes(32, 9)).substr(1)},
        {"empty", ""},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(deriveSharedKey(a, 1, c.text, 2)) << c.label;
}

TEST(LiveKeys, Base64RoundTripsAndIsStrict) {
    for (std::size_t n = 0; n < 8; ++n) {
        Bytes b(n);
        for (std::size_t i = 0; i < n; ++i)
            b[i] = static_cast<std::uint8_t>(i * 37 + 200);
        EXPECT_EQ(fromBase64(base64(b)), b) << n;
    }
    EXPECT_EQ(base64(Bytes{'f', 'o', 'o', 'b'}), "Zm9vYg==");
    EXPECT_FALSE(fromBase64("Zm9vYg="));
    EXPECT_FALSE(fromBase64("Zm=vYg=="));
    EXPECT_FALSE(fromBase64("Zm9vYg-="));
}

TEST(LiveKeys, RouteIdsDependOnTheSharedKeyAndTheHelper) {
    const auto k = keyOf(4);
    EXPECT_EQ(routeId(k, 7), routeId(k, 7));
    EXPECT_NE(routeId(k, 7), routeId(k, 8));
    EXPECT_NE(routeId(k, 7), routeId(keyOf(5), 7));
}

// ---- payloads

TEST(LivePointerPayload, RoundTripsEveryShape) {
    const ViewState view{{1, 2}, 0.5, {800, 600}};
    const struct {
        std::optional<Point> cursor;
        std::optional<ViewState> view;
        std::size_t size;
    } cases[] = {{std::nullopt, std::nullopt, 2},
                 {Point{3, 4}, std::nullopt, 18},
                 {std::nullopt, view, 42},
                 {Point{-3.5, 1e9}, view, 58}};
    for (const auto& c : cases) {
        const Bytes p = pointerPayload(200, c.cursor, c.view);
        EXPECT_EQ(p.size(), c.size);
        const auto back = readPointer(p);
        ASSERT_TRUE(back) << c.size;
        EXPECT_EQ(*back, (PointerRecord{200, c.cursor, c.view}));
    }
}

TEST(LivePointerPayload, MalformedPayloadsAreIgnored) {
    Bytes nan = pointerPayload(1, Point{std::numeric_limits<double>::quiet_NaN(), 0}, std::nullopt);
    Bytes inf =
        pointerPayload(1, std::nullopt, ViewState{{0, 0}, std::numeric_limits<double>::infinity(), {1, 1}});
    Bytes tenWithCursorFlag{0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    const struct {
        const char* label;
        Bytes payload;
    } cases[] = {{"1 byte", Bytes{0}},
                 {"3 bytes", Bytes{0, 0, 0}},
                 {"19 bytes", Bytes(19, 0)},
                 {"flags 1 and 10 bytes", tenWithCursorFlag},
                 {"NaN", nan},
                 {"infinity", inf}};
    for (const auto& c : cases)
        EXPECT_FALSE(readPointer(c.payload)) << c.label;
    Bytes extraFlags = pointerPayload(1, Point{1, 2}, std::nullopt);
    extraFlags[1] |= 0xF4;
    ASSERT_TRUE(readPointer(extraFlags)) << "other flag bits are ignored";
    EXPECT_EQ(readPointer(extraFlags)->cursor, (Point{1, 2}));
}

TEST(LiveStatePayload, CarriesTheEpochAndReadsWithoutIt) {
    PresenceState s;
    s.name = "Ada";
    s.page = NodeID(42);
    s.selection = {NodeID(1), NodeID(2)};
    s.cursor = Point{1, 2};
    const auto data = stateData(s, 17);
    ASSERT_TRUE(data);
    const auto back = readState(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->state, s);
    EXPECT_EQ(back->epoch, 17);
    const std::string noEpoch = R"({"name":"B","selection":[]})";
    const auto plain = readState(Bytes(noEpoch.begin(), noEpoch.end()));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->epoch, 0);
    const std::string broken = R"({"selection":[]})";
    EXPECT_FALSE(readState(Bytes(broken.begin(), broken.end())));
    PresenceState bad = s;
    bad.cursor = Point{std::numeric_limits<double>::infinity(), 0};
    EXPECT_FALSE(stateData(bad, 1));
}

// A peer's state nested as deep as a datagram's payload holds, or deeper as a damaged or future
// sender could hand it on, reads as no state: it is refused before a tree of it exists.
TEST(LivePayloads, StatesNestedWithoutEndReadAsNone) {
    const auto nested = [](std::size_t depth, const std::string& before) {
        const std::string text = before + std::string(depth, '[') + std::string(depth, ']') + "}";
        return Bytes(text.begin(), text.end());
    };
    for (const std::size_t depth : {(maxPayload - 20) / 2, std::size_t{100000}, std::size_t{1000000}}) {
        SCOPED_TRACE(depth);
        EXPECT_FALSE(readState(nested(depth, R"({"name":"Ann","e":1,"x":)")));
        EXPECT_FALSE(readState(nested(depth, R"({"name":)")));
    }
    const std::optional<Bytes> genuine = stateData(PresenceState{}, 1);
    ASSERT_TRUE(genuine);
    EXPECT_TRUE(readState(*genuine));
}

} // namespace datagramtest
