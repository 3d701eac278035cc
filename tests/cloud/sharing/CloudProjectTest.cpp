// The file-to-project map in the settings, the "cloud.json" entry of owned files, and the file names
// of joined projects' local copies.

#include "SharingFixture.h"

#include "core/document/file/DocumentFile.h"
#include "core/document/tree/Document.h"
#include "services/SettingsStore.h"

#include <fstream>

#include <nlohmann/json.hpp>

namespace cloudprojecttest {

using namespace pelto;
using pelto::cloudtesting::TempFolder;

class ProjectStore : public ::testing::Test {
protected:
    TempFolder folder;
    SettingsStore settings{(folder.path() / "settings.ini").string()};
    CloudProjectStore store{settings, folder.path() / "data"};
    CloudProjectRef owned{"project-0001", "__defaultOwner__", true, "Plans"};
    CloudProjectRef joined{"project-0002", "_abc", false, "Theirs"};
};

TEST_F(ProjectStore, OneDamagedEntryCostsOnlyItself) {
    // What an older or broken writer may have left: one entry lacking a key, one of the wrong type.
    settings.set(
        "PeltoCloudProjects",
        SettingData{R"({"/a.pelt": {"zoneName": "project-1", "ownerName": "__defaultOwner__", "isOwner": true,
                 "title": "A"}, "/b.pelt": {"zoneName": "project-2", "ownerName": "x"},
                 "/c.pelt": {"zoneName": "project-3", "ownerName": "x", "isOwner": "yes", "title": "C"}})"});
    auto entries = store.all();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, "/a.pelt");

    store.remember(owned, "/d.pelt");
    EXPECT_TRUE(store.ref("/a.pelt"));
    EXPECT_TRUE(store.ref("/d.pelt"));

    for (const char* broken : {"not json", "[1, 2]", "\"text\""}) {
        settings.set("PeltoCloudProjects", SettingData{broken});
        EXPECT_TRUE(store.all().empty()) << broken;
    }
}

// The map is decoded once for as long as its stored text stays the same; whoever changes it (this
// store, another store on the same settings, or a plain write of the setting) is seen at once.
TEST_F(ProjectStore, EveryChangeOfTheStoredMapIsSeen) {
    CloudProjectStore other{settings, folder.path() / "data"};
    store.remember(owned, "/a.pelt");
    ASSERT_EQ(store.all().size(), 1u);
    other.remember(joined, "/b.pelt");
    EXPECT_EQ(store.all().size(), 2u);
    EXPECT_EQ(store.ref("/b.pelt"), joined);
    settings.set("PeltoCloudProjects",
                 SettingData{R"({"/c.pelt": {"zoneName": "project-3", "ownerName": "x", "isOwner": false,
                 "title": "C"}})"});
    ASSERT_EQ(store.all().size(), 1u);
    EXPECT_EQ(store.all()[0].first, "/c.pelt");
    settings.remove("PeltoCloudProjects");
    EXPECT_TRUE(store.all().empty());
    other.forget("/none.pelt");
    EXPECT_TRUE(store.all().empty());
}

// A save's identity is kept beside the last save's while its write runs: read again by the next run
// of the program, carried along when the file moves, and the last save's once it landed. An older
// release reads the entry as it always did: the ref and the last save's identity.
TEST_F(ProjectStore, ASaveUnderWayIsKeptBesideTheLastSavesIdentity) {
    store.remember(owned, "/a.pelt", "first");
    store.expectIdentity("/a.pelt", "second");
    SettingsStore nextRun{(folder.path() / "settings.ini").string()};
    CloudProjectStore again{nextRun, folder.path() / "data"};
    using Match = FileIdentity::Match;
    EXPECT_EQ(again.recognise("/a.pelt", "first"), Match::same);
    EXPECT_EQ(again.recognise("/a.pelt", "second"), Match::same);
    EXPECT_EQ(again.recognise("/a.pelt", "older"), Match::other);
    EXPECT_EQ(again.recognise("/a.pelt", ""), Match::other);
    const auto stored = nlohmann::json::parse(settings.data("PeltoCloudProjects")->bytes);
    EXPECT_EQ(decodeCloudProjectRef(stored["/a.pelt"].dump()), owned);
    EXPECT_EQ(stored["/a.pelt"]["fileIdentity"], "first");

    ASSERT_TRUE(again.move("/a.pelt", "/b.pelt"));
    EXPECT_EQ(again.recognise("/b.pelt", "second"), Match::same);
    again.expectIdentity("/b.pelt", "third");
    // The second save landed: the third, begun after it, may still land; the first is gone for good.
    again.settleIdentity("second", true);
    EXPECT_EQ(again.identity("/b.pelt"), "second");
    EXPECT_EQ(again.recognise("/b.pelt", "first"), Match::other);
    EXPECT_EQ(again.recognise("/b.pelt", "third"), Match::same);
    again.settleIdentity("third", false);
    EXPECT_EQ(again.recognise("/b.pelt", "third"), Match::other);
    EXPECT_EQ(again.identity("/b.pelt"), "second");
    // A file saved before identities were written is not told apart by one.
    again.remember(owned, "/c.pelt");
    again.expectIdentity("/c.pelt", "fourth");
    EXPECT_EQ(again.recognise("/c.pelt", ""), Match::unknown);
    EXPECT_EQ(again.recognise("/c.pelt", "fourth"), Match::same);
    // While that save is under way, a file carrying some other identity is not the one being saved.
    EXPECT_EQ(again.recognise("/c.pelt", "planted"), Match::other);
}

TEST_F(ProjectStore, PathsAreStandardisedButLinksAreNotFollowed) {
    std::filesystem::create_directories(folder.path() / "docs");
    const auto file = folder.path() / "docs" / "plan.pelt";
    std::ofstream(file) << "x";
    std::filesystem::create_directory_symlink(folder.path() / "docs", folder.path() / "link");
    store.remember(owned, file);
    EXPECT_EQ(store.ref(folder.path() / "docs" / "." / ".." / "docs" / "plan.pelt"), owned);
    EXPECT_FALSE(store.ref(folder.path() / "link" / "plan.pelt"));

    store.remember(joined, file); // the later ref wins
    EXPECT_EQ(store.ref(file), joined);
    store.forget(folder.path() / "never.pelt");
    EXPECT_EQ(store.all().size(), 1u);
    store.forget(file);
    EXPECT_TRUE(store.all().empty());
}

TEST_F(ProjectStore, LookUpsByZone) {
    const auto gone = folder.path() / "a-gone.pelt";
    const auto present = folder.path() / "b-present.pelt";
    std::ofstream(present) << "x";
    store.remember(owned, gone);
    store.remember(owned, present);
    CloudProjectRef otherOwner = owned;
    otherOwner.ownerName = "_someone";
    store.remember(otherOwner, folder.path() / "c.pelt");

    EXPECT_EQ(store.url(owned), gone);             // whether the file exists is not asked
    EXPECT_EQ(store.existingFile(owned), present); // goes on to a file that exists
    EXPECT_EQ(store.url(CloudProjectRef{"project-0001", "_nobody", false, ""}), std::nullopt);
    EXPECT_TRUE(store.project("project-0001")); // owner not compared
    EXPECT_FALSE(store.project("project-9"));
}

TEST_F(ProjectStore, SharedFilesOfAFolderLeaveOutItsNamesakes) {
    store.remember(owned, "/home/u/Work/a.pelt");
    store.remember(owned, "/home/u/Work/sub/b.pelt");
    store.remember(owned, "/home/u/Workshop/c.pelt");
    auto files = store.sharedFiles("/home/u/Work/");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].first, "/home/u/Work/a.pelt");
    EXPECT_EQ(files[1].first, "/home/u/Work/sub/b.pelt");
}

TEST_F(ProjectStore, JoinedProjectsGetSafeLocalNames) {
    struct Case {
        std::string title;
        std::string expected; ///< the name before " – <zone tail>.pelt"
    };
    const Case cases[] = {
        {"Plans", "Plans"},
        {"a/b", "a-b"},
        {"../../etc/passwd", "-..-etc-passwd"},
        {".hidden", "hidden"},
        {std::string("nul\0byte", 8), "nul-byte"},
        {"tab\there\nline", "tab-here-line"},
        {"...", "Shared file"},
        {"", "Shared file"},
    };
    for (const auto& c : cases) {
        CloudProjectRef ref{"project-1234abcd", "_x", false, c.title};
        auto path = store.localFile(ref);
        EXPECT_EQ(path.parent_path(), folder.path() / "data" / "Pelto" / "Shared");
        EXPECT_EQ(path.filename().string(), c.expected + ".pelt") << c.title;
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "data" / "Pelto" / "Shared"));

    // Long titles are cut to whole characters so the name stays within 100 bytes, whichever form.
    std::string longTitle;
    for (int i = 0; i < 60; ++i)
        longTitle += "é";
    auto name = store.localFile({"project-1234abcd", "_x", false, longTitle}).filename().string();
    EXPECT_LE(name.size(), 100u);
    EXPECT_EQ(name.size() % 2, 1u) << "a character was cut in half"; // whole "é"s and ".pelt"
}

// A joined copy is named by its title, as tabs and Home show it; the zone's tail is added only where
// that name is taken: by another project's copy or by any other file. The same project keeps its name.
TEST_F(ProjectStore, AJoinedCopyIsNamedByItsTitleAndTheZoneTellsOnlyCollidingNamesApart) {
    const CloudProjectRef first{"project-1234abcd", "_x", false, "Plans"};
    const std::filesystem::path plans = store.localFile(first);
    EXPECT_EQ(plans.filename().string(), "Plans.pelt");
    std::ofstream(plans) << "copy";
    store.remember(first, plans);
    EXPECT_EQ(store.localFile(first), plans) << "the same project keeps its name";

    const CloudProjectRef second{"project-99998888", "_y", false, "Plans"};
    EXPECT_EQ(store.localFile(second).filename().string(), "Plans \u2013 99998888.pelt");

    const CloudProjectRef third{"project-77776666", "_y", false, "Notes"};
    std::ofstream(plans.parent_path() / "Notes.pelt") << "a file of its own";
    EXPECT_EQ(store.localFile(third).filename().string(), "Notes \u2013 77776666.pelt");
}

TEST_F(ProjectStore, OwnedFilesCarryTheirEntry) {
    const auto file = folder.path() / "plan.pelt";
    store.remember(owned, file);
    auto extras = CloudProjectFile::extras(store, file);
    ASSERT_EQ(extras.size(), 1u);
    EXPECT_EQ(extras[0].first, "cloud.json");
    EXPECT_TRUE(CloudProjectFile::extras(store, std::nullopt).empty());
    store.remember(joined, file);
    EXPECT_TRUE(CloudProjectFile::extras(store, file).empty()) << "a joined project's copy carries no entry";

    Document document;
    const auto container = DocumentFile::containerData(document);
    EXPECT_FALSE(CloudProjectFile::ref(container));
    auto withEntry = CloudProjectFile::setting(owned, container);
    EXPECT_EQ(CloudProjectFile::ref(withEntry), owned);
    auto without = CloudProjectFile::setting(std::nullopt, withEntry);
    EXPECT_FALSE(CloudProjectFile::ref(without));

    struct Case {
        CloudProjectRef ref;
        bool read;
    };
    const Case cases[] = {
        {{"project-1", "__defaultOwner__", true, "T"}, true},
        {{"project-1", "_someone", true, "T"}, false},
        {{"zone-1", "__defaultOwner__", true, "T"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CloudProjectFile::ref(CloudProjectFile::setting(c.ref, container)).has_value(), c.read)
            << c.ref.zoneName << " " << c.ref.ownerName;
}

TEST(CloudProjectRefCoding, AllFourKeysAreNeeded) {
    CloudProjectRef ref = CloudProjectRef::newOwned("T");
    EXPECT_EQ(ref.zoneName.size(), 8u + 36u);
    EXPECT_EQ(ref.zoneName, [&] {
        std::string lower = ref.zoneName;
        for (auto& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower;
    }());
    EXPECT_EQ(decodeCloudProjectRef(encodeCloudProjectRef(ref)), ref);
    EXPECT_FALSE(decodeCloudProjectRef(R"({"zoneName":"a","ownerName":"b","title":"c"})"));
    EXPECT_FALSE(decodeCloudProjectRef(R"({"zoneName":"a","ownerName":"b","isOwner":1,"title":"c"})"));
    EXPECT_TRUE(
        decodeCloudProjectRef(R"({"zoneName":"a","ownerName":"b","isOwner":false,"title":"c","x":1})"));
}

} // namespace cloudprojecttest
