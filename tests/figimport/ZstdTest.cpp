#include "TestTools.h"

#include "figimport/Zstd.h"

#include <gtest/gtest.h>
#define ZSTD_STATIC_LINKING_ONLY
#include <zdict.h>
#include <zstd.h>

namespace pelto {
namespace zstdtest {

using test::Bytes;
using test::DataKind;

Bytes compress(const Bytes& data, int level, bool checksum = false) {
    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, checksum ? 1 : 0);
    Bytes out(ZSTD_compressBound(data.size()));
    const std::size_t n = ZSTD_compress2(c, out.data(), out.size(), data.data(), data.size());
    ZSTD_freeCCtx(c);
    EXPECT_FALSE(ZSTD_isError(n));
    out.resize(n);
    return out;
}

// Flushing every `step` bytes ends a block each time: many small blocks that share their tables
// through the repeat modes and the Huffman table of earlier blocks.
Bytes compressInBlocks(const Bytes& data, int level, std::size_t step) {
    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, level);
    Bytes out;
    Bytes buffer(ZSTD_CStreamOutSize());
    for (std::size_t at = 0;; at += step) {
        const bool last = at + step >= data.size();
        ZSTD_inBuffer in{data.data() + std::min(at, data.size()),
                         std::min(step, data.size() - std::min(at, data.size())), 0};
        std::size_t remaining;
        do {
            ZSTD_outBuffer o{buffer.data(), buffer.size(), 0};
            remaining = ZSTD_compressStream2(c, &o, &in, last ? ZSTD_e_end : ZSTD_e_flush);
            EXPECT_FALSE(ZSTD_isError(remaining));
            out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(o.pos));
        } while (remaining != 0 || in.pos < in.size);
        if (last)
            break;
    }
    ZSTD_freeCCtx(c);
    return out;
}

Bytes libzstdDecode(const Bytes& frame) {
    ZSTD_DCtx* d = ZSTD_createDCtx();
    ZSTD_DCtx_setParameter(d, ZSTD_d_windowLogMax, 31);
    Bytes out;
    Bytes buffer(ZSTD_DStreamOutSize());
    ZSTD_inBuffer in{frame.data(), frame.size(), 0};
    while (in.pos < in.size) {
        ZSTD_outBuffer o{buffer.data(), buffer.size(), 0};
        const std::size_t r = ZSTD_decompressStream(d, &o, &in);
        EXPECT_FALSE(ZSTD_isError(r)) << ZSTD_getErrorName(r);
        if (ZSTD_isError(r))
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(o.pos));
        if (r == 0 && o.pos == 0 && in.pos == in.size)
            break;
    }
    ZSTD_freeDCtx(d);
    return out;
}

std::string errorText(const Bytes& data) {
    try {
        (void)Zstd::decompress(data);
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

TEST(Zstd, DecodesWhatLibzstdWritesAtEveryLevel) {
    const Bytes samples[] = {
        test::sampleData(DataKind::text, 150000, 1),
        test::sampleData(DataKind::mixed, 300000, 2),
        test::sampleData(DataKind::runs, 100000, 3),
        test::sampleData(DataKind::random, 20000, 4),
    };
    for (int level = 1; level <= 19; ++level) {
        for (std::size_t s = 0; s < std::size(samples); ++s) {
            SCOPED_TRACE("level " + std::to_string(level) + ", sample " + std::to_string(s));
            const Bytes frame = compress(samples[s], level, level % 2 == 0);
            const Bytes ours = Zstd::decompress(frame);
            ASSERT_EQ(ours, libzstdDecode(frame));
            ASSERT_EQ(ours, samples[s]);
        }
    }
}

TEST(Zstd, DecodesSmallAndEmptyInputsAndManySizes) {
    for (std::size_t size : {0, 1, 2, 3, 17, 255, 256, 1023, 1024, 1025, 65535, 65536, 131073, 1 << 20}) {
        for (DataKind kind : {DataKind::text, DataKind::mixed, DataKind::runs}) {
            SCOPED_TRACE(size);
            const Bytes data = test::sampleData(kind, size, static_cast<std::uint32_t>(size));
            EXPECT_EQ(Zstd::decompress(compress(data, 3)), data);
        }
    }
}

TEST(Zstd, SmallBlocksShareTablesThroughRepeatModes) {
    const Bytes data = test::sampleData(DataKind::mixed, 400000, 11);
    for (std::size_t step : {1, 7, 100, 1000, 5000}) {
        for (int level : {1, 5, 19}) {
            SCOPED_TRACE(std::to_string(step) + " bytes a block, level " + std::to_string(level));
            const Bytes input(data.begin(),
                              data.begin() + static_cast<std::ptrdiff_t>(step == 1 ? 3000 : data.size()));
            const Bytes frame = compressInBlocks(input, level, step);
            EXPECT_EQ(Zstd::decompress(frame), input);
        }
    }
}

// Literals drawn from alphabets whose Huffman codes are all short (a lookup then gives two symbols
// at once), all long, or of every length from 1 to 11 bits (so one code leaves room for the next
// under some indexes and not under others). The sizes end the four literal streams at every offset
// from the bulk decoding's step, and the small ones take the single-stream form.
TEST(Zstd, DecodesLiteralsOfEveryMixOfCodeLengths) {
    struct Alphabet {
        const char* name;
        std::vector<std::uint32_t> weights; // symbol i drawn with probability weights[i] / sum
    };
    std::vector<std::uint32_t> halving(12), uniform16(16, 1), uniform200(200, 1), two{3, 1};
    for (std::size_t i = 0; i < halving.size(); ++i)
        halving[i] = 1u << (11 - i);
    const Alphabet alphabets[] = {
        {"two symbols", two},
        {"16 equal (4-bit codes)", uniform16},
        {"halving (1 to 11 bits)", halving},
        {"200 equal (7 and 8 bits)", uniform200},
    };
    for (const Alphabet& a : alphabets) {
        std::discrete_distribution<unsigned> pick(a.weights.begin(), a.weights.end());
        for (std::size_t size : {30, 200, 700, 4000, 4001, 4002, 4003, 4007, 4011, 70000, 300000}) {
            SCOPED_TRACE(std::string(a.name) + ", " + std::to_string(size) + " bytes");
            std::mt19937 rng(static_cast<std::uint32_t>(size));
            Bytes data(size);
            for (auto& b : data)
                b = static_cast<std::uint8_t>('A' + pick(rng));
            const Bytes frame = compress(data, 1);
            ASSERT_EQ(Zstd::decompress(frame), data);
        }
    }
}

// Sequences whose offset, literal length and match length all carry many extra bits, so that one
// sequence reads more bits than a 64-bit register holds at once: random runs of new bytes, each
// followed by a long copy of bytes from far back.
TEST(Zstd, DecodesSequencesWithLongOffsetsAndLengthsTogether) {
    struct Case {
        std::size_t history, literalRun, matchLength, rounds;
    };
    const Case cases[] = {
        {2u << 20, 20000, 40000, 12},
        {300000, 66000, 66000, 6},
        {6u << 20, 3000, 70000, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.history) + " bytes back, " + std::to_string(c.literalRun) +
                     " literals, matches of " + std::to_string(c.matchLength));
        std::mt19937 rng(static_cast<std::uint32_t>(c.history + c.literalRun));
        Bytes data(c.history);
        for (auto& b : data)
            b = static_cast<std::uint8_t>(rng());
        for (std::size_t r = 0; r < c.rounds; ++r) {
            for (std::size_t i = 0; i < c.literalRun; ++i)
                data.push_back(static_cast<std::uint8_t>(rng()));
            const std::size_t from = r * c.matchLength % (c.history - c.matchLength);
            for (std::size_t i = 0; i < c.matchLength; ++i)
                data.push_back(data[from + i]);
        }
        ZSTD_CCtx* cctx = ZSTD_createCCtx();
        ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 5);
        ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, 24);
        ZSTD_CCtx_setParameter(cctx, ZSTD_c_enableLongDistanceMatching, 1);
        Bytes frame(ZSTD_compressBound(data.size()));
        frame.resize(ZSTD_compress2(cctx, frame.data(), frame.size(), data.data(), data.size()));
        ZSTD_freeCCtx(cctx);
        ASSERT_LT(frame.size(), data.size() - c.rounds * c.matchLength / 2)
            << "the copies were not found as matches";
        ASSERT_EQ(Zstd::decompress(frame), data);
    }
}

TEST(Zstd, DecodesRandomDataOfRandomShapes) {
    std::mt19937 rng(99);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const auto kind = static_cast<DataKind>(rng() % 4);
        const Bytes data = test::sampleData(kind, rng() % 200000, rng());
        const int level = 1 + static_cast<int>(rng() % 19);
        const Bytes frame =
            round % 3 == 0 ? compressInBlocks(data, level, 1 + rng() % 20000) : compress(data, level);
        ASSERT_EQ(Zstd::decompress(frame), data);
    }
}

// The zstd command, with options the library defaults do not reach: the largest levels, long-distance
// matching with a 128 MiB window, concatenated frames and skippable frames.
TEST(Zstd, DecodesWhatTheZstdCommandWrites) {
    if (!test::haveTool("zstd"))
        GTEST_SKIP() << "zstd is not installed";
    test::ScratchDir dir;
    Bytes big = test::sampleData(DataKind::random, 3 << 20, 5);
    const Bytes again = big; // a repeat 3 MiB back: only long matching finds it
    big.insert(big.end(), again.begin(), again.end());
    test::writeFile(dir / "big", big);
    const Bytes text = test::sampleData(DataKind::mixed, 500000, 6);
    test::writeFile(dir / "text", text);
    const std::string b = test::quoted(dir / "big"), t = test::quoted(dir / "text");
    const struct {
        const char* label;
        std::string command; // writes the frames to standard output
    } cases[] = {
        {"ultra 22", "zstd -q -c --ultra -22 " + t},
        {"long 27", "zstd -q -c --long=27 -3 " + b},
        {"level 19, checksum", "zstd -q -c -19 --check " + t},
        {"no content size", "cat " + t + " | zstd -q -c -5 --no-check"},
        {"concatenated", "zstd -q -c -1 " + t + "; zstd -q -c -12 " + t},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto frames = test::run(c.command);
        ASSERT_TRUE(frames);
        test::writeFile(dir / "frames.zst", *frames);
        const auto expected = test::run("zstd -q -d -c --long=31 " + test::quoted(dir / "frames.zst"));
        ASSERT_TRUE(expected);
        EXPECT_EQ(Zstd::decompress(*frames), *expected);
    }

    // Skippable frames between and around real ones are passed over; the command agrees.
    const auto one = test::run("zstd -q -c -3 " + t);
    ASSERT_TRUE(one);
    Bytes mixed;
    for (int i = 0; i < 3; ++i) {
        test::put32(mixed, 0x184D2A50 + static_cast<std::uint32_t>(i * 7));
        test::put32(mixed, 5);
        test::append(mixed, "skip!");
        test::append(mixed, *one);
    }
    test::writeFile(dir / "mixed.zst", mixed);
    const auto expected = test::run("zstd -q -d -c " + test::quoted(dir / "mixed.zst"));
    ASSERT_TRUE(expected);
    EXPECT_EQ(Zstd::decompress(mixed), *expected);
}

// Hand-made frames for the edges the encoders never produce.
Bytes frame(std::initializer_list<Bytes> blocks, std::uint8_t descriptor = 0x00, Bytes headerTail = {0x00}) {
    Bytes out;
    test::put32(out, Zstd::magic);
    out.push_back(descriptor);
    test::append(out, headerTail); // window descriptor (and dictionary id, content size)
    for (const Bytes& b : blocks)
        test::append(out, b);
    return out;
}

Bytes block(unsigned type, std::size_t size, const Bytes& content, bool last) {
    Bytes out;
    const std::uint32_t header = (last ? 1u : 0u) | type << 1 | static_cast<std::uint32_t>(size) << 3;
    out.push_back(static_cast<std::uint8_t>(header));
    out.push_back(static_cast<std::uint8_t>(header >> 8));
    out.push_back(static_cast<std::uint8_t>(header >> 16));
    test::append(out, content);
    return out;
}

Bytes raw(std::string_view text, bool last = false) {
    return block(0, text.size(), test::bytesOf(text), last);
}
Bytes compressed(const Bytes& content, bool last = true) {
    return block(2, content.size(), content, last);
}

// A block of no literals and one sequence with RLE tables: literal-length code 0, the given offset
// code with its extra bits, the given match-length code; `bits` is the whole sequence bit stream.
Bytes oneSequence(std::uint8_t offsetCode, std::uint8_t matchCode, std::uint8_t bits) {
    return compressed({0x00, 0x01, 0x54, 0x00, offsetCode, matchCode, bits});
}

TEST(Zstd, HandMadeFramesDecodeAsTheFormatSays) {
    Bytes skippable;
    test::put32(skippable, 0x184D2A5F);
    test::put32(skippable, 3);
    test::append(skippable, "abc");
    Bytes skippablePastEnd = frame({raw("kept", true)});
    test::put32(skippablePastEnd, 0x184D2A50);
    test::put32(skippablePastEnd, 1000);
    Bytes trailing = frame({raw("data", true)});
    test::append(trailing, "junk after the frame");
    Bytes shortTail = frame({raw("data", true)});
    test::append(shortTail, "abc");
    Bytes bigRaw = frame({block(0, 200000, Bytes(200000, 'r'), true)});
    Bytes checksumCut = frame({raw("sum", true)}, 0x04);
    Bytes wrongContentSize =
        frame({raw("size", true)}, 0x20 | 0x00, {0x63}); // single segment, 99 bytes declared
    Bytes rle = frame({block(1, 0, {'z'}, false), block(1, 5, {'q'}, true)});

    const struct {
        const char* label;
        Bytes data;
        std::string expected;
    } cases[] = {
        {"three bytes", {0x28, 0xB5, 0x2F}, ""},
        {"a skippable frame alone", skippable, ""},
        {"a skippable frame past the end", skippablePastEnd, "kept"},
        {"junk after a frame", trailing, "data"},
        {"three bytes after a frame", shortTail, "data"},
        {"a raw block over 128 KiB", bigRaw, std::string(200000, 'r')},
        {"a checksum cut off", checksumCut, "sum"},
        {"a wrong content size", wrongContentSize, "size"},
        {"RLE blocks of 0 and 5", rle, "qqqqq"},
        {"dictionary id 0", frame({raw("d0", true)}, 0x01, {0x00, 0x00}), "d0"},
        {"a compressed block of no literals", frame({compressed({0x00, 0x00})}), ""},
        {"sequences section starting with 0", frame({compressed({0x18, 'a', 'b', 'c', 0x00})}), "abc"},
        {"offset 1, length 10", frame({raw("xy"), oneSequence(2, 7, 0x04)}), "xy" + std::string(10, 'y')},
        {"two frames",
         [] {
             Bytes b = frame({raw("one", true)});
             test::append(b, frame({raw("two", true)}));
             return b;
         }(),
         "onetwo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Bytes out = Zstd::decompress(c.data);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.expected);
    }
}

TEST(Zstd, DamagedFramesNameWhatBroke) {
    Bytes intoFirstFrame = frame({raw("0123456789", true)});
    test::append(intoFirstFrame, frame({oneSequence(0, 0, 0x01)}));
    Bytes emptyThenJunk = frame({raw("", true)});
    test::append(emptyThenJunk, "not a frame");
    const auto corrupt = [](const char* d) { return std::string("Corrupt zstd data (") + d + ")."; };
    const struct {
        const char* label;
        Bytes data;
        std::string expected;
    } cases[] = {
        {"not zstd", test::bytesOf("hello world"), "Not a zstd stream."},
        {"empty frame then junk", emptyThenJunk, "Not a zstd stream."},
        {"dictionary id 5", frame({raw("x", true)}, 0x01, {0x00, 0x05}),
         "zstd dictionaries are not supported."},
        {"header cut",
         [] {
             Bytes b;
             test::put32(b, Zstd::magic);
             return b;
         }(),
         corrupt("truncated")},
        {"block header cut", frame({}), corrupt("block header")},
        {"raw block past the end", frame({block(0, 10, test::bytesOf("abc"), true)}), corrupt("raw block")},
        {"RLE byte missing", frame({block(1, 10, {}, true)}), corrupt("truncated")},
        {"compressed block past the end", frame({block(2, 50, {0x00}, true)}), corrupt("compressed block")},
        {"reserved block type", frame({block(3, 0, {}, true)}), corrupt("reserved block type")},
        {"skippable header cut",
         [] {
             Bytes b;
             test::put32(b, 0x184D2A50);
             b.push_back(1);
             return b;
         }(),
         corrupt("skippable frame")},
        {"treeless literals first", frame({compressed({0x13, 0x00, 0x00, 0x00})}),
         corrupt("treeless literals")},
        {"repeat table first", frame({compressed({0x00, 0x01, 0xC0, 0x01})}), corrupt("repeat table")},
        {"four streams for one literal",
         frame({compressed({0x16, 0x00, 0x02, 0x81, 0x10, 0, 0, 0, 0, 0, 0})}),
         corrupt("literal stream size")},
        {"match into the first frame", intoFirstFrame, corrupt("match offset")},
        {"repeat offset minus one is 0", frame({raw("ab"), oneSequence(1, 0, 0x03)}),
         corrupt("match offset")},
        {"bit stream without end marker", frame({raw("ab"), oneSequence(2, 7, 0x00)}),
         corrupt("bit stream padding")},
        {"bits left over", frame({raw("ab"), oneSequence(2, 7, 0x40)}), corrupt("sequence stream length")},
        {"offset code past 31", frame({raw("ab"), compressed({0x00, 0x01, 0x54, 0x00, 40, 0, 0x01})}),
         corrupt("sequence code")},
        {"literal length past the literals",
         frame({raw("ab"), compressed({0x08, 'a', 0x01, 0x54, 2, 2, 0, 0x01})}), corrupt("literal length")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(errorText(c.data), c.expected);
    }
}

TEST(Zstd, ToleratesWhatLibzstdRefuses) {
    const Bytes data = test::sampleData(DataKind::text, 50000, 8);
    Bytes checked = compress(data, 3, true);
    checked.back() ^= 0xFF; // a wrong checksum
    EXPECT_EQ(Zstd::decompress(checked), data);
    EXPECT_TRUE(ZSTD_isError(
        ZSTD_decompress(Bytes(data.size()).data(), data.size(), checked.data(), checked.size())));
}

TEST(Zstd, DictionaryFramesAreRefused) {
    // A trained dictionary carries an id, and its frames name it.
    Bytes samples;
    std::vector<std::size_t> sizes;
    for (std::uint32_t i = 0; i < 400; ++i) {
        const Bytes s = test::sampleData(DataKind::text, 300, i);
        test::append(samples, s);
        sizes.push_back(s.size());
    }
    Bytes dictionary(8192);
    const std::size_t dictSize = ZDICT_trainFromBuffer(dictionary.data(), dictionary.size(), samples.data(),
                                                       sizes.data(), static_cast<unsigned>(sizes.size()));
    ASSERT_FALSE(ZDICT_isError(dictSize));
    const Bytes sample = test::sampleData(DataKind::text, 5000, 1234);
    Bytes out(ZSTD_compressBound(sample.size()));
    ZSTD_CCtx* c = ZSTD_createCCtx();
    const std::size_t n = ZSTD_compress_usingDict(c, out.data(), out.size(), sample.data(), sample.size(),
                                                  dictionary.data(), dictSize, 3);
    ZSTD_freeCCtx(c);
    ASSERT_FALSE(ZSTD_isError(n));
    out.resize(n);
    ASSERT_NE(ZSTD_getDictID_fromFrame(out.data(), out.size()), 0u);
    EXPECT_EQ(errorText(out), "zstd dictionaries are not supported.");
}

TEST(Zstd, DamagedFramesFailCleanlyOrDecode) {
    // Any flipped byte gives an error of ours or some output: never a crash (the fuzz harness runs this
    // at scale under the sanitizers).
    const Bytes data = test::sampleData(DataKind::mixed, 30000, 10);
    const Bytes good = compress(data, 7);
    std::mt19937 rng(3);
    for (int i = 0; i < 2000; ++i) {
        Bytes bad = good;
        bad[4 + rng() % (bad.size() - 4)] ^= static_cast<std::uint8_t>(1 + rng() % 255);
        try {
            (void)Zstd::decompress(bad, 1 << 24);
        } catch (const Error&) {
        }
    }
}

TEST(Zstd, SizesFromTheHeaderNeverDecideTheReservationAndOutputIsBounded) {
    // A header that declares 4 GiB of content, and then RLE blocks that would expand without end.
    Bytes declared = frame({block(1, 1000, {'a'}, true)}, 0x80 | 0x20, {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(Zstd::decompress(declared), Bytes(1000, 'a'));
    Bytes bomb;
    test::put32(bomb, Zstd::magic);
    bomb.push_back(0x00), bomb.push_back(0x00);
    for (int i = 0; i < 64; ++i)
        test::append(bomb, block(1, (1 << 21) - 1, {'b'}, i == 63));
    EXPECT_THROW((void)Zstd::decompress(bomb, 10 << 20), DecodeLimits::OutputTooLarge);
    EXPECT_EQ(Zstd::decompress(bomb, 1ull << 30).size(), 64u * ((1 << 21) - 1));
}

TEST(Zstd, DecodesIntoAReusedVectorWhateverItHeld) {
    const Bytes text = test::sampleData(DataKind::text, 300000, 21);
    const Bytes runs = test::sampleData(DataKind::runs, 200000, 22);
    const Bytes random = test::sampleData(DataKind::random, 50000, 23);
    struct Case {
        const char* name;
        Bytes held; // what the vector holds before the call: its bytes are scratch to write over
        const Bytes* data;
        int level;
    };
    const Case cases[] = {
        {"empty vector", {}, &text, 3},
        {"larger stale output", Bytes(1 << 20, 0xEE), &text, 19},
        {"smaller stale output", Bytes(1000, 0xEE), &runs, 1},
        {"exactly the output's size", Bytes(random.size(), 0xEE), &random, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes frame = compressInBlocks(*c.data, c.level, 70000);
        Bytes out = c.held;
        Zstd::decompressInto(frame, out);
        ASSERT_EQ(out, *c.data);
        // A second decoding into the same vector needs no new memory.
        const std::uint8_t* storage = out.data();
        Zstd::decompressInto(frame, out);
        EXPECT_EQ(out, *c.data);
        EXPECT_EQ(out.data(), storage);
    }
    Bytes out(100, 0xEE);
    Zstd::decompressInto(Bytes{1, 2}, out);
    EXPECT_TRUE(out.empty()) << "input too short for a frame gives no output";
}

TEST(Zstd, AReusedVectorKeepsTheOutputLimitAndIsEmptiedByAFailure) {
    // Room the vector already has must not let the output past the limit: 64 MiB held, 10 MiB allowed.
    Bytes bomb;
    test::put32(bomb, Zstd::magic);
    bomb.push_back(0x00), bomb.push_back(0x00);
    for (int i = 0; i < 8; ++i)
        test::append(bomb, block(1, (1 << 21) - 1, {'b'}, i == 7));
    Bytes out(64 << 20, 0xEE);
    EXPECT_THROW(Zstd::decompressInto(bomb, out, 10 << 20), DecodeLimits::OutputTooLarge);
    EXPECT_TRUE(out.empty());
    out.assign(64 << 20, 0xEE);
    Zstd::decompressInto(bomb, out, 16 << 20);
    EXPECT_EQ(out, Bytes(8u * ((1 << 21) - 1), 'b'));

    Bytes bad = compress(test::sampleData(DataKind::text, 5000, 24), 3);
    bad.resize(bad.size() / 2);
    out.assign(1000, 0xEE);
    EXPECT_THROW(Zstd::decompressInto(bad, out), Zstd::DecodeError);
    EXPECT_TRUE(out.empty());
}

} // namespace zstdtest
} // namespace pelto
