// Damaged and crafted document files: what the user is told, and what such a file may cost.

#include "core/document/file/DocumentFile.h"

#include "core/coding/Json.h"
#include "core/document/file/StoredZip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace pelto::DocumentFile {
namespace documentfiledamagetest {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

Bytes zipOf(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<StoredZip::Entry> entries;
    for (const auto& [name, text] : files)
        entries.push_back({name, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}});
    return StoredZip::write(entries);
}

std::uint32_t le(const Bytes& b, std::size_t at, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
}

void setLE(Bytes& b, std::size_t at, int size, std::uint32_t v) {
    for (int i = 0; i < size; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

/// The archive (as `StoredZip::write` makes it: no comments) with one more directory entry per
/// (alias, target): the alias names the very bytes the target's entry holds, as a crafted file can.
Bytes withAliases(Bytes zip, const std::vector<std::pair<std::string, std::string>>& aliases) {
    const std::size_t end = zip.size() - 22;
    const std::size_t centralOffset = le(zip, end + 16, 4);
    std::size_t count = le(zip, end + 10, 2);
    Bytes central(zip.begin() + static_cast<std::ptrdiff_t>(centralOffset),
                  zip.begin() + static_cast<std::ptrdiff_t>(end));
    for (const auto& [alias, target] : aliases) {
        for (std::size_t at = 0; at < central.size();) {
            const std::size_t length =
                46 + le(central, at + 28, 2) + le(central, at + 30, 2) + le(central, at + 32, 2);
            const std::string name(central.begin() + static_cast<std::ptrdiff_t>(at + 46),
                                   central.begin() +
                                       static_cast<std::ptrdiff_t>(at + 46 + le(central, at + 28, 2)));
            if (name == target) { // found among the first entries, so many aliases stay cheap
                Bytes entry(central.begin() + static_cast<std::ptrdiff_t>(at),
                            central.begin() + static_cast<std::ptrdiff_t>(at + 46));
                setLE(entry, 28, 2, static_cast<std::uint32_t>(alias.size()));
                setLE(entry, 30, 2, 0);
                setLE(entry, 32, 2, 0);
                entry.insert(entry.end(), alias.begin(), alias.end());
                central.insert(central.end(), entry.begin(), entry.end());
                ++count;
                break;
            }
            at += length;
        }
    }
    Bytes out(zip.begin(), zip.begin() + static_cast<std::ptrdiff_t>(centralOffset));
    out.insert(out.end(), central.begin(), central.end());
    Bytes record(zip.begin() + static_cast<std::ptrdiff_t>(end), zip.end());
    setLE(record, 8, 2, static_cast<std::uint32_t>(count));
    setLE(record, 10, 2, static_cast<std::uint32_t>(count));
    setLE(record, 12, 4, static_cast<std::uint32_t>(central.size()));
    out.insert(out.end(), record.begin(), record.end());
    return out;
}

/// The text of the error opening `container` throws, or "(no error)"; whatever is thrown must be
/// one of the project's errors.
std::string openError(const Bytes& container) {
    try {
        (void)document(container);
    } catch (const Error& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("not a project error: ") + e.what();
    }
    return "(no error)";
}

TEST(DocumentFileDamage, UnreadablePayloadsSayWhereTheFileIsDamaged) {
    struct Case {
        const char* label;
        std::string payload;
        const char* error;
    };
    const Case cases[] = {
        {"a number too large for a double", R"({"version":5,"name":1e999})",
         "The file is damaged (document.json, line 1, column 25)."},
        {"a number too small for a double", "{\n\"name\": -1e400}",
         "The file is damaged (document.json, line 2, column 14)."},
        {"text that ends early", "{\n  \"name\": \"A\",\n  \"nodes\": [",
         "The file is damaged (document.json, line 3, column 12)."},
        {"a stray byte", R"({"name" "A"})", "The file is damaged (document.json, line 1, column 11)."},
        {"a value of the wrong kind", R"({"name":3})", "The file is damaged (document.json, at name)."},
        {"a layer of the wrong kind", R"({"nodes":[{"id":1,"kind":"page","name":[]}]})",
         "The file is damaged (document.json, at nodes/0/name)."},
        // Texts the document format gives stand as they are.
        {"a newer version", R"({"version":7})",
         "This file was saved by a newer version of Pelto (format 7)."},
        {"not an object", "[]", "The file does not contain a document."},
    };
    for (const Case& c : cases) {
        const std::string error =
            openError(zipOf({{"mimetype", "application/vnd.pelto"}, {"document.json", c.payload}}));
        EXPECT_EQ(error, c.error) << c.label;
        EXPECT_EQ(error.find("json.exception"), std::string::npos) << c.label;
    }

    try {
        (void)decode(R"({"name":1e999})", {});
        ADD_FAILURE() << "a number too large opened";
    } catch (const FileError& e) {
        EXPECT_EQ(e.kind(), FileError::Kind::damaged);
        EXPECT_EQ(e.place(), "document.json, line 1, column 13");
    }
}

// A file nested 100,000 or 1,000,000 deep, wherever the nesting stands, is refused as damaged with the
// place where it goes past the bound, before any reader builds (and recurses through) its tree.
TEST(DocumentFileDamage, PayloadsNestedWithoutEndAreDamagedAtTheirPlace) {
    struct Placement {
        const char* label;
        std::string before, after;
    };
    const Placement placements[] = {
        {"in a layer", R"({"version":5,"nodes":[{"id":1,"kind":"page","name":"P","x":)", "}]}"},
        {"as the layers", R"({"version":5,"nodes":)", "}"},
        {"in a document value", R"({"version":5,"name":)", "}"},
        {"at the top", "", ""},
    };
    for (const int depth : {100000, 1000000}) {
        const std::string deep = std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
        for (const Placement& p : placements) {
            SCOPED_TRACE(std::string(p.label) + ", " + std::to_string(depth) + " deep");
            const std::string payload = p.before + deep + p.after;
            // The bracket that opens level 513, counted from 1; the text before opens a few levels.
            const auto opened = static_cast<std::size_t>(
                std::ranges::count_if(p.before, [](char c) { return c == '[' || c == '{'; }));
            const std::size_t column = p.before.size() + 513 - opened;
            const std::string expected = "The file is damaged (document.json, line 1, column " +
                                         std::to_string(column) + ", nested more than 512 levels deep).";
            EXPECT_EQ(openError(zipOf({{"mimetype", "application/vnd.pelto"}, {"document.json", payload}})),
                      expected);
        }
    }
}

TEST(DocumentFileDamage, ARangeClaimedByMoreThanOneNameGivesNoImage) {
    const std::string payload = encode(Document());
    const std::string photo = "bytes standing for a photo";
    const std::string hash = ImageAsset::contentHash(bytesOf(photo));
    const std::string other = ImageAsset::contentHash(bytesOf("other"));
    const Bytes base = zipOf({{"mimetype", "application/vnd.pelto"},
                              {"document.json", payload},
                              {"images/" + hash, photo},
                              {"previews/" + hash, "a small preview"}});
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> aliases;
        bool image;
        bool preview;
    };
    const Case cases[] = {
        {"each range named once", {}, true, true},
        {"a second image name for the image's bytes", {{"images/" + other, "images/" + hash}}, false, true},
        {"the image's bytes named as its preview too",
         {{"previews/" + hash, "images/" + hash}},
         false,
         false},
        {"the preview's bytes under a second name", {{"notes.txt", "previews/" + hash}}, true, false},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        const Document doc = document(withAliases(base, c.aliases));
        const std::string log = ::testing::internal::GetCapturedStderr();
        const auto found = doc.images().find(hash);
        ASSERT_EQ(found != doc.images().end(), c.image) << c.label;
        EXPECT_EQ(doc.images().size(), c.image ? 1u : 0u) << c.label;
        if (c.image) {
            EXPECT_EQ(found->second->preview().has_value(), c.preview) << c.label;
        }
        EXPECT_EQ(log.empty(), c.aliases.empty()) << c.label << ": a refusal is logged";
    }
}

TEST(DocumentFileDamage, ManyNamesForOneRangeCostOneLook) {
    // Hashing 10,000 names of one 1 MiB range would take most of a minute; refused, it takes none.
    const std::string payload = encode(Document());
    const std::string big(1 << 20, 'x');
    const std::string hash = ImageAsset::contentHash(bytesOf(big));
    std::vector<std::pair<std::string, std::string>> aliases;
    for (int i = 0; i < 10'000; ++i) {
        std::string name = std::to_string(i);
        aliases.push_back({"images/" + std::string(32 - name.size(), '0') + name, "images/" + hash});
    }
    const Bytes crafted = withAliases(
        zipOf({{"mimetype", "application/vnd.pelto"}, {"document.json", payload}, {"images/" + hash, big}}),
        aliases);
    ::testing::internal::CaptureStderr();
    const Document doc = document(crafted);
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(doc.images().empty());
}

} // namespace documentfiledamagetest
} // namespace pelto::DocumentFile
