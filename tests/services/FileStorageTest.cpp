#include "ServicesFixture.h"

#include "services/FileStorage.h"
#include "services/SettingsStore.h"

namespace pelto {
namespace filestoragetest {

namespace fs = std::filesystem;
using test::writeFile;

TEST(FileStorage, FreeNameTable) {
    test::TempDir temp;
    const fs::path folder = temp / "in";
    for (const char* name : {"Plan.pelt", "Plan 2.pelt", "PLAN.PELT", "notes.txt", "Old.pelto"})
        writeFile(folder / name, "x");
    fs::create_directories(folder / "Photos");
    struct Case {
        const char* item;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"/elsewhere/Plan.pelt", "Plan 3.pelt"}, {"/elsewhere/PLAN.PELT", "PLAN 2.PELT"},
        {"/elsewhere/notes.txt", "notes.txt 2"}, {"/elsewhere/Photos", "Photos 2"},
        {"/elsewhere/Old.pelto", "Old 2.pelto"}, {"/elsewhere/Free.pelt", "Free.pelt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileStorage::freeName(c.item, folder), folder / c.expected) << c.item;
}

TEST(FileStorage, MoveNeverReplacesAnExistingFile) {
    test::TempDir temp;
    writeFile(temp / "a" / "Plan.pelt", "moving");
    writeFile(temp / "b" / "Plan.pelt", "already there");
    const fs::path moved = FileStorage::move(temp / "a" / "Plan.pelt", temp / "b");
    EXPECT_EQ(moved, temp / "b" / "Plan 2.pelt");
    EXPECT_EQ(test::readFile(temp / "b" / "Plan.pelt"), "already there");
    EXPECT_EQ(test::readFile(moved), "moving");
    EXPECT_FALSE(fs::exists(temp / "a" / "Plan.pelt"));

    writeFile(temp / "x", "x");
    writeFile(temp / "y", "y");
    EXPECT_FALSE(FileStorage::renameNoReplace(temp / "x", temp / "y"));
    EXPECT_EQ(test::readFile(temp / "y"), "y");
    EXPECT_TRUE(FileStorage::renameNoReplace(temp / "x", temp / "z"));
}

TEST(FileStorage, TwoPathsToOneFileAreOneFile) {
    test::TempDir temp;
    writeFile(temp / "docs" / "Plan.pelt", "x");
    writeFile(temp / "docs" / "Other.pelt", "x");
    fs::create_symlink(temp / "docs", temp / "link");
    EXPECT_TRUE(FileStorage::sameFile(temp / "link" / "Plan.pelt", temp / "docs" / "Plan.pelt"));
    EXPECT_TRUE(
        FileStorage::sameFile(temp / "docs" / ".." / "docs" / "Plan.pelt", temp / "docs" / "Plan.pelt"));
    EXPECT_FALSE(FileStorage::sameFile(temp / "docs" / "Other.pelt", temp / "docs" / "Plan.pelt"));
    EXPECT_FALSE(FileStorage::sameFile(temp / "docs" / "Gone.pelt", temp / "docs" / "Plan.pelt"));
    EXPECT_TRUE(FileStorage::sameFile(temp / "docs" / "." / "Gone.pelt", temp / "docs" / "Gone.pelt"));
}

TEST(FileStorage, MovingAStarredFileOntoAStarredDestinationKeepsOneStar) {
    test::TempDir temp;
    SettingsStore store((temp / "s.ini").string());
    store.set("PeltoStarredFiles", SettingArray{"/a/Plan.pelt", "/b/Plan.pelt", "/c/Other.pelt"});
    FileStorage::followMoveInList(store, "PeltoStarredFiles", "/a/Plan.pelt", "/b/Plan.pelt");
    EXPECT_EQ(store.array("PeltoStarredFiles"), (SettingArray{"/b/Plan.pelt", "/c/Other.pelt"}));
    FileStorage::followMoveInList(store, "PeltoStarredFiles", "/c/Other.pelt", "/d/Other.pelt");
    EXPECT_EQ(store.array("PeltoStarredFiles"), (SettingArray{"/b/Plan.pelt", "/d/Other.pelt"}));
    FileStorage::followMoveInList(store, "PeltoStarredFiles", "/not/starred.pelt", "/x.pelt");
    EXPECT_EQ(store.array("PeltoStarredFiles")->size(), 2u) << "an unstarred file gains no star";
}

} // namespace filestoragetest
} // namespace pelto
