// The windows' cloud steps through the real window shell: the project entry a saved owner's file
// carries, binding an opened file to its project, and writing or removing a file's entry.

#include "ShareFixture.h"

#include "app/windows/CoordinatedFile.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/WindowAlert.h"
#include "app/windows/WindowCloud.h"
#include "app/windows/WindowShell.h"
#include "app/windows/WindowTestSupport.h"
#include "core/document/file/DocumentFile.h"

#include <sys/stat.h>

namespace windowcloudtest {

using namespace pelto;
using namespace pelto::sharetesting;

class WindowCloudFixture : public ShareFixture {
protected:
    void SetUp() override {
        ShareFixture::SetUp();
        owner = side(alice, "alice");
        cloud = std::make_unique<WindowCloud>(*owner->sharing, *owner->projects);
        cloud->connect = [this](Editor& e, const CloudProjectRef& ref, std::vector<SyncBatch>) {
            connected.emplace_back(&e, ref);
        };
        shell.cloud = cloud.get();
        WindowAlert::answerForChecks = [this](const WindowAlert& alert) {
            asked.push_back(alert.message);
            return WindowAlert::firstButton;
        };
    }
    void TearDown() override {
        WindowAlert::answerForChecks = nullptr;
        ShareFixture::TearDown();
    }

    /// A document file at `name`, carrying `entry` as its project entry when given.
    std::filesystem::path writeFile(const std::string& name, const std::optional<CloudProjectRef>& entry) {
        std::vector<std::uint8_t> bytes = DocumentFile::containerData(Document{});
        if (entry)
            bytes = CloudProjectFile::setting(entry, bytes);
        CoordinatedFile::write(bytes, file(name), nullptr);
        return file(name);
    }
    std::optional<CloudProjectRef> entryOf(const std::filesystem::path& path) {
        return CloudProjectFile::ref(CoordinatedFile::read(path, nullptr));
    }

    std::unique_ptr<Side> owner;
    std::unique_ptr<WindowCloud> cloud;
    windowtest::DroppingExecutor executor;
    WindowShell shell{clock, std::make_shared<windowtest::NullRenderer>(), &executor,
                      folder.path() / "backups"};
    std::vector<std::pair<Editor*, CloudProjectRef>> connected;
    std::vector<std::string> asked;
};

TEST_F(WindowCloudFixture, OpeningAFileDecidesWhetherItIsShared) {
    enum class Setup { ordinary, remembered, ownEntryReachable, ownEntryMissing, copyOfProjectElsewhere };
    struct Case {
        const char* label;
        Setup setup;
        bool connectsAtOnce;
        bool connectsLater;
        std::vector<std::string> told;
    };
    const std::vector<Case> cases = {
        {"an ordinary file", Setup::ordinary, false, false, {}},
        {"a file of a remembered project", Setup::remembered, true, true, {}},
        {"a file whose own entry names a reachable project", Setup::ownEntryReachable, false, true, {}},
        {"a file whose project is gone",
         Setup::ownEntryMissing,
         false,
         false,
         {WindowCloud::notConnectedTitle}},
        {"a copy while the project's file is elsewhere",
         Setup::copyOfProjectElsewhere,
         false,
         false,
         {WindowCloud::copyTitle}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        connected.clear();
        asked.clear();
        const std::string name = "Open" + std::to_string(++n) + ".pelt";
        CloudProjectRef ref = CloudProjectRef::newOwned("Open");
        std::optional<CloudProjectRef> entry;
        switch (c.setup) {
        case Setup::ordinary:
            break;
        case Setup::remembered:
            owner->projects->remember(ref, file(name));
            break;
        case Setup::ownEntryReachable:
            (void)owner->sharing->createProject(ref, {1});
            entry = ref;
            break;
        case Setup::ownEntryMissing:
            entry = ref;
            break;
        case Setup::copyOfProjectElsewhere:
            (void)owner->sharing->createProject(ref, {1});
            owner->projects->remember(ref, writeFile("Elsewhere" + std::to_string(n) + ".pelt", ref));
            entry = ref;
            break;
        }
        writeFile(name, entry);
        EditorWindowController* tab = shell.open(file(name));
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(!connected.empty(), c.connectsAtOnce);
        settle();
        EXPECT_EQ(!connected.empty(), c.connectsLater);
        if (!connected.empty()) {
            EXPECT_EQ(connected.back().first, &tab->editor());
            EXPECT_EQ(connected.back().second.zoneName, ref.zoneName);
        }
        EXPECT_EQ(asked, c.told);
    }
}

TEST_F(WindowCloudFixture, SavingAnOwnedProjectsFileCarriesItsEntry) {
    const CloudProjectRef mine = CloudProjectRef::newOwned("Mine");
    const CloudProjectRef theirs{"project-theirs", "_someone", false, "Theirs"};
    struct Case {
        const char* label;
        std::optional<CloudProjectRef> remembered;
        bool carries;
    };
    const std::vector<Case> cases = {
        {"own project", mine, true},
        {"joined project", theirs, false},
        {"no project", std::nullopt, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::filesystem::path path = writeFile("Save" + std::to_string(++n) + ".pelt", std::nullopt);
        if (c.remembered)
            owner->projects->remember(*c.remembered, path);
        EditorWindowController* tab = shell.open(path);
        ASSERT_NE(tab, nullptr);
        ASSERT_TRUE(tab->saveDocument(false));
        const auto entry = entryOf(path);
        EXPECT_EQ(entry.has_value(), c.carries);
        if (entry) {
            EXPECT_EQ(entry->zoneName, mine.zoneName);
        }
    }
}

TEST_F(WindowCloudFixture, MarkingAFileWritesOnlyAnOwnedChangedEntry) {
    const std::filesystem::path path = writeFile("Mark.pelt", std::nullopt);
    const CloudProjectRef mine = CloudProjectRef::newOwned("Mark");
    const CloudProjectRef theirs{"project-theirs", "_someone", false, "Theirs"};

    cloud->markProject(theirs, path, nullptr);
    EXPECT_FALSE(entryOf(path));

    cloud->markProject(mine, path, nullptr);
    ASSERT_TRUE(entryOf(path));
    EXPECT_EQ(entryOf(path)->zoneName, mine.zoneName);

    // The same entry again writes nothing: the file keeps its date and inode.
    const auto before = std::filesystem::last_write_time(path);
    struct stat first {};
    ::stat(path.c_str(), &first);
    cloud->markProject(mine, path, nullptr);
    struct stat second {};
    ::stat(path.c_str(), &second);
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
    EXPECT_EQ(first.st_ino, second.st_ino);

    cloud->markProject(std::nullopt, path, nullptr);
    EXPECT_FALSE(entryOf(path));
    cloud->markProject(mine, file("Missing.pelt"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(file("Missing.pelt")));
}

TEST_F(WindowCloudFixture, ASharedFilesNewDateIsTakenWithoutAQuestion) {
    const std::filesystem::path path = writeFile("Shared.pelt", std::nullopt);
    owner->projects->remember(CloudProjectRef::newOwned("Shared"), path);
    EditorWindowController* tab = shell.open(path);
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(cloud->isConnectedToProject(tab->editor()));
    tab->editor().perform(
        "Add", [&](Document& d) { d.create(NodeKind::rectangle, "Box", tab->editor().currentPage()); });
    // Another copy of the program rewrote the file (its own save of the shared document).
    const auto later = std::filesystem::last_write_time(path) + std::chrono::seconds(5);
    CoordinatedFile::write(DocumentFile::containerData(Document{}), path, nullptr);
    std::filesystem::last_write_time(path, later);
    tab->fileChangedOnDisk();
    EXPECT_TRUE(asked.empty());
    ASSERT_TRUE(tab->saveDocument(false));
    EXPECT_TRUE(asked.empty());
}

} // namespace windowcloudtest
