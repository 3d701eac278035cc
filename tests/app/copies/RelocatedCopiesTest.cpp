// A shared file that takes a new name or place keeps its sharing and the changes the store has not
// taken yet, by every road a person's file takes: renamed or moved through the File menu's commands
// (reached through the actions palette and their dialogs, as typed keys), renamed by another program
// while its tab is open, or moved while the program is not running. For the owner's file and for a
// member's copy, real copies of the program on one embedded store, under a virtual X server: each road
// starts with a layer saved with Ctrl+S while another program holds the store's write lock, then one
// more layer saved after the road; the program quits with the lock still held. Started again on the
// file at its new place with the store free, the program sends both, a later layer reaches the store
// too, and a newcomer who opens the share's link gets them all.
//
// The roads follow each other on one file and one copy, so the file that moves at each road has come
// through the roads before it.
//
// Needs Xvfb and xdotool; skipped with the reason otherwise.

#include "SharedFileCopies.h"

#include "cloud/CloudProject.h"
#include "cloud/CloudSharing.h"
#include "cloud/UnsentBatches.h"
#include "core/document/file/DocumentFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pelto::relocatedcopiestest {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace storecopies;
using sharedfilecopies::documentFile;

/// Runs xdotool with `arguments` in the copy's environment; true when it succeeded.
bool xdotool(Copy& copy, const QStringList& arguments, QString* printed = nullptr) {
    QProcess tool;
    tool.setProcessEnvironment(copy.environment());
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(30000))
        return false;
    if (printed)
        *printed = QString::fromUtf8(tool.readAllStandardOutput());
    const bool ok = tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    if (!ok)
        ADD_FAILURE() << "xdotool " << arguments.join(' ').toStdString() << ": "
                      << tool.readAllStandardError().toStdString();
    return ok;
}

/// Types `text` into the window showing `title` once it is on screen (a dialog of the program);
/// `keys` (xdotool's names) go before the text and `after` after it.
bool typeIntoWindow(Copy& copy, const std::string& title, const std::string& keys, const std::string& text,
                    const std::string& after) {
    QString found;
    if (!xdotool(copy,
                 {"search", "--sync", "--onlyvisible", "--name", QString::fromStdString("^" + title + "$")},
                 &found))
        return false;
    const QString window = found.split('\n').value(0).trimmed();
    if (window.isEmpty() || !xdotool(copy, {"windowfocus", "--sync", window}))
        return false;
    return xdotool(copy, {"key", "--clearmodifiers", QString::fromStdString(keys)}) &&
           xdotool(copy, {"type", "--clearmodifiers", "--delay", "20", QString::fromStdString(text)}) &&
           xdotool(copy, {"key", "--clearmodifiers", QString::fromStdString(after)});
}

/// Runs a command of the menus by its title through the actions palette (Ctrl+K), as typed keys.
bool runCommand(Copy& copy, const std::string& title) {
    if (!copy.press("ctrl+k"))
        return false;
    // The palette opens in the window; its search field has the focus.
    return xdotool(copy, {"type", "--clearmodifiers", "--delay", "20", QString::fromStdString(title)}) &&
           copy.press("Return");
}

bool carriesEntry(const fs::path& file, const char* entry) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    try {
        return DocumentFile::entry(entry, bytes).has_value();
    } catch (const std::exception&) {
        return false;
    }
}

enum class Road { renameInPelto, moveInPelto, renamedWhileOpen, movedWhileClosed };

struct RoadCase {
    Road road;
    const char* name;
    /// The folder the file goes to, inside the copy's work folder; none for its own folder.
    const char* folder;
    const char* fileName;
};

const RoadCase roads[] = {
    {Road::renameInPelto, "File > Rename", nullptr, "Plans renamed.pelt"},
    {Road::moveInPelto, "File > Move file", "Moved", "Plans moved.pelt"},
    {Road::renamedWhileOpen, "renamed by another program while open", nullptr, "Plans elsewhere.pelt"},
    {Road::movedWhileClosed, "moved by another program while closed", "Closed", "Plans closed.pelt"},
};

/// Takes the copy's shared file at `file`, open in the copy, along every road in turn. The store is
/// the only way between the copies: their live links never meet on loopback.
void takeEveryRoad(Copy& copy, fs::path file, const fs::path& start, const fs::path& store,
                   SharedFile& shared, const std::string& role, std::vector<std::string>& layers) {
    for (const RoadCase& road : roads) {
        SCOPED_TRACE(role + ", " + road.name);
        const fs::path to = (road.folder ? start / road.folder : file.parent_path()) / road.fileName;
        fs::create_directories(to.parent_path());
        const std::string unsent = role + " before " + road.name, after = role + " after " + road.name,
                          later = role + " later than " + road.name;

        // Saved while another program holds the store's write lock: the file keeps it unsent.
        StoreLock lock(store);
        ASSERT_TRUE(lock.held());
        ASSERT_TRUE(copy.answersWith("create_nodes", rectangle(unsent), "\"isError\":false"));
        ASSERT_TRUE(copy.press("ctrl+s"));
        ASSERT_TRUE(spinUntil([&] { return fileHolds(file, unsent); })) << "the layer was never saved";
        ASSERT_TRUE(carriesEntry(file, UnsentBatches::entryName));

        switch (road.road) {
        case Road::renameInPelto:
            ASSERT_TRUE(runCommand(copy, "Rename"));
            ASSERT_TRUE(typeIntoWindow(copy, "Rename file", "ctrl+a", to.stem().string(), "Return"));
            break;
        case Road::moveInPelto:
            ASSERT_TRUE(runCommand(copy, "Move file"));
            ASSERT_TRUE(typeIntoWindow(copy, "Move file", "ctrl+a", to.string(), "Return"));
            break;
        case Road::renamedWhileOpen:
            fs::rename(file, to);
            break;
        case Road::movedWhileClosed:
            ASSERT_TRUE(copy.press("ctrl+q"));
            ASSERT_EQ(copy.waitForEnd(), 0) << copy.output();
            fs::rename(file, to);
            break;
        }
        file = to;
        if (road.road != Road::movedWhileClosed) {
            ASSERT_TRUE(spinUntil([&] { return documentFile(copy) == to; }))
                << "the tab never followed its file to " << to;
            // One more layer, saved at the new place while the store is still locked.
            ASSERT_TRUE(copy.answersWith("create_nodes", rectangle(after), "\"isError\":false"));
            ASSERT_TRUE(copy.press("ctrl+s"));
            ASSERT_TRUE(spinUntil([&] { return fileHolds(file, after); })) << "the layer was never saved";
            EXPECT_TRUE(carriesEntry(file, UnsentBatches::entryName))
                << "saved at its new place without the changes the store has not taken";
            if (role == "owner") {
                EXPECT_TRUE(carriesEntry(file, CloudProjectFile::entryName))
                    << "the owner's file was saved at its new place without its project";
            }
            ASSERT_TRUE(copy.press("ctrl+q"));
            ASSERT_EQ(copy.waitForEnd(), 0) << copy.output();
        }
        ASSERT_TRUE(lock.held());
        lock.release();
        EXPECT_FALSE(shared.storeHolds(unsent)) << "the layer reached the store before the program ended";

        // Started again on the file at its new place, with the store free.
        ASSERT_TRUE(copy.start({QString::fromStdString(file.string())})) << copy.output();
        EXPECT_TRUE(spinUntil([&] { return shared.storeHolds(unsent); }))
            << "the layer saved before the road never reached the store";
        layers.push_back(unsent);
        if (road.road != Road::movedWhileClosed) {
            EXPECT_TRUE(spinUntil([&] { return shared.storeHolds(after); }))
                << "the layer saved after the road never reached the store";
            layers.push_back(after);
        }
        ASSERT_TRUE(copy.answersWith("create_nodes", rectangle(later), "\"isError\":false"));
        EXPECT_TRUE(spinUntil([&] { return shared.storeHolds(later); }))
            << "a layer made after the file was opened again never reached the store";
        layers.push_back(later);
    }
}

/// A newcomer who opens the share's link gets every layer.
void newcomerGets(Copy& newcomer, const std::string& link, const std::vector<std::string>& layers) {
    ASSERT_TRUE(newcomer.start({})) << newcomer.output();
    EXPECT_EQ(newcomer.launchAgain({QString::fromStdString(link)}), 0);
    ASSERT_TRUE(newcomer.answersWith("get_basic_info", Json::object(), "Plans"));
    for (const std::string& layer : layers)
        EXPECT_TRUE(newcomer.answersWith("get_tree", {{"depth", 3}}, layer)) << layer;
    EXPECT_EQ(newcomer.stop(), 0) << newcomer.output();
}

enum class Role { owner, member };

class RelocatedCopies : public ::testing::TestWithParam<Role> {};

TEST_P(RelocatedCopies, ASharedFileKeepsItsSharingAndItsUnsentChangesOnEveryRoad) {
    if (const std::string why = whyUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    VirtualDisplay display;
    ASSERT_TRUE(display.start());
    const StoreFolder place;
    ASSERT_NE(place.port, 0) << "no two free ports below the outgoing range";
    const fs::path &root = place.root, &store = place.store;
    const std::string& alice = place.alice;
    const std::uint16_t port = place.port;
    Copy owner(root / "alice", store, port, display.name);
    Copy newcomer(root / "carol", store, static_cast<std::uint16_t>(port + 1), display.name);

    // Alice's "Plans" is shared; anyone with its link may edit it.
    SharedFile shared(store, alice, owner, owner.work() / "Plans.pelt");
    std::optional<cloud::Share> share = shared.sharing().share(shared.ref());
    ASSERT_TRUE(share);
    share->publicPermission = cloud::SharePermission::readWrite;
    (void)shared.sharing().backend().saveShare(*share);
    const std::string& link = shared.link();
    ASSERT_FALSE(link.empty());

    std::vector<std::string> layers;
    if (GetParam() == Role::owner) {
        const fs::path plans = owner.work() / "Plans.pelt";
        ASSERT_TRUE(owner.start({QString::fromStdString(plans.string())})) << owner.output();
        ASSERT_TRUE(spinUntil([&] { return documentFile(owner) == plans; }));
        takeEveryRoad(owner, plans, owner.work(), store, shared, "owner", layers);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(owner.stop(), 0) << owner.output();
    } else {
        // Bob joins by the link: his copy keeps the shared file among its own.
        Copy member(root / "bob", store, port, display.name);
        ASSERT_TRUE(member.start({})) << member.output();
        EXPECT_EQ(member.launchAgain({QString::fromStdString(link)}), 0);
        fs::path joined;
        ASSERT_TRUE(spinUntil([&] {
            joined = documentFile(member);
            return !joined.empty() && fs::exists(joined);
        })) << "the member's copy never opened the shared file";
        takeEveryRoad(member, joined, member.work(), store, shared, "member", layers);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(member.stop(), 0) << member.output();
    }
    newcomerGets(newcomer, link, layers);
}

INSTANTIATE_TEST_SUITE_P(Roles, RelocatedCopies, ::testing::Values(Role::owner, Role::member),
                         [](const ::testing::TestParamInfo<Role>& info) {
                             return info.param == Role::owner ? "Owner" : "Member";
                         });

} // namespace pelto::relocatedcopiestest
