#include "ServicesFixture.h"

#include "services/ProfileDirectory.h"

#include <nlohmann/json.hpp>

#include <set>

namespace pelto {
namespace profiledirectorytest {

namespace fs = std::filesystem;
using Entry = ProfileDirectory::Entry;

const std::string photoA = std::string("\xFF\xD8", 2) + "photo A";
const std::string photoB = std::string("\xFF\xD8", 2) + "photo B";

// A loader whose look-ups wait until the test answers them.
struct FakeLoader {
    std::vector<std::pair<std::string, std::function<void(ProfileDirectory::Answer)>>> asked;

    ProfileDirectory::Loader loader() {
        return [this](const std::string& user, std::function<void(ProfileDirectory::Answer)> reply) {
            asked.emplace_back(user, std::move(reply));
        };
    }
    void answer(std::size_t index, ProfileDirectory::Answer value) {
        asked.at(index).second(std::move(value));
    }
};

struct Directory : ::testing::Test {
    test::TempDir temp;
    fs::path folder = temp / "Profiles";
    double now = 800'000'000;
    FakeLoader fake;

    std::unique_ptr<ProfileDirectory> make(std::optional<fs::path> where) {
        return std::make_unique<ProfileDirectory>(std::move(where), [this] { return now; });
    }
};

TEST_F(Directory, WantFetchesOnlyWhatIsMissingStaleOrNewer) {
    const auto directory = make(std::nullopt);
    directory->want(std::string("ann"), std::nullopt);
    EXPECT_TRUE(fake.asked.empty()) << "no loader installed";
    directory->setLoader(fake.loader());
    directory->want(std::nullopt, std::nullopt);
    directory->want(std::string(), std::nullopt);
    EXPECT_TRUE(fake.asked.empty());

    directory->store("ann", Entry{"Ann", std::nullopt, 5, now - 600});
    struct Case {
        const char* label;
        double fetchedAgo;
        std::optional<std::int64_t> announced;
        bool fetches;
    };
    const std::vector<Case> cases = {
        {"10 minutes old, same version", 600, 5, false},
        {"10 minutes old, no version", 600, std::nullopt, false},
        {"10 minutes old, older version", 600, 4, false},
        {"10 minutes old, newer version", 600, 6, true},
        {"exactly 1800 s old", 1800, std::nullopt, false},
        {"past 1800 s", 1800.5, std::nullopt, true},
    };
    for (const Case& c : cases) {
        fake.asked.clear();
        now += 100; // past the 15 s gap since the fetch of the case before
        directory->store("ann", Entry{"Ann", std::nullopt, 5, now - c.fetchedAgo});
        directory->want(std::string("ann"), c.announced);
        EXPECT_EQ(fake.asked.size(), c.fetches ? 1u : 0u) << c.label;
        if (!fake.asked.empty())
            fake.answer(0, std::nullopt); // a failed look-up: the entry stays
    }
    EXPECT_EQ(directory->name(std::string("ann")), "Ann");
}

TEST_F(Directory, OneFetchAtATimeAndRetriesAfterFifteenSeconds) {
    const auto directory = make(std::nullopt);
    directory->setLoader(fake.loader());
    directory->want(std::string("bob"), std::nullopt);
    directory->want(std::string("bob"), std::nullopt);
    ASSERT_EQ(fake.asked.size(), 1u);
    fake.answer(0, std::nullopt);
    EXPECT_TRUE(directory->entries().empty());

    now += 10;
    directory->want(std::string("bob"), std::nullopt);
    EXPECT_EQ(fake.asked.size(), 1u);
    now += 5; // exactly 15 s after the first fetch began
    directory->want(std::string("bob"), std::nullopt);
    ASSERT_EQ(fake.asked.size(), 2u);

    // An answer that the person has no profile is remembered as version 0 with nothing to show.
    fake.answer(1, ProfileDirectory::Answer(std::optional<Entry>()));
    ASSERT_TRUE(directory->entries().contains("bob"));
    EXPECT_EQ(directory->entries().at("bob"), (Entry{std::nullopt, std::nullopt, 0, now}));
    EXPECT_EQ(directory->name(std::string("bob")), std::nullopt);
    EXPECT_EQ(directory->photo(std::string("bob")), std::nullopt);
    now += 100;
    directory->want(std::string("bob"), std::nullopt);
    EXPECT_EQ(fake.asked.size(), 2u);
    directory->want(std::string("bob"), 1);
    EXPECT_EQ(fake.asked.size(), 3u);

    int changes = 0;
    QObject::connect(directory.get(), &ProfileDirectory::entriesChanged, [&] { ++changes; });
    fake.answer(2, ProfileDirectory::Answer(Entry{"Bob", photoA, 2, now}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(directory->photo(std::string("bob")), photoA);

    // A reply that arrives after its directory is gone does nothing.
    auto other = make(std::nullopt);
    other->setLoader(fake.loader());
    other->want(std::string("carl"), std::nullopt);
    ASSERT_EQ(fake.asked.size(), 4u);
    other.reset();
    fake.answer(3, ProfileDirectory::Answer(Entry{"Carl", std::nullopt, 1, now}));
}

TEST_F(Directory, PhotoFilesNeverCollide) {
    struct Case {
        const char* user;
        const char* stem;
    };
    const std::vector<Case> cases = {
        {"_abc123", "_abc123"},
        {"a.b", "ab"},
        {"ab", "ab"},
        {"../../etc/x", "etcx"},
        {"...", "unnamed"},
        {"", "unnamed"},
        {"\u00e9-\u0661_", "\u00e9-\u0661_"},
    };
    std::set<fs::path> seen;
    for (const Case& c : cases) {
        const fs::path file = ProfileDirectory::photoURL(folder, c.user);
        EXPECT_EQ(file.parent_path(), folder) << c.user;
        const std::string name = file.filename().string();
        EXPECT_EQ(name.substr(0, name.size() - 21), c.stem) << c.user;
        EXPECT_TRUE(name.ends_with(".jpg")) << c.user;
        EXPECT_TRUE(seen.insert(file).second) << c.user << " shares a file";
    }
    EXPECT_EQ(ProfileDirectory::photoURL(folder, "a.b"), ProfileDirectory::photoURL(folder, "a.b"));
    // A very long name still gives a name the file system takes.
    EXPECT_LT(ProfileDirectory::photoURL(folder, std::string(1000, 'x')).filename().string().size(), 100u);

    // Both people keep their own photo through a restart.
    {
        const auto directory = make(folder);
        directory->store("a.b", Entry{"A B", photoA, 1, now});
        directory->store("ab", Entry{"AB", photoB, 1, now});
        directory->waitForDisk();
    }
    const auto reopened = make(folder);
    EXPECT_EQ(reopened->photo(std::string("a.b")), photoA);
    EXPECT_EQ(reopened->photo(std::string("ab")), photoB);
    EXPECT_EQ(reopened->name(std::string("a.b")), "A B");
}

TEST_F(Directory, TheFolderIsWrittenAndReadBack) {
    {
        const auto directory = make(folder);
        directory->store("ann", Entry{"  Ann\n", photoA, 4, 123.5});
        directory->store("carl", Entry{std::nullopt, std::string(40000, '\xFF'), 2, 100});
        directory->waitForDisk();
        EXPECT_EQ(directory->photo(std::string("carl")), std::nullopt) << "an invalid photo is dropped";
        EXPECT_EQ(directory->name(std::string("ann")), "Ann");
    }
    const auto json = nlohmann::json::parse(test::readFile(folder / "people.json"));
    EXPECT_EQ(json, nlohmann::json::parse(R"({"ann":{"name":"Ann","version":4,"fetched":123.5},
                                              "carl":{"version":2,"fetched":100}})"));
    EXPECT_EQ(test::readFile(ProfileDirectory::photoURL(folder, "ann")), photoA);
    EXPECT_FALSE(fs::exists(ProfileDirectory::photoURL(folder, "carl")));

    const auto reopened = make(folder);
    EXPECT_EQ(reopened->entries().at("ann"), (Entry{"Ann", photoA, 4, 123.5}));
    EXPECT_EQ(reopened->entries().at("carl"), (Entry{std::nullopt, std::nullopt, 2, 100}));

    // The same photo again rewrites the list but not the photo file.
    test::writeFile(ProfileDirectory::photoURL(folder, "ann"), "sentinel");
    reopened->store("ann", Entry{"Ann", photoA, 7, 400});
    reopened->waitForDisk();
    EXPECT_EQ(test::readFile(ProfileDirectory::photoURL(folder, "ann")), "sentinel");
    EXPECT_EQ(nlohmann::json::parse(test::readFile(folder / "people.json"))["ann"]["version"], 7);

    // No photo any more removes the file.
    reopened->store("ann", Entry{"Ann", std::nullopt, 8, 500});
    reopened->waitForDisk();
    EXPECT_FALSE(fs::exists(ProfileDirectory::photoURL(folder, "ann")));
}

TEST_F(Directory, BadFilesAtStartAreLeftAside) {
    test::writeFile(folder / "people.json", R"({"ann":{"name":"Ann","version":1,"fetched":5},
                                               "bob":{"name":"Bob","version":1,"fetched":5}})");
    test::writeFile(ProfileDirectory::photoURL(folder, "ann"),
                    std::string("\xFF\xD8", 2) + std::string(32767, 'x'));
    test::writeFile(ProfileDirectory::photoURL(folder, "bob"), "\x89PNG");
    {
        const auto directory = make(folder);
        EXPECT_EQ(directory->entries().size(), 2u);
        EXPECT_EQ(directory->photo(std::string("ann")), std::nullopt);
        EXPECT_EQ(directory->photo(std::string("bob")), std::nullopt);
        EXPECT_TRUE(fs::exists(ProfileDirectory::photoURL(folder, "ann"))) << "such a file stays on disk";
    }
    const std::vector<std::string> damaged = {"{", "[]", R"({"ann":{"name":"Ann","fetched":5}})",
                                              R"({"ann":{"name":3,"version":1,"fetched":5}})",
                                              R"({"ann":{"version":1.5,"fetched":5}})"};
    for (const std::string& text : damaged) {
        test::writeFile(folder / "people.json", text);
        EXPECT_TRUE(make(folder)->entries().empty()) << text;
    }
}

TEST_F(Directory, TheOldestFetchLeavesPastTwoHundredPeople) {
    const auto directory = make(folder);
    for (int i = 0; i < 200; ++i)
        directory->store("user" + std::to_string(i), Entry{"P", photoA, 1, 1000.0 + i});
    directory->store("user7", Entry{"P", photoA, 1, 10}); // now the oldest
    directory->waitForDisk();
    ASSERT_TRUE(fs::exists(ProfileDirectory::photoURL(folder, "user7")));
    directory->store("newcomer", Entry{"N", photoB, 1, 5000});
    directory->waitForDisk();
    EXPECT_EQ(directory->entries().size(), 200u);
    EXPECT_FALSE(directory->entries().contains("user7"));
    EXPECT_TRUE(directory->entries().contains("user0"));
    EXPECT_FALSE(fs::exists(ProfileDirectory::photoURL(folder, "user7")));
    EXPECT_TRUE(fs::exists(ProfileDirectory::photoURL(folder, "user0")));
    EXPECT_EQ(nlohmann::json::parse(test::readFile(folder / "people.json")).size(), 200u);
}

} // namespace profiledirectorytest
} // namespace pelto
