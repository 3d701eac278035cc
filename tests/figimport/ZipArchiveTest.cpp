#include "RawDeflate.h"
#include "TestTools.h"

#include "figimport/Inflate.h"
#include "figimport/ZipArchive.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pelto {
namespace ziparchivetest {

using test::Bytes;
using test::put16;
using test::put32;
using test::put64;
using testing::rawDeflate;

// A hand-made archive: enough of the format to place every field the reader looks at.
struct CraftedEntry {
    std::string name;
    Bytes data; // as stored (already compressed for method 8)
    std::uint16_t method = 0;
    std::uint32_t size = 0;
    std::string localName; // empty: the central name
    Bytes localExtra;
};

CraftedEntry entry(std::string name, Bytes data, std::uint16_t method = 0, std::uint32_t size = 0,
                   std::string localName = {}, Bytes localExtra = {}) {
    return {std::move(name), std::move(data), method, size, std::move(localName), std::move(localExtra)};
}

Bytes craft(const std::vector<CraftedEntry>& entries, std::string_view comment = {}) {
    Bytes out;
    std::vector<std::uint32_t> offsets;
    for (const auto& e : entries) {
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        const std::string& local = e.localName.empty() ? e.name : e.localName;
        put32(out, 0x04034B50);
        put16(out, 20), put16(out, 0), put16(out, e.method), put32(out, 0), put32(out, 0);
        put32(out, 0), put32(out, 0); // local sizes: not read
        put16(out, static_cast<std::uint32_t>(local.size())),
            put16(out, static_cast<std::uint32_t>(e.localExtra.size()));
        test::append(out, local);
        test::append(out, e.localExtra);
        test::append(out, e.data);
    }
    const auto directory = static_cast<std::uint32_t>(out.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        put32(out, 0x02014B50);
        put16(out, 20), put16(out, 20), put16(out, 0), put16(out, e.method), put32(out, 0);
        put32(out, 0xDEADBEEF); // a wrong CRC: never checked
        put32(out, static_cast<std::uint32_t>(e.data.size())), put32(out, e.size);
        put16(out, static_cast<std::uint32_t>(e.name.size())), put16(out, 0), put16(out, 0);
        put16(out, 0), put16(out, 0), put32(out, 0), put32(out, offsets[i]);
        test::append(out, e.name);
    }
    put32(out, 0x06054B50);
    put16(out, 0), put16(out, 0);
    put16(out, static_cast<std::uint32_t>(entries.size())),
        put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(out.size() - directory - 0)), put32(out, directory);
    put16(out, static_cast<std::uint32_t>(comment.size()));
    test::append(out, comment);
    return out;
}

Bytes emptyEndRecord() {
    Bytes out;
    put32(out, 0x06054B50);
    out.resize(22, 0);
    return out;
}

std::string errorText(const auto& body) {
    try {
        body();
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

const std::string notZip = "The file is not a ZIP archive.";
const std::string corrupt = "The ZIP archive is damaged.";

TEST(ZipArchive, OpensOrRefusesTheEndRecordCases) {
    Bytes longComment = craft({entry("a", test::bytesOf("x"))}, std::string(0xFFFF, 'c'));
    Bytes tooLongComment = craft({entry("a", test::bytesOf("x"))}, std::string(0xFFFF, 'c'));
    tooLongComment.push_back('!'); // the record is now 65,558 bytes from the end
    Bytes signatureInComment =
        craft({entry("a", test::bytesOf("x"))}, "PK\x05\x06 and more than enough bytes to hold it");
    Bytes zeroTotalBadOffset = emptyEndRecord();
    zeroTotalBadOffset[16] = 0xFF, zeroTotalBadOffset[17] = 0xFF;
    const struct {
        const char* label;
        Bytes data;
        std::string expected; // "" opens
        std::size_t entries;
    } cases[] = {
        {"21 bytes", Bytes(21, 0), notZip, 0},
        {"bare end record", emptyEndRecord(), "", 0},
        {"comment of 65,535 bytes", longComment, "", 1},
        {"record 65,558 bytes from the end", tooLongComment, notZip, 0},
        {"signature inside the comment", signatureInComment, "", 1},
        {"no entries, nonsense directory offset", zeroTotalBadOffset, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.expected.empty()) {
            // The signature in the comment is the nearest to the end; it points at no directory, so
            // the archive reads as damaged, proving the nearest record is the one taken.
            if (std::string_view(c.label) == "signature inside the comment") {
                EXPECT_EQ(errorText([&] { ZipArchive z(c.data); }), corrupt);
                continue;
            }
            ZipArchive z(c.data);
            EXPECT_EQ(z.entries().size(), c.entries);
        } else {
            EXPECT_EQ(errorText([&] { ZipArchive z(c.data); }), c.expected);
        }
    }
}

TEST(ZipArchive, ReadsEntriesByTheLocalHeadersLengthsAndNeverChecksCRC) {
    const Bytes text = test::sampleData(test::DataKind::text, 5000, 1);
    Bytes extra = {0xCA, 0xFE, 2, 0, 1, 2};
    const Bytes archive = craft({
        entry("b.txt", text, 0, 5000, "a-longer-local-name.txt", extra),
        entry("a.bin", rawDeflate(text), 8, 5000),
        entry("dup", test::bytesOf("first")),
        entry("dup", test::bytesOf("second")),
    });
    ZipArchive z(archive);
    EXPECT_EQ(z.names(), (std::vector<std::string>{"a.bin", "b.txt", "dup"}));
    EXPECT_EQ(z.read("b.txt"), text);
    EXPECT_EQ(z.read("a.bin"), text);
    EXPECT_EQ(z.read("dup"), test::bytesOf("second"));
    EXPECT_EQ(z.read("missing"), std::nullopt);
}

TEST(ZipArchive, ChecksBoundsBeforeTheMethod) {
    Bytes data = test::bytesOf("0123456789");
    Bytes exact = craft({entry("m12", data, 12)});
    // Cut the archive so that the entry's data ends exactly at the end of the remaining bytes would need
    // the directory elsewhere; instead, grow the declared size by one byte past the archive.
    ZipArchive ok(exact);
    EXPECT_EQ(errorText([&] { (void)ok.read("m12"); }),
              "The ZIP archive uses an unsupported compression method (12).");

    Bytes past = exact;
    const std::size_t central = past.size() - 22 - 46 - 3;
    const std::uint32_t huge = static_cast<std::uint32_t>(past.size());
    past[central + 20] = static_cast<std::uint8_t>(huge),
                   past[central + 21] = static_cast<std::uint8_t>(huge >> 8);
    ZipArchive z(past);
    EXPECT_EQ(errorText([&] { (void)z.read("m12"); }), corrupt);
}

TEST(ZipArchive, EntryDataEndingAtTheLastByteReads) {
    // Local header and data after the directory: the data ends exactly at the archive's end.
    Bytes archive = emptyEndRecord();
    Bytes head;
    put32(head, 0x02014B50);
    head.resize(46, 0);
    head[10] = 0; // stored
    head[20] = 3; // compressed size 3
    head[28] = 1; // name length 1
    const std::uint32_t local = 46 + 1 + 22;
    head[42] = static_cast<std::uint8_t>(local);
    test::append(head, "e");
    Bytes out = head;
    Bytes end = emptyEndRecord();
    end[8] = 1, end[10] = 1; // one entry, directory at 0
    test::append(out, end);
    put32(out, 0x04034B50);
    out.resize(out.size() + 26, 0);
    test::append(out, "abc");
    ZipArchive z(out);
    EXPECT_EQ(z.read("e"), test::bytesOf("abc"));
    out[20] = 4; // one byte more than there is
    ZipArchive longer(out);
    EXPECT_EQ(errorText([&] { (void)longer.read("e"); }), corrupt);
}

TEST(ZipArchive, Zip64SizesAndOffsetsComeFromTheExtraRecordAndLocator) {
    // One stored entry whose central header defers all three values to ZIP64, with a ZIP64 end record
    // and locator before a classic end record that says "look for ZIP64".
    const Bytes data = test::bytesOf("zip64 entry data");
    Bytes out;
    put32(out, 0x04034B50);
    out.resize(30, 0);
    out[26] = 1;
    test::append(out, "z");
    test::append(out, data);
    const auto directory = out.size();
    put32(out, 0x02014B50);
    Bytes fixed(42, 0);
    fixed[6] = 0;              // method 0 at offset 10 of the header
    for (int i : {16, 20, 38}) // compressed, size, and (at 42-4) local offset: all 0xFFFFFFFF
        fixed[i] = fixed[i + 1] = fixed[i + 2] = fixed[i + 3] = 0xFF;
    fixed[24] = 1;  // name length (offset 28)
    fixed[26] = 28; // extra length (offset 30)
    test::append(out, fixed);
    test::append(out, "z");
    put16(out, 0x0001), put16(out, 24);
    put64(out, data.size()), put64(out, data.size()), put64(out, 0);
    const auto record = out.size();
    put32(out, 0x06064B50);
    out.resize(out.size() + 28, 0);
    put64(out, 1), put64(out, record - directory), put64(out, directory);
    put32(out, 0x07064B50), put32(out, 0), put64(out, record), put32(out, 1);
    put32(out, 0x06054B50);
    put16(out, 0), put16(out, 0), put16(out, 0xFFFF), put16(out, 0xFFFF);
    put32(out, 0xFFFFFFFF), put32(out, 0xFFFFFFFF), put16(out, 0);

    ZipArchive z(out);
    ASSERT_EQ(z.entries().size(), 1u);
    EXPECT_EQ(z.entries().at("z").size, data.size());
    EXPECT_EQ(z.read("z"), data);

    // A short ZIP64 extra record (fewer bytes than the values it must hold) is damage, never a read
    // past it; a locator pointing at nothing is damage too.
    Bytes shortExtra = out;
    shortExtra[directory + 46 + 1 + 2] = 8;
    EXPECT_EQ(errorText([&] { ZipArchive bad(shortExtra); }), corrupt);
    Bytes badLocator = out;
    badLocator[badLocator.size() - 22 - 20 + 8] ^= 0x40;
    EXPECT_EQ(errorText([&] { ZipArchive bad(badLocator); }), corrupt);
}

TEST(ZipArchive, HugeDeclaredSizesNeverDecideTheReservation) {
    // A ZIP64 size of 2^62 for a tiny deflated entry must decode without committing memory for it.
    const Bytes text = test::bytesOf("small");
    const Bytes packed = rawDeflate(text);
    EXPECT_EQ(Inflate::decompress(packed, std::uint64_t{1} << 62), text);
}

TEST(Inflate, AStreamWithoutItsFinalBlockGivesWhatItsBlocksHold) {
    const Bytes text = test::sampleData(test::DataKind::mixed, 300000, 7);
    const Bytes packed = rawDeflate(text);
    EXPECT_EQ(Inflate::decompress(packed, 0), text);
    EXPECT_TRUE(Inflate::decompress({}, 100).empty());
    // Cut short, the stream yields a prefix of the message; the last byte only pads the final block,
    // so without it the whole message still comes back.
    EXPECT_EQ(Inflate::decompress(Bytes(packed.begin(), packed.end() - 1), 0), text);
    for (std::size_t cut : {packed.size() / 2, std::size_t{1}}) {
        SCOPED_TRACE(cut);
        const Bytes truncated(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
        const Bytes out = Inflate::decompress(truncated, 0);
        ASSERT_LE(out.size(), text.size());
        EXPECT_TRUE(std::equal(out.begin(), out.end(), text.begin()));
    }
    // A stored block that is not the last one, alone: its bytes are the message.
    const Bytes unfinished{0x00, 0x03, 0x00, 0xfc, 0xff, 'a', 'b', 'c'};
    EXPECT_EQ(Inflate::decompress(unfinished, 0), test::bytesOf("abc"));
    const std::string failed = "Could not decompress the data (deflate).";
    EXPECT_EQ(errorText([&] { (void)Inflate::decompress(test::bytesOf("\xff\xff\xff\xff"), 0); }), failed);
    EXPECT_EQ(errorText([&] { (void)Inflate::decompress(packed, 0, 1000); }),
              "The file expands to more data than Pelto can import.");
    EXPECT_EQ(errorText([&] { (void)Inflate::decompress(Bytes(packed.begin(), packed.end() - 1), 0, 1000); }),
              "The file expands to more data than Pelto can import.");
}

// Archives written by other tools read the same bytes as `unzip -p` gives.
TEST(ZipArchive, ReadsWhatOtherArchiversWrite) {
    if (!test::haveTool("unzip"))
        GTEST_SKIP() << "unzip is not installed";
    test::ScratchDir dir;
    std::filesystem::create_directories(dir / "in/images");
    test::writeFile(dir / "in/canvas.fig", test::sampleData(test::DataKind::mixed, 200000, 3));
    test::writeFile(dir / "in/images/AbC", test::sampleData(test::DataKind::random, 5000, 4));
    test::writeFile(dir / "in/images/empty", {});
    test::writeFile(dir / "in/text.txt", test::sampleData(test::DataKind::text, 70000, 5));
    const std::string in = test::quoted(dir / "in");
    const struct {
        const char* tool;
        std::string command; // writes out.zip from the folder "in"
    } writers[] = {
        {"zip", "cd " + in + " && zip -q -r ../zip.zip ."},
        {"zip", "cd " + in + " && zip -q -0 -r ../zip-stored.zip ."},
        {"zip", "cd " + in + " && zip -q -fd -r - . > ../zip-stream.zip"},
        {"python3", "cd " + in +
                        " && python3 -c \"import zipfile,os\n"
                        "z=zipfile.ZipFile('../py64.zip','w',zipfile.ZIP_DEFLATED,allowZip64=True)\n"
                        "z.comment=b'a comment'\n"
                        "for r,d,f in os.walk('.'):\n"
                        "  for n in f:\n"
                        "    p=os.path.join(r,n)[2:]\n"
                        "    with z.open(p,'w',force_zip64=True) as o: o.write(open(p,'rb').read())\n"
                        "z.close()\""},
        {"python3", "cd " + in +
                        " && python3 -c \"import zipfile,os,io\n"
                        "b=io.BytesIO()\n"
                        "class S(io.RawIOBase):\n"
                        "  def writable(self): return True\n"
                        "  def write(self,x): b.write(x); return len(x)\n"
                        "z=zipfile.ZipFile(S(),'w',zipfile.ZIP_DEFLATED)\n"
                        "for r,d,f in os.walk('.'):\n"
                        "  for n in f:\n"
                        "    p=os.path.join(r,n)[2:]\n"
                        "    with z.open(p,'w') as o: o.write(open(p,'rb').read())\n"
                        "z.close(); open('../pydesc.zip','wb').write(b.getvalue())\""},
        {"bsdtar", "cd " + in + " && bsdtar --format zip -cf ../bsdtar.zip ."},
        {"7z", "cd " + in + " && 7z a -tzip -bd ../7z.zip . >/dev/null"},
    };
    int checked = 0;
    for (const auto& w : writers) {
        SCOPED_TRACE(w.command);
        if (!test::haveTool(w.tool))
            continue;
        const auto before = std::filesystem::directory_iterator(dir.path());
        ASSERT_TRUE(test::run("(" + w.command + ") >/dev/null")) << "the writer failed";
        for (const auto& file : std::filesystem::directory_iterator(dir.path())) {
            if (file.path().extension() != ".zip" || file.path().stem().string().starts_with("done-"))
                continue;
            SCOPED_TRACE(file.path().filename().string());
            const Bytes archive = test::readFile(file.path());
            std::optional<ZipArchive> opened;
            ASSERT_NO_THROW(opened.emplace(archive)) << file.path();
            const ZipArchive& z = *opened;
            for (const std::string& name : z.names()) {
                SCOPED_TRACE(file.path().filename().string() + ": " + name);
                if (name.ends_with('/'))
                    continue;
                const auto expected =
                    test::run("unzip -p " + test::quoted(file.path()) + " " + test::quoted(name));
                ASSERT_TRUE(expected);
                EXPECT_EQ(z.read(name), *expected);
                ++checked;
            }
            std::filesystem::rename(file.path(), dir / ("done-" + file.path().filename().string()));
        }
    }
    EXPECT_GT(checked, 0);
}

} // namespace ziparchivetest
} // namespace pelto
