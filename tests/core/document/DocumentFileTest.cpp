#include "core/document/file/DocumentFile.h"
#include "core/coding/Record.h"

#include "core/document/file/NodeJsonObject.h"
#include "core/document/file/StoredZip.h"

#include "DocumentFileSamples.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace pelto::DocumentFile {
namespace documentfiletest {

namespace fs = std::filesystem;
using pelto::testing::bytes;
using pelto::testing::describe;
using pelto::testing::expectSameDocument;
using pelto::testing::expectUsedImagesKept;
using pelto::testing::sampleDocument;
using pelto::testing::treeProblem;

/// The entry names of an archive in stored order, read from the local headers.
std::vector<std::string> entryNames(std::span<const std::uint8_t> zip) {
    std::vector<std::string> names;
    std::size_t at = 0;
    const auto le = [&](std::size_t offset, int size) {
        std::uint32_t v = 0;
        for (int i = size - 1; i >= 0; --i)
            v = v << 8 | zip[offset + static_cast<std::size_t>(i)];
        return v;
    };
    while (at + 30 <= zip.size() && le(at, 4) == 0x04034B50) {
        const std::size_t nameLength = le(at + 26, 2);
        const std::size_t extraLength = le(at + 28, 2);
        names.emplace_back(reinterpret_cast<const char*>(zip.data() + at + 30), nameLength);
        at += 30 + nameLength + extraLength + le(at + 18, 4);
    }
    return names;
}

/// The text of the error opening `container` throws, or "(no error)".
std::string openError(std::span<const std::uint8_t> container) {
    try {
        (void)document(container);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

std::vector<std::uint8_t> zipOf(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<StoredZip::Entry> entries;
    for (const auto& [name, text] : files)
        entries.push_back({name, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}});
    return StoredZip::write(entries);
}

/// A fresh, empty folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "pelto-docfile-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    [[nodiscard]] const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void writeBytes(const fs::path& path, std::span<const std::uint8_t> data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

bool toolExists(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// ---- Round trips

TEST(DocumentFile, ContainerRoundTripKeepsTheDocument) {
    const Document original = sampleDocument();
    const std::vector<std::uint8_t> container = containerData(original);
    const Document reopened = document(container);
    expectSameDocument(reopened, original);
    expectUsedImagesKept(reopened, original);
    EXPECT_TRUE(reopened.changes().isEmpty()) << "a document just read reports no changes";
    EXPECT_EQ(containerData(reopened), container) << "saving the reopened document gives the same bytes";
}

TEST(DocumentFile, FolderRoundTripKeepsTheDocumentUnderTheFoldersName) {
    const TempFolder temp;
    Document original = sampleDocument();
    original.name = "Sketch";
    const fs::path folder = temp.path() / "Report.pelt";
    write(original, folder);
    Document reopened = read(folder);
    EXPECT_EQ(reopened.name, "Report") << "the folder's name wins over the stored one";
    reopened.name = original.name;
    expectSameDocument(reopened, original);
    expectUsedImagesKept(reopened, original);

    // Writing again replaces the folder whole: an image no longer used disappears from it.
    Document changed = original;
    for (NodeID id : changed.allNodeIDs())
        changed.mutate(id, [](Node& n) {
            n.fills.write().clear();
            n.strokes.write().clear();
        });
    write(changed, folder);
    EXPECT_TRUE(read(folder).images().empty());
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(temp.path()))
        left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{"Report.pelt"}) << "no temporary folder stays behind";
}

TEST(DocumentFile, FastAndPlainRoadsBuildEqualDocuments) {
    const Document original = pelto::testing::largeDocument(3'000);
    const std::string text = encode(original);
    ASSERT_GT(text.size(), 500'000u);
    ASSERT_GT(payload(original).nodes.size(), 1'000u);
    const std::optional<Document> fast = decodeInParallel(text);
    ASSERT_TRUE(fast) << "the fast road reads a large payload";
    const Document plain = assemble(decodeJson<Payload>(parseJson(text)), {});
    expectSameDocument(*fast, plain);
    expectSameDocument(plain, original);
}

TEST(DocumentFile, LayersReadOnSeveralThreadsOutliveTheDocumentTheyWereReadInto) {
    const Document original = pelto::testing::largeDocument(3'000);
    const std::string text = encode(original);
    ASSERT_GT(text.size(), 500'000u);
    ASSERT_GT(payload(original).nodes.size(), 1'000u) << "large enough for the reading threads";
    std::optional<Document> read = decode(text, {});
    expectSameDocument(*read, original);

    // A copy shares the boxes read; edits replace some of them, and the read document goes first.
    Document copy = *read;
    std::vector<NodeID> ids;
    for (const auto& entry : copy.nodes())
        ids.push_back(entry.key);
    for (std::size_t i = 0; i < ids.size(); i += 2)
        copy.mutate(ids[i], [](Node& n) { n.name += " edited"; });
    read.reset();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const Node* node = copy.find(ids[i]);
        ASSERT_NE(node, nullptr);
        const std::string name = original.find(ids[i])->name;
        EXPECT_EQ(node->name, i % 2 == 0 ? name + " edited" : name) << ids[i].description();
    }
    EXPECT_EQ(encode(decode(encode(copy), {})), encode(copy));
}

// ---- The payload of a document

TEST(DocumentPayload, WritesWhatListedPagesReachThenWhatMergesKeepOutOfTheTree) {
    Document doc = sampleDocument();
    const NodeID page = doc.pages().front();
    Node stray(NodeID(doc.clientID(), 900), NodeKind::rectangle, "Stray");
    stray.parent = NodeID(doc.clientID(), 901); // a parent that is not stored
    doc.put(stray);
    doc.writeSync().nodeStamps[stray.id] = {{"name", {1, 1}}};
    doc.writeSync().nodeStamps[NodeID(5, 5)] = {{"name", {1, 1}}}; // a layer that is gone
    doc.writeSync().nodeStamps[page] = {};                         // an empty map
    const Payload p = payload(doc);
    // A layer waiting under a parent a peer deleted keeps its stamps, and so its place in the file:
    // a reopened document must still take the later move that brings it back.
    EXPECT_EQ(p.nodes.size(), static_cast<std::size_t>(doc.nodeCount()));
    EXPECT_EQ(p.nodes.back().id, stray.id) << "after everything the pages reach";
    EXPECT_EQ(p.nodes.front().id, page) << "each page comes before its layers";
    const Document reopened = assemble(p, {});
    ASSERT_TRUE(reopened.contains(stray.id));
    EXPECT_FALSE(reopened.page(stray.id));
    EXPECT_EQ(reopened.find(stray.id)->parent, stray.parent);
    EXPECT_TRUE(p.syncStamps.contains(stray.id.description())) << "stored, so its stamps stay";
    EXPECT_FALSE(p.syncStamps.contains("21474836485"));
    EXPECT_FALSE(p.syncStamps.contains(page.description()));
    EXPECT_EQ(p.version, 5);

    std::vector<std::string> styles, variables, comments;
    for (const auto& s : p.styles)
        styles.push_back(s.id);
    for (const auto& v : p.variables)
        variables.push_back(v.id);
    for (const auto& c : *p.comments)
        comments.push_back(c.id);
    EXPECT_EQ(styles, (std::vector<std::string>{"S:00000001", "S:00000002"}));
    EXPECT_EQ(variables, (std::vector<std::string>{"V:00000001", "V:00000002"}));
    EXPECT_EQ(comments, (std::vector<std::string>{"T1", "T2"}));
    EXPECT_EQ(p.idCounters.at("7"), 31u);
}

TEST(DocumentPayload, EmptyDocumentWritesEmptyArraysAndVersionFive) {
    const Json tree = parseJson(encode(Document::empty()));
    EXPECT_EQ(tree["pages"], Json::array());
    EXPECT_EQ(tree["nodes"], Json::array());
    EXPECT_EQ(tree["comments"], Json::array());
    EXPECT_EQ(tree["version"], 5);
}

// ---- Reading damaged and old payloads

TEST(DocumentFile, DamagedPayloadsOpenWithDefaults) {
    const Document original = sampleDocument();
    const std::string complete = encode(original);
    const NodeID page1 = original.pages()[0];
    const NodeID page2 = original.pages()[1];
    struct Case {
        const char* label;
        void (*edit)(Json&);
        void (*check)(const Document&, const Document& original);
    };
    const Case cases[] = {
        {"no syncStamps", [](Json& t) { t.erase("syncStamps"); },
         [](const Document& d, const Document&) { EXPECT_TRUE(d.sync().nodeStamps.empty()); }},
        {"null name", [](Json& t) { t["name"] = nullptr; },
         [](const Document& d, const Document&) { EXPECT_EQ(d.name, ""); }},
        {"no comments", [](Json& t) { t.erase("comments"); },
         [](const Document& d, const Document&) { EXPECT_TRUE(d.comments.empty()); }},
        {"version 2", [](Json& t) { t["version"] = 2; },
         [](const Document& d, const Document& o) { expectSameDocument(d, o); }},
        {"no pages", [](Json& t) { t.erase("pages"); },
         [](const Document& d, const Document& o) {
             // The file's pages stay stored but unlisted, as any layer under no listed page.
             ASSERT_EQ(d.pages().size(), 1u);
             EXPECT_EQ(d.find(d.pages()[0])->name, "Page 1");
             EXPECT_EQ(d.nodeCount(), o.nodeCount() + 1);
         }},
        {"layers without keys or children lists",
         [](Json& t) {
             for (Json& n : t["nodes"]) {
                 n.erase("position");
                 n.erase("children");
             }
         },
         [](const Document& d, const Document& o) {
             EXPECT_EQ(d.pages(), o.pages());
             EXPECT_EQ(d.nodeCount(), o.nodeCount());
         }},
        {"idCounters with a key that is not a number", [](Json& t) { t["idCounters"]["x7"] = 99; },
         [](const Document& d, const Document& o) { EXPECT_EQ(d.idCounters(), o.idCounters()); }},
    };
    for (const Case& c : cases) {
        Json tree = parseJson(complete);
        c.edit(tree);
        const Document doc = decode(writeJson(tree), {});
        c.check(doc, original);
        if (std::string_view(c.label) != "no pages") {
            EXPECT_EQ(treeProblem(doc), "") << c.label;
        }
        EXPECT_TRUE(doc.changes().isEmpty()) << c.label;
    }

    // Pages that name a deleted layer open without it; none left gives a new "Page 1".
    Json tree = parseJson(complete);
    tree["pages"] = {page2.raw, 123456789};
    EXPECT_EQ(decode(writeJson(tree), {}).pages(), std::vector<NodeID>{page2});
    tree["pages"] = Json::array();
    const Document fresh = decode(writeJson(tree), {});
    ASSERT_EQ(fresh.pages().size(), 1u);
    EXPECT_NE(fresh.pages()[0], page1);
    EXPECT_EQ(fresh.find(fresh.pages()[0])->name, "Page 1");
    EXPECT_EQ(fresh.pages()[0].client(), fresh.clientID());
}

TEST(DocumentFile, ParentCyclesOpenAsATree) {
    const std::uint32_t c = 9;
    const auto node = [](std::uint32_t local, NodeKind kind, std::optional<std::uint32_t> parent,
                         std::vector<std::uint32_t> children) {
        Node n(NodeID(c, local), kind, "n" + std::to_string(local));
        if (parent)
            n.parent = NodeID(c, *parent);
        n.position = "a" + std::to_string(local);
        for (std::uint32_t k : children)
            n.children.write().push_back(NodeID(c, k));
        return n;
    };
    struct Case {
        const char* label;
        std::vector<Node> nodes;
    };
    const Case cases[] = {
        {"two layers naming each other",
         {node(1, NodeKind::page, {}, {}), node(2, NodeKind::frame, 3, {3}),
          node(3, NodeKind::frame, 2, {2})}},
        {"a layer that is its own parent",
         {node(1, NodeKind::page, {}, {2}), node(2, NodeKind::frame, 2, {2})}},
        {"a longer cycle below a page",
         {node(1, NodeKind::page, {}, {2}), node(2, NodeKind::frame, 1, {3}),
          node(3, NodeKind::frame, 4, {4}), node(4, NodeKind::frame, 3, {3})}},
        {"a page whose child lists the page",
         {node(1, NodeKind::page, {}, {2}), node(2, NodeKind::frame, 1, {1})}},
    };
    for (const Case& c : cases) {
        Payload p;
        p.nodes = c.nodes;
        p.pages = {NodeID(9, 1)};
        const Document doc = decode(encodePayload(p), {});
        EXPECT_EQ(treeProblem(doc), "") << c.label;
        EXPECT_EQ(doc.nodeCount(), static_cast<std::int64_t>(c.nodes.size())) << c.label;
        (void)payload(doc); // walks every listed subtree
        (void)containerData(doc);
    }
}

TEST(DocumentFile, ChildrenListsFollowTheParentFields) {
    Payload p;
    Node page(NodeID(9, 1), NodeKind::page, "P");
    page.children.write() = {NodeID(9, 3), NodeID(9, 77), NodeID(9, 3)}; // a duplicate and a missing id
    Node a(NodeID(9, 2), NodeKind::rectangle, "A");
    a.parent = page.id;
    a.position = "a1";
    Node b(NodeID(9, 3), NodeKind::rectangle, "B");
    b.parent = page.id;
    b.position = "a0";
    p.nodes = {page, a, b};
    p.pages = {page.id};
    const Document doc = decode(encodePayload(p), {});
    EXPECT_EQ(treeProblem(doc), "");
    EXPECT_EQ(doc.children(page.id), (std::vector<NodeID>{b.id, a.id}));
}

TEST(DocumentFile, ReadingRestoresCountersAndStamps) {
    const Document original = sampleDocument();
    Json tree = parseJson(encode(original));
    tree["idCounters"]["12"] = 500;
    tree["syncStamps"]["not a number"] = {{"name", {{"counter", 1}, {"client", 1}}}};
    const Document doc = decode(writeJson(tree), {});
    EXPECT_EQ(doc.idCounters().at(12), 500u);
    EXPECT_EQ(doc.idCounters().at(7), 31u);
    EXPECT_EQ(doc.sync().nodeStamps, original.sync().nodeStamps);
    EXPECT_EQ(doc.sync().clock, 42u);
}

// ---- The container

TEST(DocumentContainer, EntriesComeInTheirOrder) {
    const Document doc = sampleDocument();
    const std::vector<ExtraEntry> extras{{"cloud.json", bytes("{}")}, {"z-extra", bytes("z")}};
    const std::vector<std::uint8_t> container = containerData(doc, extras);
    std::vector<std::string> expected{"mimetype", "document.json", "cloud.json", "z-extra"};
    for (const std::string& hash : usedImages(doc)) {
        expected.push_back("images/" + hash);
        if (doc.images().at(hash)->preview())
            expected.push_back("previews/" + hash);
    }
    EXPECT_EQ(entryNames(container), expected);
    EXPECT_EQ(usedImages(doc).size(), 2u) << "the unused image is dropped";
    EXPECT_EQ(entry("mimetype", container), bytes("application/vnd.pelto"));

    EXPECT_EQ(entryNames(containerData(Document())), (std::vector<std::string>{"mimetype", "document.json"}));
}

TEST(DocumentContainer, ImageNamesAreCheckedAgainstTheirBytes) {
    const Document original = sampleDocument();
    const std::string payloadText = encode(original);
    const std::string photo = "not really a PNG, but bytes all the same";
    const std::string photoHash = ImageAsset::contentHash(bytes(photo));
    const std::string otherHash = ImageAsset::contentHash(bytes("other"));
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> extra;
        std::set<std::string> images;
        bool photoPreview;
    };
    const Case cases[] = {
        {"image and preview",
         {{"images/" + photoHash, photo}, {"previews/" + photoHash, "p"}},
         {photoHash},
         true},
        {"preview without its image", {{"previews/" + photoHash, "p"}}, {}, false},
        {"bytes under another image's name", {{"images/" + otherHash, photo}}, {}, false},
        {"upper-case hash", {{"images/" + std::string(32, 'A'), photo}}, {}, false},
        {"a path for a name", {{"images/../../" + photoHash, photo}}, {}, false},
        {"short hash", {{"images/" + photoHash.substr(0, 31), photo}}, {}, false},
        {"a folder entry", {{"images/", ""}, {"images/" + photoHash, photo}}, {photoHash}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> files{{"mimetype", "application/vnd.pelto"},
                                                               {"document.json", payloadText}};
        files.insert(files.end(), c.extra.begin(), c.extra.end());
        const Document doc = document(zipOf(files));
        std::set<std::string> hashes;
        for (const auto& [hash, asset] : doc.images())
            hashes.insert(hash);
        EXPECT_EQ(hashes, c.images) << c.label;
        if (doc.images().contains(photoHash)) {
            EXPECT_EQ(doc.images().at(photoHash)->preview().has_value(), c.photoPreview) << c.label;
        }
    }
}

TEST(DocumentContainer, OpeningFailsWithTheRightText) {
    const std::vector<std::uint8_t> good = containerData(Document());
    std::vector<std::uint8_t> late = bytes("junk");
    late.insert(late.end(), good.begin(), good.end());
    std::vector<std::uint8_t> flipped = good;
    flipped[entryNames(good)[0].size() + 30 + 2] ^= 0xFF; // a byte of the first entry's data
    struct Case {
        const char* label;
        std::vector<std::uint8_t> bytes;
        const char* error;
    };
    const Case cases[] = {
        {"not an archive", bytes("hello, world"), "The file does not contain a document."},
        {"an archive that starts late", late, "The file does not contain a document."},
        {"no document.json", zipOf({{"mimetype", "application/vnd.pelto"}}),
         "The file does not contain a document."},
        {"a damaged entry", flipped, "The file is damaged (mimetype)."},
        {"a header and nothing else", {0x50, 0x4B, 0x03, 0x04}, "The file is not a Pelto document."},
        {"a newer payload", zipOf({{"document.json", R"({"version":7})"}}),
         "This file was saved by a newer version of Pelto (format 7)."},
        {"a payload that is an array", zipOf({{"document.json", "[]"}}),
         "The file does not contain a document."},
        {"an empty payload object", zipOf({{"document.json", "{}"}}), "(no error)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(openError(c.bytes), c.error) << c.label;
}

TEST(DocumentContainer, SettingAnEntryKeepsTheRest) {
    const Document doc = sampleDocument();
    const std::vector<std::uint8_t> original = containerData(doc);
    const std::vector<std::uint8_t> withCloud = settingEntry("cloud.json", bytes("{\"a\":1}"), original);
    std::vector<std::string> names = entryNames(withCloud);
    EXPECT_EQ(names.back(), "cloud.json");
    EXPECT_EQ(names[0], "mimetype");
    EXPECT_EQ(names[1], "document.json");
    EXPECT_TRUE(std::is_sorted(names.begin() + 2, names.end() - 1)) << "the others follow in name order";
    EXPECT_EQ(entry("cloud.json", withCloud), bytes("{\"a\":1}"));

    const std::vector<std::uint8_t> replaced = settingEntry("cloud.json", bytes("{}"), withCloud);
    EXPECT_EQ(entry("cloud.json", replaced), bytes("{}"));
    EXPECT_EQ(entryNames(replaced).size(), names.size());

    const std::vector<std::uint8_t> removed = settingEntry("cloud.json", std::nullopt, replaced);
    EXPECT_FALSE(entry("cloud.json", removed));
    EXPECT_EQ(entryNames(removed).size(), names.size() - 1);
    expectSameDocument(document(removed), doc);
    expectUsedImagesKept(document(removed), doc);

    EXPECT_FALSE(entry("cloud.json", bytes("not a zip")));
    EXPECT_FALSE(entry("nothing", original));
    try {
        (void)settingEntry("cloud.json", bytes("{}"), bytes("not a zip"));
        ADD_FAILURE() << "bytes that are not an archive";
    } catch (const FileError& e) {
        EXPECT_EQ(e.errorDescription(), "The file does not contain a document.");
    }
    EXPECT_THROW((void)settingEntry("document.json", bytes("{}"), original), std::invalid_argument);
}

TEST(DocumentContainer, WrittenFilesPassUnzipTest) {
    if (!toolExists("unzip"))
        GTEST_SKIP() << "unzip is not installed";
    const TempFolder temp;
    const std::pair<const char*, std::vector<std::uint8_t>> files[] = {
        {"empty.pelt", containerData(Document::empty())},
        {"new.pelt", containerData(Document())},
        {"sample.pelt",
         containerData(sampleDocument(), std::vector<ExtraEntry>{{"cloud.json", bytes("{}")}})},
        {"set.pelt", settingEntry("cloud.json", bytes("{\"x\":2}"), containerData(sampleDocument()))},
    };
    for (const auto& [name, data] : files) {
        const fs::path path = temp.path() / name;
        writeBytes(path, data);
        EXPECT_EQ(std::system(("unzip -tqq " + quoted(path) + " >/dev/null 2>&1").c_str()), 0) << name;
    }
}

TEST(DocumentContainer, ArchivesMadeByZipOpen) {
    if (!toolExists("zip"))
        GTEST_SKIP() << "zip is not installed";
    const TempFolder temp;
    const Document original = sampleDocument();
    const fs::path folder = temp.path() / "Made.pelt";
    write(original, folder);
    writeBytes(folder / "mimetype", bytes(mimeType));
    const fs::path archive = temp.path() / "made.zip";
    const std::string command = "cd " + quoted(folder) + " && zip -0 -q -r " + quoted(archive) +
                                " mimetype document.json images previews";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(archive, std::ios::binary);
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    const Document reopened = document(data);
    expectSameDocument(reopened, original);
    expectUsedImagesKept(reopened, original);
}

// ---- The folder form

TEST(DocumentFolder, ReadsOnlyHashNamedRegularFiles) {
    const TempFolder temp;
    const Document original = sampleDocument();
    const fs::path folder = temp.path() / "Doc.pelt";
    write(original, folder);
    const std::string photoHash = *usedImages(original).begin();
    writeBytes(folder / "images" / ".hidden", bytes("x"));
    writeBytes(folder / "images" / "notahash", bytes("x"));
    const std::string wrongHash = ImageAsset::contentHash(bytes("wrong"));
    writeBytes(folder / "images" / wrongHash, bytes("not the bytes of that hash"));
    fs::create_directory(folder / "images" / ImageAsset::contentHash(bytes("dir")));
    fs::create_symlink("/etc/hostname", folder / "images" / ImageAsset::contentHash(bytes("link")));
    writeBytes(folder / "previews" / wrongHash, bytes("preview of nothing"));
    const Document doc = read(folder);
    std::set<std::string> hashes;
    for (const auto& [hash, asset] : doc.images())
        hashes.insert(hash);
    EXPECT_EQ(hashes, usedImages(original));
    EXPECT_TRUE(doc.images().contains(photoHash));

    EXPECT_THROW((void)read(temp.path() / "missing.pelt"), FileError);
    fs::remove(folder / "document.json");
    try {
        (void)read(folder);
        ADD_FAILURE() << "a folder without document.json";
    } catch (const FileError& e) {
        EXPECT_EQ(e.kind(), FileError::Kind::missingDocument);
    }
}

TEST(DocumentFolder, AFailedWriteLeavesTheTargetAlone) {
    const TempFolder temp;
    const fs::path folder = temp.path() / "Keep.pelt";
    write(sampleDocument(), folder);
    Document broken = sampleDocument();
    broken.mutate(broken.pages().front(), [](Node& n) { n.setX(std::nan("")); });
    EXPECT_THROW(write(broken, folder), EncodingError);
    EXPECT_EQ(read(folder).nodeCount(), sampleDocument().nodeCount());
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(temp.path()))
        ++entries;
    EXPECT_EQ(entries, 1u) << "the prepared folder is removed";
}

// ---- Extensions, layer objects, diagnostics

TEST(DocumentFile, ExtensionsInAnyLetterCase) {
    const std::pair<const char*, bool> cases[] = {{"pelt", true},   {"PELT", true},   {"pelto", true},
                                                  {"Pelto", true},  {"pelts", false}, {"pel", false},
                                                  {".pelt", false}, {"", false}};
    for (const auto& [extension, isDocument] : cases)
        EXPECT_EQ(isDocumentExtension(extension), isDocument) << extension;
    EXPECT_EQ(mimeType.size(), 21u);
}

TEST(NodeJsonObject, FullFormRoundTripsAndFillsMissingKeys) {
    const Node rectangle(NodeID(3, 4), NodeKind::rectangle, "R");
    const Json::object_t object = jsonObject(rectangle);
    std::set<std::string> keys;
    for (const auto& [key, value] : object)
        keys.insert(key);
    std::set<std::string> nonOptional;
    std::apply(
        [&](const auto&... f) {
            ((f.isOptional ? void() : void(nonOptional.insert(std::string(f.name)))), ...);
        },
        Node::codingFields());
    EXPECT_EQ(keys, nonOptional) << "every field, also at its default";
    EXPECT_EQ(decodeNode(Json(object)), rectangle);

    Json changed(object);
    changed["opacity"] = 0.5;
    Node expected = rectangle;
    expected.opacity = 0.5;
    EXPECT_EQ(decodeNode(changed), expected);

    Json trimmed(object);
    trimmed.erase("visible");
    trimmed.erase("kind");
    trimmed["opacity"] = nullptr;
    trimmed["unknown"] = 1;
    EXPECT_EQ(decodeNode(trimmed), rectangle) << "the removed fields take their defaults";

    Json wrong(object);
    wrong["opacity"] = "half";
    EXPECT_THROW((void)decodeNode(wrong), DecodingError);
}

TEST(DocumentFile, EveryStoredRecordHasASchemaDefault) {
    EXPECT_EQ(typesWithoutDefaults(sampleDocument()), std::vector<std::string>{});
}

} // namespace documentfiletest
} // namespace pelto::DocumentFile
