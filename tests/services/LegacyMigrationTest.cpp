#include "ServicesFixture.h"

#include "services/LegacyMigration.h"
#include "services/SettingsStore.h"

#include <optional>

namespace pelto {
namespace legacymigrationtest {

namespace fs = std::filesystem;
using LegacyMigration::Places;

/// A user's home with a documents folder and a data folder whose name holds a space, so file URLs
/// of it are percent-encoded.
struct Home {
    test::TempDir temp;
    Places places{temp / "Documents", temp / "data home", temp / "config" / "Korvath" / "Korvath.conf"};
    std::string settingsPath = (temp / "config" / "Pelto" / "Pelto.conf").string();

    [[nodiscard]] std::string docs(const std::string& rest) const {
        return (places.documents / rest).string();
    }
    [[nodiscard]] std::string data(const std::string& rest) const {
        return (places.dataHome / rest).string();
    }
    /// The file URL of a path in the data folder: "file://", the folder with "%20", then `rest`.
    [[nodiscard]] std::string dataURL(const std::string& rest) const {
        std::string url = "file://" + places.dataHome.string();
        url.replace(url.find(' '), 1, "%20");
        return url + "/" + rest;
    }

    void writeFormer(const std::vector<std::pair<std::string, SettingValue>>& values) const {
        fs::create_directories(places.formerSettings.parent_path());
        SettingsStore former(places.formerSettings.string());
        for (const auto& [key, value] : values)
            former.set(key, value);
        former.sync();
    }
};

void run(SettingsStore& store, const Places& places) {
    LegacyMigration::runIfNeeded(store, LegacyMigration::releasedApplicationID, places);
}

TEST(LegacyMigration, ReplaceMovesWholeFolderNamesOnly) {
    const Home home;
    const LegacyMigration::Pairs paths = LegacyMigration::pathTable(home.places);
    const LegacyMigration::Pairs urls = LegacyMigration::urlTable(home.places);
    struct Case {
        std::string text;
        const LegacyMigration::Pairs& table;
        std::string expected;
    };
    const Case cases[] = {
        {home.docs("Korvath/Plan.pelto"), paths, home.docs("Pelto/Plan.pelto")},
        {home.docs("Korvath"), paths, home.docs("Pelto")},
        {home.docs("Korvath Archive"), paths, home.docs("Korvath Archive")},
        {home.docs("KorvathOld/a.pelto"), paths, home.docs("KorvathOld/a.pelto")},
        {home.docs("Korvath/a") + "|" + home.docs("KorvathX") + "|" + home.docs("Korvath/b"), paths,
         home.docs("Pelto/a") + "|" + home.docs("KorvathX") + "|" + home.docs("Pelto/b")},
        {home.data("Korvath/Autosave"), paths, home.data("Pelto/Autosave")},
        {"/elsewhere/Documents/Korvath/x", paths, "/elsewhere/Documents/Korvath/x"},
        {home.dataURL("Korvath/Autosave"), urls, home.dataURL("Pelto/Autosave")},
        {home.dataURL("Korvath"), urls, home.dataURL("Pelto")},
        {home.dataURL("Korvath%20Archive"), urls, home.dataURL("Korvath%20Archive")},
        {"", paths, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LegacyMigration::replace(c.text, c.table), c.expected) << c.text;
}

TEST(LegacyMigration, RewriteReachesEveryTextOfAStoredValue) {
    const Home home;
    const std::string oldPath = home.docs("Korvath/Plan.pelto");
    const std::string newPath = home.docs("Pelto/Plan.pelto");
    const std::string oldURL = home.dataURL("Korvath/Autosave");
    const std::string newURL = home.dataURL("Pelto/Autosave");
    const std::string plainData = home.data("Korvath/Autosave");
    const std::string nestedOld =
        R"({"b":[{"deep":[")" + oldPath + R"("]}],"url":")" + oldURL + R"(","n":1.5})";
    const std::string nestedNew =
        R"({"b":[{"deep":[")" + newPath + R"("]}],"n":1.5,"url":")" + newURL + R"("})";
    struct Case {
        const char* label;
        SettingValue value;
        SettingValue expected;
    };
    const Case cases[] = {
        {"path", oldPath, newPath},
        {"file URL", oldURL, newURL},
        {"plain path of the data folder", plainData, home.data("Pelto/Autosave")},
        {"array", SettingArray{oldPath, 3, oldURL}, SettingArray{newPath, 3, newURL}},
        {"dictionary values, not keys", SettingDictionary{{oldPath, oldPath}},
         SettingDictionary{{oldPath, newPath}}},
        {"JSON data, deep", SettingData{nestedOld}, SettingData{nestedNew}},
        {"JSON data without paths is written afresh", SettingData{"{ \"a\" : [1, 2] }"},
         SettingData{R"({"a":[1,2]})"}},
        {"JSON text that is not an array or object", SettingData{"\"" + oldPath + "\""},
         SettingData{"\"" + oldPath + "\""}},
        {"data that is not JSON", SettingData{std::string("\x89PNG\0", 5)},
         SettingData{std::string("\x89PNG\0", 5)}},
        {"number", 2.5, 2.5},
        {"Boolean", true, true},
        {"date", SettingDate{12}, SettingDate{12}},
    };
    for (const Case& c : cases) {
        const SettingValue rewritten = LegacyMigration::rewrite(c.value, home.places);
        EXPECT_TRUE(rewritten == c.expected) << c.label << ": " << SettingsStore::encode(rewritten);
    }
}

TEST(LegacyMigration, AFirstStartMovesFoldersAndCopiesSettingsOnce) {
    const Home home;
    test::writeFile(home.places.documents / "Korvath" / "Plan.pelto", "plan");
    test::writeFile(home.places.dataHome / "Korvath" / "Autosave" / "x" / "document.json", "{}");
    const std::string recent = home.docs("Korvath/Plan.pelto");
    const std::string folderURL = home.dataURL("Korvath/Autosave");
    home.writeFormer({{"KorvathHomeRecents", SettingArray{recent}},
                      {"Korvath.pref.snapToGeometry", false},
                      {"KorvathAutosaveURL", folderURL},
                      {"KorvathLayout", SettingData{R"({"open":[")" + recent + R"("]})"}},
                      {"OtherProgramKey", "kept out"},
                      {"korvathLowerCase", 1}});

    SettingsStore store(home.settingsPath);
    run(store, home.places);
    EXPECT_TRUE(fs::exists(home.places.documents / "Pelto" / "Plan.pelto"));
    EXPECT_FALSE(fs::exists(home.places.documents / "Korvath"));
    EXPECT_TRUE(fs::exists(home.places.dataHome / "Pelto" / "Autosave" / "x" / "document.json"));
    EXPECT_FALSE(fs::exists(home.places.dataHome / "Korvath"));
    EXPECT_EQ(store.array("PeltoHomeRecents"), SettingArray{home.docs("Pelto/Plan.pelto")});
    EXPECT_EQ(store.boolean("Pelto.pref.snapToGeometry"), false);
    EXPECT_EQ(store.string("PeltoAutosaveURL"), home.dataURL("Pelto/Autosave"));
    ASSERT_TRUE(store.data("PeltoLayout"));
    EXPECT_EQ(store.data("PeltoLayout")->bytes, R"({"open":[")" + home.docs("Pelto/Plan.pelto") + R"("]})");
    EXPECT_FALSE(store.contains("PeltoOtherProgramKey"));
    EXPECT_FALSE(store.contains("OtherProgramKey"));
    EXPECT_FALSE(store.contains("PeltoLowerCase"));
    EXPECT_EQ(store.boolean("PeltoMigratedFromKorvath"), true);
    // The former settings are only read: their folder holds their file alone, as it was.
    std::vector<fs::path> formerFolder;
    for (const auto& entry : fs::directory_iterator(home.places.formerSettings.parent_path()))
        formerFolder.push_back(entry.path());
    EXPECT_EQ(formerFolder, std::vector<fs::path>{home.places.formerSettings});
    const SettingsStore former(home.places.formerSettings.string());
    EXPECT_EQ(former.array("KorvathHomeRecents"), SettingArray{recent});

    // A second start changes nothing, whatever it finds.
    test::writeFile(home.places.documents / "Korvath" / "Late.pelto", "late");
    store.remove("PeltoHomeRecents");
    run(store, home.places);
    EXPECT_TRUE(fs::exists(home.places.documents / "Korvath" / "Late.pelto"));
    EXPECT_FALSE(store.contains("PeltoHomeRecents"));
}

TEST(LegacyMigration, WhatThePeltoSideAlreadyHasWins) {
    const Home home;
    test::writeFile(home.places.documents / "Korvath" / "Old.pelto", "old");
    test::writeFile(home.places.documents / "Pelto" / "New.pelt", "new");
    test::writeFile(home.places.dataHome / "Korvath" / "support", "s");
    home.writeFormer(
        {{"KorvathHomeRecents", SettingArray{"old"}}, {"KorvathStarredFiles", SettingArray{"a"}}});
    SettingsStore store(home.settingsPath);
    store.set("PeltoHomeRecents", SettingArray{"mine"});
    run(store, home.places);
    // The existing Pelto folder is neither merged nor replaced; the other folder still moves.
    EXPECT_TRUE(fs::exists(home.places.documents / "Korvath" / "Old.pelto"));
    EXPECT_TRUE(fs::exists(home.places.documents / "Pelto" / "New.pelt"));
    EXPECT_FALSE(fs::exists(home.places.documents / "Pelto" / "Old.pelto"));
    EXPECT_TRUE(fs::exists(home.places.dataHome / "Pelto" / "support"));
    EXPECT_EQ(store.array("PeltoHomeRecents"), SettingArray{"mine"});
    EXPECT_EQ(store.array("PeltoStarredFiles"), SettingArray{"a"});
    EXPECT_EQ(store.boolean("PeltoMigratedFromKorvath"), true);
}

TEST(LegacyMigration, OnlyReleasedBuildsMigrateAndNothingFoundStillSetsTheMarker) {
    const Home home;
    test::writeFile(home.places.documents / "Korvath" / "Plan.pelto", "plan");
    home.writeFormer({{"KorvathHomeRecents", SettingArray{"x"}}});
    SettingsStore store(home.settingsPath);
    for (const std::string_view id : {std::string_view(""), std::string_view("app.pelto.Pelto.dev")}) {
        LegacyMigration::runIfNeeded(store, id, home.places);
        EXPECT_TRUE(fs::exists(home.places.documents / "Korvath")) << id;
        EXPECT_TRUE(store.keys().empty()) << id;
    }

    const Home empty;
    SettingsStore fresh(empty.settingsPath);
    Places nowhere = empty.places;
    nowhere.documents.clear(); // a folder the system does not name is skipped
    run(fresh, nowhere);
    EXPECT_EQ(fresh.keys(), std::vector<std::string>{"PeltoMigratedFromKorvath"});
    EXPECT_FALSE(fs::exists(empty.places.formerSettings)) << "the former settings file is never made";
    EXPECT_FALSE(fs::exists(empty.places.dataHome / "Pelto"));
}

TEST(LegacyMigration, StandardPlacesFollowTheXDGFolders) {
    struct Saved {
        std::string name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
        const char* value = std::getenv(name);
        saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    const test::TempDir temp;
    ::setenv("HOME", temp.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (temp / "share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (temp / "conf").c_str(), 1);
    const Places places = Places::standard();
    for (const Saved& s : saved) {
        if (s.value)
            ::setenv(s.name.c_str(), s.value->c_str(), 1);
        else
            ::unsetenv(s.name.c_str());
    }
    EXPECT_EQ(places.dataHome, temp / "share");
    EXPECT_EQ(places.formerSettings, temp / "conf" / "Korvath" / "Korvath.conf");
    EXPECT_EQ(places.documents, temp / "Documents");
}

} // namespace legacymigrationtest
} // namespace pelto
