#include "ScopedEnv.h"
#include "ServicesFixture.h"

#include "services/ProfileDirectory.h"
#include "services/SettingsStore.h"
#include "services/UserProfile.h"

#include <pwd.h>
#include <unistd.h>

#include <limits>

namespace pelto {
namespace userprofiletest {

namespace fs = std::filesystem;

const std::string jpegA = std::string("\xFF\xD8", 2) + "photo A";
const std::string jpegB = std::string("\xFF\xD8", 2) + "photo B";

struct Profile : ::testing::Test {
    test::TempDir temp;
    SettingsStore settings{(temp / "settings.ini").string()};
    fs::path folder = temp / "Profile";
    std::int64_t nowMs = 1'700'000'000'000;

    std::unique_ptr<UserProfile> make() {
        return std::make_unique<UserProfile>(settings, folder, [this] { return nowMs; });
    }
};

TEST(UserProfileNames, CleanAndInitialTable) {
    struct Case {
        std::string typed;
        std::optional<std::string> cleaned;
        std::string initial;
    };
    const std::vector<Case> cases = {
        {"  \n", std::nullopt, "?"}, // a line break shows nothing: nothing shows
        {" \t ", std::nullopt, "?"},
        {"", std::nullopt, "?"},
        {"  Ann Lee\n", "Ann Lee", "A"},
        {"  \u00e9mile", "\u00e9mile", "\u00c9"},
        {std::string(70, 'x'), std::string(64, 'x'), "X"},
        {"\u00dfen", "\u00dfen", "SS"},
        {"e\u0301clair", "e\u0301clair", "E\u0301"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UserProfile::clean(c.typed), c.cleaned) << c.typed;
        EXPECT_EQ(UserProfile::initial(c.typed), c.initial) << c.typed;
    }
    // Tabs count as horizontal space.
    EXPECT_EQ(UserProfile::initial("\t b"), "B");
}

TEST(UserProfileNames, MacUserNameIsTheFullNameOrTheLogin) {
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    std::string gecos = entry->pw_gecos ? entry->pw_gecos : "";
    gecos = gecos.substr(0, gecos.find(','));
    const auto full = UserProfile::clean(gecos);
    const std::string name = UserProfile::macUserName();
    if (full && gecos.find('\n') == std::string::npos)
        EXPECT_EQ(name, *full);
    else
        EXPECT_EQ(name, entry->pw_name);
}

TEST(UserProfileFolders, OwnAndOtherPeoplesProfilesLieSideBySideInTheDataFolder) {
    test::TempDir temp;
    test::ScopedEnv env;
    env.home(temp.path().string());
    const fs::path pelto = temp / ".local/share/Pelto";
    EXPECT_EQ(UserProfile::defaultDirectory(), pelto / "Profile");
    EXPECT_EQ(ProfileDirectory::defaultFolder(), pelto / "Profiles");
}

TEST_F(Profile, LoadsWhatWasStored) {
    settings.set("PeltoProfileName", "  Ann \n");
    settings.set("PeltoProfileVersion", 41.9);
    settings.set("PeltoProfileICloudName", "Ann Cloud");
    test::writeFile(folder / "photo.jpg", "not checked on load");
    const auto profile = make();
    EXPECT_EQ(profile->customName(), "Ann");
    EXPECT_EQ(profile->version(), 41);
    EXPECT_EQ(profile->iCloudName(), "Ann Cloud");
    EXPECT_EQ(profile->photo(), "not checked on load");
    EXPECT_EQ(profile->user(), std::nullopt);
    EXPECT_TRUE(profile->isSet());

    settings.set("PeltoProfileVersion", "a text");
    EXPECT_EQ(make()->version(), 0);
    settings.set("PeltoProfileVersion", 1e300);
    EXPECT_EQ(make()->version(), std::numeric_limits<std::int64_t>::max());
    settings.remove("PeltoProfileVersion");
    EXPECT_EQ(make()->version(), 0);
}

TEST_F(Profile, NamesFallBackToTheCloudAccountThenTheLogin) {
    const auto profile = make();
    EXPECT_FALSE(profile->isSet());
    EXPECT_EQ(profile->name(), UserProfile::macUserName());
    profile->noteICloudName(" Ann Cloud ");
    EXPECT_EQ(profile->name(), "Ann Cloud");
    EXPECT_EQ(profile->fallbackName(), "Ann Cloud");
    EXPECT_EQ(settings.string("PeltoProfileICloudName"), "Ann Cloud");
    // Nil and blank names never clear the remembered one.
    profile->noteICloudName(std::nullopt);
    profile->noteICloudName("   ");
    EXPECT_EQ(profile->iCloudName(), "Ann Cloud");
    profile->update("Annie", std::nullopt);
    EXPECT_EQ(profile->name(), "Annie");
    EXPECT_EQ(profile->initial(), "A");
    EXPECT_EQ(profile->fallbackName(), "Ann Cloud");
}

TEST_F(Profile, UpdateChangesOnlyWhatDiffers) {
    const auto profile = make();
    int versionSignals = 0;
    QObject::connect(profile.get(), &UserProfile::versionSet, [&] { ++versionSignals; });

    EXPECT_TRUE(profile->update(" Ann ", jpegA));
    EXPECT_EQ(profile->version(), nowMs);
    EXPECT_EQ(settings.integer("PeltoProfileVersion"), nowMs);
    EXPECT_EQ(settings.string("PeltoProfileName"), "Ann");
    EXPECT_EQ(test::readFile(folder / "photo.jpg"), jpegA);

    // The same name after cleaning and the same bytes: nothing changes.
    nowMs += 1000;
    EXPECT_FALSE(profile->update("Ann\n", jpegA));
    EXPECT_EQ(profile->version(), nowMs - 1000);
    EXPECT_EQ(versionSignals, 1);

    // A new name with the same photo leaves the photo file alone.
    test::writeFile(folder / "photo.jpg", "touched only by the test");
    EXPECT_TRUE(profile->update("Annie", jpegA));
    EXPECT_EQ(test::readFile(folder / "photo.jpg"), "touched only by the test");
    EXPECT_EQ(profile->version(), nowMs);

    // A version from the future only grows by one.
    settings.set("PeltoProfileVersion", nowMs + 5000);
    const auto ahead = make();
    EXPECT_TRUE(ahead->update("Ann", jpegB));
    EXPECT_EQ(ahead->version(), nowMs + 5001);
    EXPECT_EQ(test::readFile(folder / "photo.jpg"), jpegB);

    // A blank name and no photo clear both and bump the version.
    EXPECT_TRUE(ahead->update("   ", std::nullopt));
    EXPECT_EQ(ahead->customName(), std::nullopt);
    EXPECT_FALSE(settings.contains("PeltoProfileName"));
    EXPECT_FALSE(fs::exists(folder / "photo.jpg"));
    EXPECT_EQ(ahead->version(), nowMs + 5002);
    EXPECT_FALSE(ahead->isSet());
}

TEST_F(Profile, TheLargestVersionNeitherOverflowsNorFalls) {
    settings.set("PeltoProfileVersion", std::numeric_limits<std::int64_t>::max());
    const auto profile = make();
    EXPECT_TRUE(profile->update("Ann", std::nullopt));
    EXPECT_EQ(profile->version(), std::numeric_limits<std::int64_t>::max());
}

TEST_F(Profile, AdoptTakesTheCloudProfileWhole) {
    const auto profile = make();
    profile->update("Ann", jpegA);
    profile->adopt(std::string(" Cloud Ann "), jpegB, 7);
    EXPECT_EQ(profile->customName(), "Cloud Ann");
    EXPECT_EQ(profile->photo(), jpegB);
    EXPECT_EQ(profile->version(), 7);
    EXPECT_EQ(settings.integer("PeltoProfileVersion"), 7);
    EXPECT_EQ(test::readFile(folder / "photo.jpg"), jpegB);
    profile->adopt(std::nullopt, std::nullopt, 3);
    EXPECT_FALSE(settings.contains("PeltoProfileName"));
    EXPECT_FALSE(fs::exists(folder / "photo.jpg"));
    EXPECT_EQ(profile->version(), 3);

    // Reopened, the adopted state is what loads.
    profile->adopt(std::string("Kept"), jpegA, 9);
    const auto reopened = make();
    EXPECT_EQ(reopened->customName(), "Kept");
    EXPECT_EQ(reopened->photo(), jpegA);
    EXPECT_EQ(reopened->version(), 9);
}

TEST_F(Profile, WithoutAFolderThePhotoLivesInMemory) {
    UserProfile profile(settings, std::nullopt, [] { return std::int64_t{5}; });
    EXPECT_TRUE(profile.update("Ann", jpegA));
    EXPECT_EQ(profile.photo(), jpegA);
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(Profile, ReconcileTable) {
    using Entry = ProfileDirectory::Entry;
    using Contact = UserProfile::Contact;
    struct Case {
        const char* label;
        std::optional<std::string> localName;
        std::optional<std::string> localPhoto;
        std::int64_t localVersion;
        std::optional<Entry> entry;
        Contact contact;
        UserProfile::Reconcile expected;
    };
    const Entry named{"Cloud", std::nullopt, 5, 0};
    const Entry full{"Cloud", jpegB, 5, 0};
    const std::vector<Case> cases = {
        {"no record", "Ann", std::nullopt, 3, std::nullopt, Contact::first, UserProfile::Upload{}},
        {"record of version 0, empty local", std::nullopt, std::nullopt, 0, Entry{"Cloud", jpegB, 0, 0},
         Contact::first, UserProfile::Upload{}},
        {"newer record", "Ann", jpegA, 3, named, Contact::again, UserProfile::Adopt{named}},
        {"equal versions, not first", std::nullopt, std::nullopt, 5, named, Contact::again,
         UserProfile::Upload{}},
        {"first contact, photo but no name", std::nullopt, jpegA, 5, named, Contact::first,
         UserProfile::Merge{"Cloud", jpegA}},
        {"first contact, name but no photo", "Ann", std::nullopt, 9, full, Contact::first,
         UserProfile::Merge{"Ann", jpegB}},
        {"first contact, nothing missing", "Ann", jpegA, 9, full, Contact::first, UserProfile::Upload{}},
    };
    for (const Case& c : cases) {
        settings.remove("PeltoProfileName");
        if (c.localName)
            settings.set("PeltoProfileName", *c.localName);
        fs::remove_all(folder);
        if (c.localPhoto)
            test::writeFile(folder / "photo.jpg", *c.localPhoto);
        settings.set("PeltoProfileVersion", c.localVersion);
        EXPECT_EQ(make()->reconcile(c.entry, c.contact), c.expected) << c.label;
    }
}

TEST_F(Profile, OnboardingDoneIsReadStraightFromTheSettings) {
    const auto profile = make();
    EXPECT_FALSE(profile->onboardingDone());
    profile->setOnboardingDone(true);
    EXPECT_EQ(settings.boolean("PeltoOnboardingDone"), true);
    settings.set("PeltoOnboardingDone", false);
    EXPECT_FALSE(profile->onboardingDone());
    EXPECT_EQ(UserProfile::editRequest, "PeltoEditProfile");
}

} // namespace userprofiletest
} // namespace pelto
