// A real crash: a child process edits a document under autosave and is killed between edits; this
// process then recovers what the child had backed up.

#include "ServicesFixture.h"

#include "services/BackupFolder.h"

namespace pelto {
namespace autosavecrashtest {

std::vector<std::string> recoveredLayers(const std::filesystem::path& directory) {
    auto entries = BackupFolder::recover(directory, {});
    if (entries.size() != 1)
        return {"<" + std::to_string(entries.size()) + " backups>"};
    const Document& d = entries[0].document;
    std::vector<std::string> names;
    for (NodeID id : d.children(d.pages().front()))
        names.push_back(d.node(id)->name);
    return names;
}

TEST(AutosaveCrash, KillLosesOnlyTheChangesInsideTheDebounceWindow) {
    test::TempDir temp;
    test::Child child({PELTO_AUTOSAVE_CHILD, (temp / "Autosave").string()});
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.readLine(), "ok");
    child.command("edit First");
    child.command("advance 2");
    child.command("edit Second");
    child.command("advance 2");
    child.command("edit Third");
    child.command("advance 1.5");
    child.signal(SIGKILL);
    const int status = child.wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(recoveredLayers(temp / "Autosave"), (std::vector<std::string>{"First", "Second"}));
}

TEST(AutosaveCrash, TerminationFlushesTheNewestState) {
    test::TempDir temp;
    test::Child child({PELTO_AUTOSAVE_CHILD, (temp / "Autosave").string()});
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.readLine(), "ok");
    child.command("edit First");
    child.command("advance 2");
    child.command("edit Second");
    child.signal(SIGTERM);
    const int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(recoveredLayers(temp / "Autosave"), (std::vector<std::string>{"First", "Second"}));
}

} // namespace autosavecrashtest
} // namespace pelto
