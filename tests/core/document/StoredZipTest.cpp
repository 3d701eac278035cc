#include "RawDeflate.h"

#include "core/document/file/StoredZip.h"
#include "core/document/file/StoredZip_p.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>

// The crafted entries below name only the fields a case changes; GCC 12 warns about every member
// left to its default in a designated initialiser.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace pelto {
namespace storedziptest {

using ByteVector = std::vector<std::uint8_t>;

ByteVector bytes(std::string_view text) {
    return ByteVector(text.begin(), text.end());
}

std::uint32_t zlibChecksum(std::span<const std::uint8_t> data) {
    return static_cast<std::uint32_t>(::crc32(0, data.data(), static_cast<uInt>(data.size())));
}

void put16(ByteVector& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8 & 0xFF));
}

void put32(ByteVector& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void set16(ByteVector& archive, std::size_t at, std::uint32_t v) {
    archive[at] = static_cast<std::uint8_t>(v & 0xFF);
    archive[at + 1] = static_cast<std::uint8_t>(v >> 8 & 0xFF);
}

void set32(ByteVector& archive, std::size_t at, std::uint32_t v) {
    set16(archive, at, v & 0xFFFF);
    set16(archive, at + 2, v >> 16);
}

// An entry as another tool might write it, with every field the reader looks at under the test's
// control. The central header points at the entry's own local header unless `pointsAt` names an
// offset (for entries that share or overlap a range); such entries write no local header.
struct RawEntry {
    std::string name;
    ByteVector data;
    std::uint16_t method = 0;
    std::optional<std::uint32_t> checksum; // zlib's when absent
    std::optional<std::uint32_t> size;     // the data's when absent
    ByteVector localExtra;
    ByteVector centralExtra;
    std::string fileComment;
    std::optional<std::uint32_t> pointsAt;
};

ByteVector localHeader(const RawEntry& e) {
    ByteVector out;
    put32(out, 0x04034B50);
    put16(out, 20);
    put16(out, 0);
    put16(out, e.method);
    put16(out, 0);
    put16(out, 0x21);
    put32(out, e.checksum.value_or(zlibChecksum(e.data)));
    put32(out, e.size.value_or(static_cast<std::uint32_t>(e.data.size())));
    put32(out, e.size.value_or(static_cast<std::uint32_t>(e.data.size())));
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, static_cast<std::uint32_t>(e.localExtra.size()));
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), e.localExtra.begin(), e.localExtra.end());
    out.insert(out.end(), e.data.begin(), e.data.end());
    return out;
}

ByteVector craft(const std::vector<RawEntry>& entries, std::string_view archiveComment = {}) {
    ByteVector out;
    std::vector<std::uint32_t> offsets;
    for (const auto& e : entries) {
        offsets.push_back(e.pointsAt.value_or(static_cast<std::uint32_t>(out.size())));
        if (!e.pointsAt) {
            const auto local = localHeader(e);
            out.insert(out.end(), local.begin(), local.end());
        }
    }
    const auto centralOffset = static_cast<std::uint32_t>(out.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        put32(out, 0x02014B50);
        put16(out, 0x031E);
        put16(out, 20);
        put16(out, 0);
        put16(out, e.method);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, e.checksum.value_or(zlibChecksum(e.data)));
        put32(out, e.size.value_or(static_cast<std::uint32_t>(e.data.size())));
        put32(out, e.size.value_or(static_cast<std::uint32_t>(e.data.size())));
        put16(out, static_cast<std::uint32_t>(e.name.size()));
        put16(out, static_cast<std::uint32_t>(e.centralExtra.size()));
        put16(out, static_cast<std::uint32_t>(e.fileComment.size()));
        put16(out, 0);
        put16(out, 0);
        put32(out, 0);
        put32(out, offsets[i]);
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), e.centralExtra.begin(), e.centralExtra.end());
        out.insert(out.end(), e.fileComment.begin(), e.fileComment.end());
    }
    const auto centralSize = static_cast<std::uint32_t>(out.size() - centralOffset);
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, centralSize);
    put32(out, centralOffset);
    put16(out, static_cast<std::uint32_t>(archiveComment.size()));
    out.insert(out.end(), archiveComment.begin(), archiveComment.end());
    return out;
}

// The entries as owned bytes, for comparing with what was written.
std::map<std::string, ByteVector> copied(const std::map<std::string, StoredZip::EntryData>& entries) {
    std::map<std::string, ByteVector> out;
    for (const auto& [name, data] : entries)
        out.emplace(name, ByteVector(data.begin(), data.end()));
    return out;
}

bool isViewInto(StoredZip::EntryData view, const ByteVector& archive) {
    return view.data() >= archive.data() && view.data() + view.size() <= archive.data() + archive.size();
}

// The failure a call throws, or nothing when it does not throw one.
std::optional<StoredZip::Failure> failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const StoredZip::Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

std::vector<StoredZip::Entry> entriesOf(const std::vector<std::pair<std::string, ByteVector>>& owned) {
    std::vector<StoredZip::Entry> entries;
    for (const auto& [name, data] : owned)
        entries.push_back({name, data});
    return entries;
}

// MARK: - Failures

TEST(StoredZipTest, FailureTexts) {
    using Kind = StoredZip::Failure::Kind;
    struct Case {
        StoredZip::Failure failure;
        Kind kind;
        std::string payload;
        std::string text;
    };
    const Case cases[] = {
        {StoredZip::Failure::unsupported("document.json"), Kind::unsupported, "document.json",
         "document.json is compressed in a way Pelto doesn't read."},
        {StoredZip::Failure::damaged("images/ab"), Kind::damaged, "images/ab",
         "The file is damaged (images/ab)."},
        {StoredZip::Failure::damaged("central directory"), Kind::damaged, "central directory",
         "The file is damaged (central directory)."},
        {StoredZip::Failure::notAnArchive(), Kind::notAnArchive, "", "The file is not a Pelto document."},
        {StoredZip::Failure::tooLarge(), Kind::tooLarge, "",
         "The document is too large to save in one file."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.failure.kind(), c.kind) << c.text;
        EXPECT_EQ(c.failure.payload(), c.payload) << c.text;
        EXPECT_EQ(c.failure.errorDescription(), c.text);
        EXPECT_STREQ(c.failure.what(), c.text.c_str());
        const Error& asError = c.failure;
        EXPECT_STREQ(asError.what(), c.text.c_str());
    }
}

// MARK: - Writing

TEST(StoredZipTest, WritesTheDocumentedLayout) {
    const ByteVector data = bytes("hi");
    ASSERT_EQ(zlibChecksum(data), 0xD8932AACu);
    const std::vector<StoredZip::Entry> entries = {{"a", data}};
    // clang-format off
    const ByteVector expected = {
        // local header: signature, version 20, UTF-8 flag, stored, time 0, date 0x0021,
        // CRC-32, sizes 2 and 2, name length 1, no extra field; then name and data
        0x50, 0x4B, 0x03, 0x04, 20, 0, 0x00, 0x08, 0, 0, 0, 0, 0x21, 0x00,
        0xAC, 0x2A, 0x93, 0xD8, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,
        'a', 'h', 'i',
        // central header: signature, made by 20, needed 20, flag, stored, time, date,
        // CRC-32, sizes, name length 1, no extra, no comment, disk 0, attributes 0, offset 0; name
        0x50, 0x4B, 0x01, 0x02, 20, 0, 20, 0, 0x00, 0x08, 0, 0, 0, 0, 0x21, 0x00,
        0xAC, 0x2A, 0x93, 0xD8, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        'a',
        // end record: signature, disks 0 and 0, one entry twice, directory of 47 bytes at 33, no comment
        0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 1, 0, 1, 0, 47, 0, 0, 0, 33, 0, 0, 0, 0, 0,
    };
    // clang-format on
    EXPECT_EQ(StoredZip::write(entries), expected);
}

TEST(StoredZipTest, SecondEntryOffsetsFollowTheFirst) {
    const auto owned =
        std::vector<std::pair<std::string, ByteVector>>{{"mimetype", bytes("x")}, {"é", bytes("yz")}};
    const auto archive = StoredZip::write(entriesOf(owned));
    // Second local header after 30 + 8 + 1 bytes; its name is the two UTF-8 bytes of "é".
    const std::size_t second = 39;
    EXPECT_EQ(archive[second], 0x50);
    EXPECT_EQ(archive[second + 3], 0x04);
    EXPECT_EQ(archive[second + 26], 2);
    const std::size_t central = second + 30 + 2 + 2;
    const std::size_t secondCentral = central + 46 + 8;
    EXPECT_EQ(archive[secondCentral + 42], second);
    const std::size_t end = archive.size() - 22;
    EXPECT_EQ(archive[end + 12], 46 + 8 + 46 + 2); // directory size
    EXPECT_EQ(archive[end + 16], central);         // directory offset
}

TEST(StoredZipTest, RoundTrips) {
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, ByteVector>> entries;
    };
    ByteVector binary(256);
    for (std::size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<std::uint8_t>(i);
    ByteVector large(1'000'003);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t>(i * 31 + i / 977);
    std::vector<std::pair<std::string, ByteVector>> many;
    for (int i = 0; i < 500; ++i)
        many.push_back({"images/" + std::to_string(i), bytes(std::string(static_cast<std::size_t>(i), 'q'))});

    const Case cases[] = {
        {"no entries", {}},
        {"one entry", {{"document.json", bytes("{\"version\":5}")}}},
        {"empty data", {{"mimetype", {}}, {"empty", {}}}},
        {"non-ASCII names", {{"kuvat/järvi.png", bytes("p")}, {"プレビュー", bytes("q")}}},
        {"binary data", {{"bin", binary}}},
        {"large and small", {{"big", large}, {"small", bytes("s")}}},
        {"many entries", many},
    };
    for (const auto& c : cases) {
        const auto archive = StoredZip::write(entriesOf(c.entries));
        const auto read = StoredZip::read(archive);
        std::map<std::string, ByteVector> expected(c.entries.begin(), c.entries.end());
        EXPECT_EQ(copied(read), expected) << c.label;
        for (const auto& [name, view] : read)
            EXPECT_TRUE(isViewInto(view, archive)) << c.label << ": " << name << " was copied";
    }
}

TEST(StoredZipTest, EmptyArchiveIsTheEndRecordAlone) {
    const auto archive = StoredZip::write({});
    EXPECT_EQ(archive,
              (ByteVector{0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(StoredZip::read(archive).empty());
}

TEST(StoredZipTest, EntryCountLimit) {
    struct Case {
        std::size_t count;
        bool fits;
    };
    for (const auto c : {Case{65'534, true}, Case{65'535, false}}) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < c.count; ++i)
            names.push_back(std::to_string(i));
        std::vector<StoredZip::Entry> entries;
        for (const auto& name : names)
            entries.push_back({name, {}});
        if (c.fits) {
            const auto archive = StoredZip::write(entries);
            EXPECT_EQ(StoredZip::read(archive).size(), c.count);
        } else {
            const auto failure = failureOf([&] { (void)StoredZip::write(entries); });
            ASSERT_TRUE(failure) << c.count << " entries were written";
            EXPECT_EQ(failure->kind(), StoredZip::Failure::Kind::tooLarge);
        }
    }
}

// The writer decides before building anything whether every field fits; the boundaries are exact,
// so a long name near 4 GiB fails instead of wrapping the directory offset past 32 bits.
TEST(StoredZipTest, SizePlanningIsExact) {
    using storedzip::EntryExtent;
    constexpr std::size_t limit = 0xFFFFFFFE;
    struct Case {
        const char* label;
        std::vector<EntryExtent> entries;
        bool fits;
    };
    const std::vector<EntryExtent> longNames(65'534, EntryExtent{65'500, 0});
    const Case cases[] = {
        {"no entries", {}, true},
        {"local part exactly at the limit", {{100, limit - 30 - 100}}, true},
        {"local part one past the limit", {{100, limit - 30 - 100 + 1}}, false},
        {"long name near 4 GiB", {{200, limit - 100}}, false},
        {"second entry crosses the limit", {{1, limit / 2}, {1, limit / 2}}, false},
        {"data larger than 32 bits", {{1, std::size_t{1} << 33}}, false},
        {"name of 65,535 bytes", {{65'535, 0}}, true},
        {"name of 65,536 bytes", {{65'536, 0}}, false},
        {"central directory past the limit while the local part fits", longNames, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(storedzip::planArchive(c.entries).has_value(), c.fits) << c.label;

    const auto extent = storedzip::planArchive(std::vector<EntryExtent>{{100, limit - 30 - 100}, {0, 0}});
    EXPECT_FALSE(extent) << "a second header after a full local part";
    const auto exact = storedzip::planArchive(std::vector<EntryExtent>{{3, 10}, {5, 0}});
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->localPartSize, 30u + 3 + 10 + 30 + 5);
    EXPECT_EQ(exact->centralPartSize, 46u + 3 + 46 + 5);
    EXPECT_EQ(exact->archiveSize(), exact->localPartSize + exact->centralPartSize + 22);
    // The sums of the long-name case: it is the directory, not the local part, that overflows.
    EXPECT_LE(65'534ull * (30 + 65'500), limit);
    EXPECT_GT(65'534ull * (46 + 65'500), limit);
}

// The whole writer with real (untouched, so never paged in) 4 GiB of data: it must refuse before
// reading or copying any of it.
TEST(StoredZipTest, WriterRefusesAnOffsetPast32Bits) {
    const std::size_t length = 0xFFFFFFFEull - 100;
    void* mapping = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED)
        GTEST_SKIP() << "no address space for a 4 GiB mapping";
    const std::string name(200, 'n');
    const std::vector<StoredZip::Entry> entries = {
        {name, {static_cast<const std::uint8_t*>(mapping), length}}};
    const auto failure = failureOf([&] { (void)StoredZip::write(entries); });
    munmap(mapping, length);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), StoredZip::Failure::Kind::tooLarge);
}

// MARK: - Reading

TEST(StoredZipTest, ReadsWhatOtherToolsWrite) {
    struct Case {
        const char* label;
        ByteVector archive;
        std::map<std::string, ByteVector> expected;
    };
    const auto one = craft({{.name = "a", .data = bytes("alpha")}});
    ByteVector trailing = StoredZip::write({});
    trailing.resize(trailing.size() + 65'535, 0);
    ByteVector shadowed = craft({{.name = "a", .data = bytes("alpha")}});
    {
        // A comment that holds another end record: the one nearest the end wins.
        const auto empty = StoredZip::write({});
        set16(shadowed, shadowed.size() - 2, static_cast<std::uint32_t>(empty.size()));
        shadowed.insert(shadowed.end(), empty.begin(), empty.end());
    }
    const Case cases[] = {
        {"extra fields and comments",
         craft({{.name = "a",
                 .data = bytes("alpha"),
                 .localExtra = bytes("LOCALEXTRA"),
                 .centralExtra = bytes("cx"),
                 .fileComment = "note"},
                {.name = "b", .data = bytes("beta")}}),
         {{"a", bytes("alpha")}, {"b", bytes("beta")}}},
        {"archive comment of 65,535 bytes",
         craft({{.name = "a", .data = bytes("alpha")}}, std::string(65'535, 'c')),
         {{"a", bytes("alpha")}}},
        {"end record 65,535 bytes before the end", trailing, {}},
        {"later end record wins", shadowed, {}},
        {"folder entries are skipped whatever their method",
         craft({{.name = "images/", .method = 8}, {.name = "images/x", .data = bytes("x")}}),
         {{"images/x", bytes("x")}}},
        {"later duplicate wins",
         craft({{.name = "d", .data = bytes("first")}, {.name = "d", .data = bytes("second")}}),
         {{"d", bytes("second")}}},
        {"invalid UTF-8 in names",
         craft({{.name = "a\xE2\x82z", .data = bytes("1")},
                {.name = "\xFF\xC0\x80", .data = bytes("2")},
                {.name = "x\xED\xA0\x80", .data = bytes("3")},
                {.name = "\xF0\x9F\x98\x80", .data = bytes("4")}}),
         {{"a\uFFFDz", bytes("1")},
          {"\uFFFD\uFFFD\uFFFD", bytes("2")},
          {"x\uFFFD\uFFFD\uFFFD", bytes("3")},
          {"\xF0\x9F\x98\x80", bytes("4")}}},
        {"the same range under two names",
         craft(
             {{.name = "a", .data = bytes("shared")}, {.name = "b", .data = bytes("shared"), .pointsAt = 0}}),
         {{"a", bytes("shared")}, {"b", bytes("shared")}}},
    };
    EXPECT_EQ(copied(StoredZip::read(one)), (std::map<std::string, ByteVector>{{"a", bytes("alpha")}}));
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(copied(StoredZip::read(c.archive)), c.expected) << c.label;
        } catch (const StoredZip::Failure& failure) {
            ADD_FAILURE() << c.label << ": " << failure.what();
        }
    }
}

// Many directory entries may name one stored range; they all become views of the same bytes, so
// such an archive costs one map node per name and one checksum, not one copy per entry.
TEST(StoredZipTest, EntriesSharingOneRangeAreNotCopied) {
    std::vector<RawEntry> entries;
    const ByteVector shared(64 * 1024, 0xAB);
    const auto checksum = zlibChecksum(shared);
    const auto size = static_cast<std::uint32_t>(shared.size());
    entries.push_back({.name = "0", .data = shared});
    for (int i = 1; i < 65'535; ++i)
        entries.push_back({.name = std::to_string(i), .checksum = checksum, .size = size, .pointsAt = 0});
    const auto archive = craft(entries);
    const auto read = StoredZip::read(archive);
    ASSERT_EQ(read.size(), 65'535u);
    const auto* first = read.at("0").data();
    for (const auto& [name, view] : read) {
        ASSERT_EQ(view.data(), first) << name;
        ASSERT_EQ(view.size(), 64u * 1024) << name;
    }
}

TEST(StoredZipTest, ReadFailures) {
    struct Case {
        const char* label;
        ByteVector archive;
        std::string text;
    };
    const std::string notAnArchive = "The file is not a Pelto document.";
    const std::string damagedDirectory = "The file is damaged (central directory).";
    const auto valid = craft({{.name = "a", .data = bytes("alpha")}, {.name = "b", .data = bytes("beta")}});
    const std::size_t end = valid.size() - 22;
    const std::size_t central = 30 + 1 + 5 + 30 + 1 + 4;
    const auto changed = [&](auto&& edit) {
        ByteVector archive = valid;
        edit(archive);
        return archive;
    };

    ByteVector tooFarBack = StoredZip::write({});
    tooFarBack.resize(tooFarBack.size() + 65'536, 0);

    // The second entry's range starts inside the first's: the first entry's data is a complete
    // local header and data of its own.
    const RawEntry inner = {.name = "inner", .data = bytes("hidden")};
    const auto innerBytes = localHeader(inner);
    const auto overlapping = craft({{.name = "outer", .data = innerBytes},
                                    {.name = "inner", .data = bytes("hidden"), .pointsAt = 30 + 5}});

    const Case cases[] = {
        {"empty data", {}, notAnArchive},
        {"21 bytes", ByteVector(21, 0), notAnArchive},
        {"no end record", ByteVector(5000, 0x50), notAnArchive},
        {"end record 65,536 bytes before the end", tooFarBack, notAnArchive},
        {"deflated entry",
         craft({{.name = "document.json",
                 .data = testing::rawDeflate(bytes("{\"version\":5,\"pages\":[]}"), 9),
                 .method = 8}}),
         "document.json is compressed in a way Pelto doesn't read."},
        {"flipped data byte", changed([](ByteVector& a) { a[30 + 1 + 2] ^= 0x01; }),
         "The file is damaged (a)."},
        {"flipped bytes in both entries name the first", changed([](ByteVector& a) {
             a[30 + 1] ^= 0x01;
             a[36 + 30 + 1] ^= 0x01;
         }),
         "The file is damaged (a)."},
        {"directory offset past the end", changed([&](ByteVector& a) { set32(a, end + 16, 0x7FFFFFFF); }),
         damagedDirectory},
        {"more entries counted than written", changed([&](ByteVector& a) { set16(a, end + 10, 3); }),
         damagedDirectory},
        {"central name running past the end",
         changed([&](ByteVector& a) { set16(a, central + 46 + 1 + 28, 0xFFFF); }), damagedDirectory},
        {"truncated directory", ByteVector(valid.begin(), valid.begin() + central + 20), notAnArchive},
        {"wrong local signature", changed([](ByteVector& a) { a[36 + 2] = 0; }), "The file is damaged (b)."},
        {"local offset past the end", changed([&](ByteVector& a) { set32(a, central + 42, 0xFFFFFF00); }),
         "The file is damaged (a)."},
        {"data running past the end", changed([&](ByteVector& a) { set32(a, central + 20, 0x10000); }),
         "The file is damaged (a)."},
        {"local lengths pushing data past the end", changed([](ByteVector& a) { set16(a, 28, 0xFFFF); }),
         "The file is damaged (a)."},
        {"earlier duplicate damaged",
         craft(
             {{.name = "d", .data = bytes("first"), .checksum = 1}, {.name = "d", .data = bytes("second")}}),
         "The file is damaged (d)."},
        {"shared range with a wrong stored checksum",
         craft({{.name = "a", .data = bytes("shared")},
                {.name = "b", .data = bytes("shared"), .checksum = 5, .pointsAt = 0}}),
         "The file is damaged (b)."},
        {"ranges overlapping in part", overlapping, "The file is damaged (inner)."},
    };
    for (const auto& c : cases) {
        const auto failure = failureOf([&] { (void)StoredZip::read(c.archive); });
        if (!failure) {
            ADD_FAILURE() << c.label << ": read without failing";
            continue;
        }
        EXPECT_EQ(failure->what(), c.text) << c.label;
    }
}

// MARK: - Other readers

// Our archives must open in the usual ZIP tools; skipped where unzip is not installed.
TEST(StoredZipTest, UnzipAcceptsWrittenArchives) {
    if (std::system("command -v unzip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "unzip is not installed";
    const auto owned = std::vector<std::pair<std::string, ByteVector>>{
        {"mimetype", bytes("application/x-pelto")},
        {"document.json", bytes("{\"version\":5}")},
        {"images/järvi", ByteVector(70'000, 0x5A)},
        {"empty", {}},
    };
    const auto archive = StoredZip::write(entriesOf(owned));
    const auto folder = std::filesystem::temp_directory_path() / ("pelto-zip-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto path = folder / "test.pelto";
    {
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(archive.data()),
                   static_cast<std::streamsize>(archive.size()));
    }
    const std::string quoted = "'" + path.string() + "'";
    EXPECT_EQ(std::system(("unzip -tqq " + quoted + " >/dev/null 2>&1").c_str()), 0);
    // unzip -p prints the stored bytes of one entry.
    std::string printed;
    if (FILE* pipe = ::popen(("unzip -p " + quoted + " document.json").c_str(), "r")) {
        char buffer[256];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            printed.append(buffer, n);
        ::pclose(pipe);
    }
    EXPECT_EQ(printed, "{\"version\":5}");
    std::filesystem::remove_all(folder);
}

} // namespace storedziptest
} // namespace pelto
