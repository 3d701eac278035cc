#include "ScopedEnv.h"
#include "ServicesFixture.h"

#include "services/SettingsStore.h"
#include "services/StorageLocation.h"

namespace pelto {
namespace storagelocationtest {

namespace fs = std::filesystem;
using FileStorage::Location;

struct Places : ::testing::Test {
    test::TempDir temp;
    test::ScopedEnv env;
    SettingsStore settings{(temp / "settings.ini").string()};
    fs::path cloud = temp / "cloud";

    void SetUp() override { env.home((temp / "home").string()); }
};

TEST_F(Places, ChosenReadsOnlyTheExactTexts) {
    EXPECT_EQ(FileStorage::chosen(settings), std::nullopt);
    struct Case {
        const char* stored;
        std::optional<Location> expected;
    };
    const std::vector<Case> cases = {
        {"iCloudDrive", Location::iCloudDrive},
        {"thisMac", Location::thisMac},
        {"icloudDrive", std::nullopt},
        {"ICLOUDDRIVE", std::nullopt},
        {"", std::nullopt},
        {"elsewhere", std::nullopt},
    };
    for (const Case& c : cases) {
        settings.set("PeltoFileStorage", c.stored);
        EXPECT_EQ(FileStorage::chosen(settings), c.expected) << c.stored;
    }
    settings.set("PeltoFileStorage", 1);
    EXPECT_EQ(FileStorage::chosen(settings), std::nullopt);

    FileStorage::setChosen(settings, Location::thisMac);
    EXPECT_EQ(settings.string("PeltoFileStorage"), "thisMac");
    FileStorage::setChosen(settings, std::nullopt);
    EXPECT_FALSE(settings.contains("PeltoFileStorage"));
}

TEST_F(Places, WithoutACloudFolderTheMachineActsSignedOut) {
    EXPECT_EQ(FileStorage::localFolder(), temp / "home" / "Documents" / "Pelto");
    EXPECT_FALSE(FileStorage::iCloudDriveSignedIn(settings));
    EXPECT_FALSE(FileStorage::iCloudDriveAvailable(settings));
    EXPECT_EQ(FileStorage::iCloudFolder(settings), std::nullopt);
    EXPECT_FALSE(settings.contains("PeltoICloudDriveFolder"));
    // A configured folder that does not exist (an unmounted drive) is no account either.
    settings.set("PeltoCloudFolder", cloud.string());
    EXPECT_FALSE(FileStorage::iCloudDriveAvailable(settings));
    EXPECT_EQ(FileStorage::iCloudFolder(settings), std::nullopt);
    settings.set("PeltoCloudFolder", "relative/cloud");
    EXPECT_FALSE(FileStorage::iCloudDriveAvailable(settings));
}

TEST_F(Places, CloudFolderIsResolvedCreatedAndRemembered) {
    fs::create_directories(cloud);
    settings.set("PeltoCloudFolder", cloud.string());
    EXPECT_TRUE(FileStorage::iCloudDriveAvailable(settings));
    EXPECT_EQ(FileStorage::knownICloudFolder(settings), std::nullopt);
    EXPECT_EQ(FileStorage::iCloudFolder(settings), cloud / "Pelto");
    EXPECT_TRUE(fs::is_directory(cloud / "Pelto"));
    EXPECT_EQ(FileStorage::knownICloudFolder(settings), cloud / "Pelto");

    // Signing out (the folder no longer configured) keeps the remembered path.
    settings.remove("PeltoCloudFolder");
    EXPECT_EQ(FileStorage::iCloudFolder(settings), std::nullopt);
    EXPECT_EQ(FileStorage::knownICloudFolder(settings), cloud / "Pelto");
}

TEST_F(Places, DraftsFolderTable) {
    const fs::path local = FileStorage::localFolder();
    const fs::path remembered = cloud / "Documents";
    struct Case {
        const char* label;
        std::optional<Location> chosen;
        bool remember;
        bool exists;
        fs::path expected;
    };
    const std::vector<Case> cases = {
        {"nothing chosen", std::nullopt, true, true, local},
        {"this machine", Location::thisMac, true, true, local},
        {"cloud, nothing remembered", Location::iCloudDrive, false, false, local},
        {"cloud, remembered folder gone", Location::iCloudDrive, true, false, local},
        {"cloud, remembered folder there", Location::iCloudDrive, true, true, remembered},
    };
    for (const Case& c : cases) {
        fs::remove_all(cloud);
        settings.remove("PeltoICloudDriveFolder");
        FileStorage::setChosen(settings, c.chosen);
        if (c.remember)
            settings.set("PeltoICloudDriveFolder", remembered.string());
        if (c.exists)
            fs::create_directories(remembered);
        EXPECT_EQ(FileStorage::draftsFolder(settings), c.expected) << c.label;
    }
}

TEST_F(Places, InCloudFollowsLinksAndStopsAtSeparators) {
    fs::create_directories(cloud / "Documents");
    fs::create_directories(temp / "cloudy");
    fs::create_directory_symlink(cloud / "Documents", temp / "link");
    settings.set("PeltoCloudFolder", cloud.string());
    EXPECT_TRUE(FileStorage::isInICloud(settings, cloud));
    EXPECT_TRUE(FileStorage::isInICloud(settings, cloud / "Documents" / "Plan.pelt"));
    EXPECT_TRUE(FileStorage::isInICloud(settings, temp / "link" / "Plan.pelt"));
    EXPECT_FALSE(FileStorage::isInICloud(settings, temp / "cloudy" / "Plan.pelt"));
    EXPECT_FALSE(FileStorage::isInICloud(settings, cloud / ".." / "Plan.pelt"));
    EXPECT_FALSE(FileStorage::documentsInICloud(settings));
    settings.set("PeltoCloudFolder", (temp / "home").string());
    EXPECT_TRUE(FileStorage::documentsInICloud(settings));
    settings.remove("PeltoCloudFolder");
    EXPECT_FALSE(FileStorage::isInICloud(settings, cloud / "Documents"));
}

TEST_F(Places, ItemsSkipHiddenEntries) {
    const fs::path folder = temp / "docs";
    test::writeFile(folder / "Plan.pelt", "x");
    test::writeFile(folder / ".hidden", "x");
    fs::create_directories(folder / "Sub");
    fs::create_directories(folder / ".git");
    std::vector<fs::path> listed = FileStorage::items(folder);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<fs::path>{folder / "Plan.pelt", folder / "Sub"}));
    EXPECT_TRUE(FileStorage::items(temp / "missing").empty());
    EXPECT_TRUE(FileStorage::items(folder / "Plan.pelt").empty());
}

} // namespace storagelocationtest
} // namespace pelto
