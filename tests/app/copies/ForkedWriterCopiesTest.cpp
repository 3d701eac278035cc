// The roads on which one writer's state forks into two, each taken by real copies of the program (their
// own homes, each in a network namespace of its own on one bridge, so that their live links meet, under
// one virtual X server) on the embedded store and on PostgreSQL, with a peer running that holds over
// the live link what the first writer made, and a newcomer who opens the share's link at the end:
// - a backup taken over: the owner saves a layer while the store cannot be reached, the file is copied
//   aside, one more layer reaches the peer over the live link and is saved, and the owner quits; the
//   file's folder goes away, the store answers, and the owner opens the backup and answers "Use This
//   File";
// - a backup restored over the shared file's own path while the program is not running, opened there
//   and answered "Use This File" (the file carries another save's identity, so the program asks);
// - each of those two first answered with Cancel: the owner makes a layer in the file as a copy of its
//   own and renames one it held, saves and quits, opens it again and then answers "Use This File";
// - the first two while the peer's program is away: it saved what the live link brought and was
//   killed, or quit, and starts again on its file once the backup took the project over;
// - the first two, and the second after a Cancel, with the store locked (the embedded store's write lock
//   held by another program, the PostgreSQL server stopped) until the owner answered, made the next
//   layer, saved and quit: the owner's program then starts again on the file with the store answering;
// - a copy of the shared file opened while the shared file is there: told it opens unconnected, the
//   owner makes a layer in it and renames one it held, saves and quits; the shared file is deleted, and
//   the copy, opened again, is answered "Use This File";
// - a profile on two computers: a home copied whole once it was used (the same client number and
//   account), each computer with its own copy of the file. The first edits while the store cannot be
//   reached and quits; the second receives the peer's edit, makes a layer, saves and starts again; then
//   the first starts again with the store answering;
// - a home copied after its first start, both computers writing from one state under one client
//   number, so that their layers are drawn one id: the laptop makes a layer while the store cannot be
//   reached and quits; the owner's computer renames a layer and makes one; the laptop starts again, and
//   reads the owner's layer and sends its own at once;
// - a crafted file: the owner's settings lose the project, and a file made from the peer's copy to name
//   the owner's project, carrying two batches that rename the owner's layers, is opened and answered
//   "Use This File" (having been told what it would change);
// - a layer the peer made and the store holds, deleted by the owner while the store cannot be reached,
//   so that only the live link brings the deletion: the peer saves it, loses its network, makes another
//   layer and is killed before that one is saved, and starts again on its file once the store answers.
// On each road that asks "Is This the Shared File?", an agent tries to make a layer and to rename one
// while the question is up, and is refused and told why.
// The edits a fork makes after the fork carry stamps and layer ids that neither writer drew before:
// every copy ends with every layer its writers made and that reached it, no layer id names two layers,
// and every copy ends with the same (id, name) set: what the live link alone brought the peer from the
// state that went away, the peer sends once the taken-over file has given the old number up (also
// after the peer saves and opens the file again, and when the peer's program ended before the file gave
// it up, or the owner's program before the store recorded that); what the owner made and changed in the
// file as a copy goes out as the file's own once it is used as the shared file.
//
// Needs root (network namespaces), ip, Xvfb, xdotool and xprop (and a PostgreSQL server to start for
// its cases); skipped with the reason otherwise.

#include "SharedFileCopies.h"

#include "cloud/CloudProject.h"
#include "cloud/UnsentBatches.h"
#include "core/document/sync/SyncBatch.h"
#include "services/SettingsStore.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pelto::forkedwritercopiestest {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace storecopies;
using namespace sharedfilecopies;

/// Every copy runs in a namespace of its own, where the program's own MCP port is free.
constexpr std::uint16_t port = namespacedcopiestest::mcpPort;

// ---- What a copy holds

/// The layers below the copy's current page, as (id, name), read through its MCP server; none when no
/// answer came.
std::vector<std::pair<std::string, std::string>> layersOf(Copy& copy) {
    const Json answer = Json::parse(copy.call("get_tree", {{"depth", 6}}), nullptr, false);
    if (!answer.is_object() || !answer.contains("result") || answer["result"].value("isError", true))
        return {};
    const Json tree = Json::parse(answer["result"]["content"][0].value("text", ""), nullptr, false);
    std::vector<std::pair<std::string, std::string>> layers;
    const auto walk = [&](const auto& self, const Json& node) -> void {
        for (const Json& child : node.value("children", Json::array())) {
            layers.emplace_back(child.value("id", ""), child.value("name", ""));
            self(self, child);
        }
    };
    if (tree.is_object())
        walk(walk, tree);
    return layers;
}

bool named(const std::vector<std::pair<std::string, std::string>>& layers, const std::string& name) {
    return std::any_of(layers.begin(), layers.end(), [&](const auto& layer) { return layer.second == name; });
}

/// Waits until the copy shows a layer named each of `names`; says which never came.
void expectHolds(Copy& copy, const std::string& who, const std::vector<std::string>& names) {
    std::vector<std::pair<std::string, std::string>> layers;
    spinUntil([&] {
        layers = layersOf(copy);
        return std::all_of(names.begin(), names.end(),
                           [&](const std::string& n) { return named(layers, n); });
    });
    for (const std::string& name : names)
        EXPECT_TRUE(named(layers, name)) << who << " never got " << name;
}

/// No two layers of different names under one id, in any of `copies` or between them: a fork that drew
/// the ids the other writer drew hands a peer two layers that are one to it, and a newcomer the one the
/// peer never took.
void expectOneNamePerId(const std::vector<std::pair<Copy*, std::string>>& copies) {
    std::map<std::string, std::pair<std::string, std::string>> seen; // id → (name, who)
    for (const auto& [copy, who] : copies)
        for (const auto& [id, name] : layersOf(*copy)) {
            const auto [at, fresh] = seen.emplace(id, std::pair{name, who});
            EXPECT_TRUE(fresh || at->second.first == name)
                << at->second.second << " holds " << at->second.first << " and " << who << " holds " << name
                << " under one id " << id;
        }
}

/// Waits until `copy` and `other` hold the same (id, name) set; says what parts them.
void expectSameLayers(Copy& copy, const std::string& who, Copy& other, const std::string& whom) {
    std::vector<std::pair<std::string, std::string>> mine, theirs;
    const bool same = spinUntil([&] {
        mine = layersOf(copy);
        theirs = layersOf(other);
        std::sort(mine.begin(), mine.end());
        std::sort(theirs.begin(), theirs.end());
        return !theirs.empty() && mine == theirs;
    });
    EXPECT_TRUE(same) << who << " parts from " << whom << ": " << Json(mine).dump() << " against "
                      << Json(theirs).dump();
}

/// The layer of the copy named `name`, or empty.
std::string idOf(Copy& copy, const std::string& name) {
    for (const auto& [id, layer] : layersOf(copy))
        if (layer == name)
            return id;
    return {};
}

// ---- The people

/// A home copied whole, as a person copies it to another computer: every file and folder but the
/// session's runtime folder and the link to the shared store, which the other computer makes its own.
void copyHome(const fs::path& from, const fs::path& to) {
    for (auto entry = fs::recursive_directory_iterator(from); entry != fs::recursive_directory_iterator();
         ++entry) {
        const fs::path relative = fs::relative(entry->path(), from);
        if (relative == "runtime") {
            entry.disable_recursion_pending();
            continue;
        }
        if (entry->is_symlink())
            continue;
        if (entry->is_directory())
            fs::create_directories(to / relative);
        else if (entry->is_regular_file())
            fs::copy_file(entry->path(), to / relative, fs::copy_options::overwrite_existing);
    }
}

/// Alice, the owner; Bob, a member who joined by the link and runs beside her; Carol, who opens the link
/// last; and Alice's laptop, her home copied to another computer. Each is a computer of its own on one
/// network.
class People {
public:
    People(Store& store, const fs::path& root, const namespacedcopiestest::Network& network,
           const std::string& display)
        : owner(root / "alice", store.embeddedPath(), port, display),
          peer(root / "bob", store.embeddedPath(), port, display),
          newcomer(root / "carol", store.embeddedPath(), port, display),
          laptop(root / "alice-laptop", store.embeddedPath(), port, display), store_(store) {
        owner.runIn(network.ns("alice"));
        peer.runIn(network.ns("bob"));
        newcomer.runIn(network.ns("carol"));
        laptop.runIn(network.ns("laptop"));
        store_.choose(owner, "alice");
        store_.choose(peer, "bob");
        store_.choose(newcomer, "carol");
        sharing_ = store_.as("alice");
    }

    /// Shares an empty "Plans" at `file`, remembered by the owner's copy; anyone with its link may edit.
    void share(const fs::path& file) {
        ref_ = CloudProjectRef::newOwned("Plans");
        const std::vector<std::uint8_t> bytes = DocumentFile::containerData(Document{});
        cloud::Share share = sharing_->createProject(ref_, bytes);
        share.publicPermission = cloud::SharePermission::readWrite;
        link_ = sharing_->backend().saveShare(share).url;
        write(file, bytes);
        SettingsStore settings(owner.settingsFile().string());
        CloudProjectStore(settings, owner.dataHome()).remember(ref_, file);
        settings.sync();
    }

    /// `copy`'s copy running on the share's link (Bob's, Carol's); false when it never opened the file.
    bool join(Copy& copy) {
        if (!copy.start({}) || copy.launchAgain({QString::fromStdString(link_)}) != 0) {
            ADD_FAILURE() << copy.output();
            return false;
        }
        return spinUntil([&] {
            const fs::path joined = documentFile(copy);
            return !joined.empty() && fs::exists(joined);
        });
    }

    /// Whether a batch in the store names a layer `name`; a connection the store dropped is made again.
    bool storeHolds(const std::string& name) {
        try {
            if (!sharing_)
                sharing_ = store_.as("alice");
            return zoneHolds(sharing_->backend(), ref_, name);
        } catch (const std::exception&) {
            sharing_.reset();
        }
        return false;
    }

    void expectStoreHolds(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            EXPECT_TRUE(spinUntil([&] { return storeHolds(name); })) << "the store never got " << name;
    }

    /// Until the live links of the copies in the namespaces of `roles` speak: each receives datagrams,
    /// and only the links speak UDP there.
    static bool linked(const namespacedcopiestest::Network& network, const std::vector<std::string>& roles) {
        return spinUntil([&] {
            return std::all_of(roles.begin(), roles.end(), [&](const std::string& role) {
                return namespacedcopiestest::datagramsInto(network.ns(role)) >= 8;
            });
        });
    }

    void stop() {
        for (Copy* copy : {&owner, &peer, &newcomer, &laptop})
            EXPECT_EQ(copy->stop(), 0) << copy->output();
    }

    [[nodiscard]] const CloudProjectRef& project() const { return ref_; }

    Copy owner, peer, newcomer, laptop;

private:
    Store& store_;
    std::unique_ptr<CloudSharing> sharing_;
    CloudProjectRef ref_;
    std::string link_;
};

/// The store, the peer, a newcomer who opens the link now and the owner end with each of `names`, no
/// layer id naming two layers, and the same (id, name) set.
void expectEveryoneHolds(People& people, const std::vector<std::string>& names) {
    Copy& owner = people.owner;
    Copy& peer = people.peer;
    people.expectStoreHolds(names);
    expectHolds(peer, "the peer", names);
    ASSERT_TRUE(people.join(people.newcomer)) << "the newcomer's copy never opened the shared file";
    expectHolds(people.newcomer, "the newcomer", names);
    expectHolds(owner, "the owner", names);
    expectOneNamePerId({{&peer, "the peer"}, {&people.newcomer, "the newcomer"}, {&owner, "the owner"}});
    expectSameLayers(people.newcomer, "the newcomer", peer, "the peer");
    expectSameLayers(owner, "the owner", peer, "the peer");
}

// ---- The roads

enum class Road {
    fromBackup,
    profileOnTwoComputers,
    homeCopiedBothWriting,
    craftedFile,
    copyOfTheSharedFile,
    deletedOverTheLink
};

/// How the peer's program is away while the backup takes the project over.
enum class PeerAway { no, killed, quit };

struct RoadCase {
    Road road;
    const char* name;
    /// What the road's layer names start with.
    const char* prefix;
    const char* testName;
    /// The backup is put back over the file's own path (else opened where it lies, the file's folder
    /// gone away).
    bool overThePath = false;
    /// The person first answers the question with Cancel, works on the file as a copy, quits, and
    /// opens it again.
    bool cancelFirst = false;
    PeerAway peerAway = PeerAway::no;
    /// The store stays locked through the answer and the next layer, saved; the owner's program quits
    /// before it is freed and then starts again on the file.
    bool lockedThroughTheAnswer = false;
    /// The live link brings the layer the killed program never saved (else its computer lost its
    /// network first).
    bool linkedToTheKill = false;
};

const RoadCase roads[] = {
    {Road::fromBackup, "backup taken over with a peer running", "BU", "BackupTakenOver"},
    {Road::fromBackup, "restored over the path with a peer running", "RS", "RestoredOverThePath", true},
    {Road::fromBackup, "backup taken over after a Cancel", "BC", "BackupTakenOverAfterACancel", false, true},
    {Road::fromBackup, "restored over the path after a Cancel", "RC", "RestoredOverThePathAfterACancel", true,
     true},
    {Road::fromBackup, "backup taken over while the peer was killed", "BK", "BackupTakenOverPeerKilled",
     false, false, PeerAway::killed},
    {Road::fromBackup, "restored over the path while the peer had quit", "RQ", "RestoredOverThePathPeerQuit",
     true, false, PeerAway::quit},
    {Road::fromBackup, "backup taken over, the store locked through the answer", "BL",
     "BackupTakenOverStoreLocked", false, false, PeerAway::no, true},
    {Road::fromBackup, "restored over the path after a Cancel, the store locked through the answer", "RL",
     "RestoredOverThePathAfterACancelStoreLocked", true, true, PeerAway::no, true},
    {Road::profileOnTwoComputers, "profile on two computers, one offline", "P", "ProfileOnTwoComputers"},
    {Road::homeCopiedBothWriting, "a home copied after its first start, both writing", "HC",
     "HomeCopiedBothWriting"},
    {Road::craftedFile, "a crafted file where the project is not remembered", "CF", "CraftedFile"},
    {Road::copyOfTheSharedFile, "a copy opened while the shared file is elsewhere", "CO",
     "CopyOfTheSharedFile"},
    {Road::deletedOverTheLink, "a deletion only the live link brought, the peer killed after saving it", "DL",
     "DeletedOverTheLinkPeerKilled"},
    {Road::deletedOverTheLink,
     "a deletion only the live link brought, the peer killed with a layer only the live link took", "DK",
     "DeletedOverTheLinkPeerKilledLinked", false, false, PeerAway::no, false, true},
};

/// An agent's create and update made while "Is This the Shared File?" is up reach nothing, and the
/// agent is told why; `existing` is a layer the file holds.
void agentUnderTheQuestion(Copy& owner, const std::string& existing) {
    ASSERT_TRUE(spinUntil([&] { return dialogWindow(owner).has_value(); })) << "the file was not asked about";
    const std::string id = idOf(owner, existing), made = "Made under the question \U0001F98A e\u0301";
    ASSERT_FALSE(id.empty()) << "the file does not show " << existing;
    const std::pair<const char*, Json> calls[] = {
        {"create_nodes", rectangle(made)},
        {"update_nodes",
         {{"updates", Json::array({{{"id", id}, {"name", existing + ", renamed under it"}}})}}},
    };
    for (const auto& [tool, arguments] : calls) {
        SCOPED_TRACE(tool);
        const Json answer = Json::parse(owner.call(tool, arguments), nullptr, false);
        ASSERT_TRUE(answer.is_object() && answer.contains("result")) << answer.dump();
        EXPECT_TRUE(answer["result"].value("isError", false))
            << "the agent changed the file under the question";
        EXPECT_NE(answer["result"]["content"][0]
                      .value("text", "")
                      .find("asking the user whether it is the shared file"),
                  std::string::npos)
            << answer.dump();
    }
    const auto layers = layersOf(owner);
    EXPECT_FALSE(named(layers, made));
    EXPECT_TRUE(named(layers, existing));
}

/// Renames the layer `from` to `to` through the owner's agent and saves with Ctrl+S; true once `file`
/// holds the new name.
bool renameAndSave(Copy& owner, const std::string& from, const std::string& to, const fs::path& file) {
    const std::string id = idOf(owner, from);
    return !id.empty() &&
           owner.answersWith("update_nodes", {{"updates", Json::array({{{"id", id}, {"name", to}}})}},
                             "\"isError\":false") &&
           owner.press("ctrl+s") && spinUntil([&] { return fileHolds(file, to); });
}

/// The owner saves <prefix>1 while the store cannot be reached, the file is copied aside, <prefix>2
/// reaches the peer over the live link and is saved, and the owner quits. The backup then takes the
/// project over (opened while the file's folder is away, or put back over the file), an agent trying to
/// edit while the owner is asked; after a Cancel first, the owner makes <prefix>3 in it as a copy, renames
/// <prefix>1, quits and opens it again. Then "Use This File", and the next layer. A peer away saves what
/// it has and ends before the owner opens the backup, and starts again on its file after the next layer;
/// with the store locked through the answer, the owner saves the next layer and quits, and starts again
/// on the file once the store is freed.
void forkFromBackup(People& people, Store& store, const RoadCase& road,
                    const namespacedcopiestest::Network& network) {
    Copy& owner = people.owner;
    Copy& peer = people.peer;
    const std::string prefix = road.prefix, first = prefix + "1", second = prefix + "2", third = prefix + "3",
                      next = prefix + "4", renamed = first + ", renamed in the copy \U0001F98A e\u0301";
    const fs::path disk = owner.work() / "Disk", file = disk / "Plans.pelt",
                   backup = owner.work() / "Backup" / "Plans.pelt";
    people.share(file);
    ASSERT_TRUE(openOn(owner, file));
    ASSERT_TRUE(people.join(peer)) << "the peer's copy never opened the shared file";
    ASSERT_TRUE(People::linked(network, {"alice", "bob"})) << "the copies' live links never spoke";

    ASSERT_TRUE(store.stopAnswering());
    ASSERT_TRUE(makeAndSave(owner, first, file));
    fs::create_directories(backup.parent_path());
    fs::copy_file(file, backup);
    ASSERT_TRUE(makeAndSave(owner, second, file));
    // With the store away, only the live link brings them to the peer.
    expectHolds(peer, "the peer", {first, second});
    ASSERT_TRUE(quit(owner)) << owner.output();
    // The peer's file keeps what the live link brought; its program ends before the backup takes over.
    const fs::path peersFile = documentFile(peer);
    if (road.peerAway != PeerAway::no) {
        ASSERT_TRUE(peer.press("ctrl+s") && spinUntil([&] { return fileHolds(peersFile, second); }));
        if (road.peerAway == PeerAway::killed) {
            peer.kill();
        } else {
            ASSERT_TRUE(quit(peer)) << peer.output();
        }
    }

    fs::path opened = backup;
    if (!road.overThePath) {
        fs::rename(disk, owner.work() / "Disk away");
    } else {
        fs::copy_file(backup, file, fs::copy_options::overwrite_existing);
        opened = file;
    }
    if (!road.lockedThroughTheAnswer) {
        ASSERT_TRUE(store.answerAgain());
    }
    if (road.cancelFirst) {
        ASSERT_TRUE(openOn(owner, opened));
        agentUnderTheQuestion(owner, first);
        ASSERT_TRUE(answerDialog(owner, "Escape")) << "the older state was not asked about";
        ASSERT_TRUE(makeAndSave(owner, third, opened));
        ASSERT_TRUE(renameAndSave(owner, first, renamed, opened));
        ASSERT_TRUE(quit(owner)) << owner.output();
    }
    ASSERT_TRUE(openOn(owner, opened));
    agentUnderTheQuestion(owner, road.cancelFirst ? renamed : first);
    ASSERT_TRUE(answerDialog(owner, "Return")) << "the older state took the project over without a question";
    const std::string made = road.cancelFirst ? next : third;
    ASSERT_TRUE(owner.answersWith("create_nodes", rectangle(made), "\"isError\":false"));
    if (road.lockedThroughTheAnswer) {
        ASSERT_TRUE(owner.press("ctrl+s") && spinUntil([&] { return fileHolds(opened, made); }));
        ASSERT_TRUE(quit(owner)) << owner.output();
        ASSERT_TRUE(store.answerAgain());
        ASSERT_TRUE(openOn(owner, opened));
    }
    if (road.peerAway != PeerAway::no) {
        ASSERT_TRUE(openOn(peer, peersFile));
    }

    // The file gone away took the second layer with it, which had reached the peer alone: the peer
    // sends it once the backup's writer has given its old number up. What the file made and changed as
    // a copy goes out with it.
    const std::vector<std::string> everyone =
        road.cancelFirst ? std::vector{renamed, second, third, made} : std::vector{first, second, made};
    expectEveryoneHolds(people, everyone);
    // Saved and opened again, the peer holds what it held.
    ASSERT_TRUE(peer.press("ctrl+s") && spinUntil([&] { return fileHolds(peersFile, second); }));
    ASSERT_TRUE(quit(peer)) << peer.output();
    ASSERT_TRUE(openOn(peer, peersFile));
    expectSameLayers(people.newcomer, "the newcomer", peer, "the peer, opened again");
}

/// The owner's home is copied to a laptop once it was used there; the owner's computer edits offline
/// and quits, the laptop works with the peer and starts again, and the owner's computer comes back.
void profileOnTwoComputers(People& people, Store& store, const RoadCase& road) {
    Copy& owner = people.owner;
    Copy& laptop = people.laptop;
    const std::string prefix = road.prefix, first = prefix + "1", second = prefix + "2",
                      existing = "Made before the home was copied", renamed = existing + ", renamed offline",
                      fromPeer = "Made by the peer";
    const fs::path file = owner.work() / "Plans.pelt", laptopFile = laptop.work() / "Plans.pelt";
    people.share(file);
    ASSERT_TRUE(openOn(owner, file));
    ASSERT_TRUE(makeAndSave(owner, existing, file));
    ASSERT_TRUE(spinUntil([&] { return people.storeHolds(existing); }));
    ASSERT_TRUE(quit(owner)) << owner.output();

    // The laptop has the whole home, its settings found at another place, and the file at its own path.
    copyHome(owner.work().parent_path(), laptop.work().parent_path());
    {
        SettingsStore settings(laptop.settingsFile().string());
        ASSERT_TRUE(CloudProjectStore(settings, laptop.dataHome()).move(file, laptopFile));
        settings.sync();
    }

    ASSERT_TRUE(store.stopAnswering());
    ASSERT_TRUE(openOn(owner, file));
    ASSERT_TRUE(owner.answersWith("create_nodes", rectangle(first), "\"isError\":false"));
    const std::string id = idOf(owner, existing);
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(owner.answersWith(
        "update_nodes", {{"updates", Json::array({{{"id", id}, {"name", renamed}}})}}, "\"isError\":false"));
    ASSERT_TRUE(owner.press("ctrl+s"));
    ASSERT_TRUE(spinUntil([&] { return fileHolds(file, first) && fileHolds(file, renamed); }));
    ASSERT_TRUE(quit(owner)) << owner.output();
    ASSERT_TRUE(store.answerAgain());

    ASSERT_TRUE(people.join(people.peer)) << "the peer's copy never opened the shared file";
    ASSERT_TRUE(openOn(laptop, laptopFile));
    ASSERT_TRUE(people.peer.answersWith("create_nodes", rectangle(fromPeer), "\"isError\":false"));
    expectHolds(laptop, "the laptop", {fromPeer});
    ASSERT_TRUE(makeAndSave(laptop, second, laptopFile));
    ASSERT_TRUE(spinUntil([&] { return people.storeHolds(second); }));
    ASSERT_TRUE(quit(laptop)) << laptop.output();
    ASSERT_TRUE(openOn(laptop, laptopFile));

    ASSERT_TRUE(openOn(owner, file));
    people.expectStoreHolds({renamed, first});
    ASSERT_TRUE(people.join(people.newcomer)) << "the newcomer's copy never opened the shared file";
    const std::vector<std::pair<Copy*, std::string>> copies{{&owner, "the owner's computer"},
                                                            {&laptop, "the laptop"},
                                                            {&people.peer, "the peer"},
                                                            {&people.newcomer, "the newcomer"}};
    for (const auto& [copy, who] : copies)
        expectHolds(*copy, who, {renamed, first, second, fromPeer});
    expectOneNamePerId(copies);
    // All reached the store: every copy ends with the same layers under the same ids.
    std::vector<std::pair<std::string, std::string>> mine, theirs;
    for (const auto& [copy, who] : std::vector(copies.begin() + 1, copies.end())) {
        EXPECT_TRUE(spinUntil([&] {
            mine = layersOf(owner);
            theirs = layersOf(*copy);
            std::sort(mine.begin(), mine.end());
            std::sort(theirs.begin(), theirs.end());
            return !mine.empty() && mine == theirs;
        })) << who
            << " parts from the owner's computer";
    }
}

/// The owner's home is copied to a laptop once it was used there. The laptop makes a layer while the
/// store cannot be reached, saves and quits; the owner's computer renames a layer and makes one, which
/// takes the id the laptop's layer has and a later stamp; the laptop starts again. Neither layer is lost
/// and no id names both.
void homeCopiedBothWriting(People& people, Store& store, const RoadCase& road) {
    Copy& owner = people.owner;
    Copy& laptop = people.laptop;
    const std::string prefix = road.prefix, fromLaptop = prefix + "1 on the laptop \U0001F98A e\u0301",
                      fromOwner = prefix + "2 on the owner's computer \U0001F419 a\u0308",
                      existing = "Made before the home was copied", renamed = existing + ", renamed";
    const fs::path file = owner.work() / "Plans.pelt", laptopFile = laptop.work() / "Plans.pelt";
    people.share(file);
    ASSERT_TRUE(openOn(owner, file));
    ASSERT_TRUE(makeAndSave(owner, existing, file));
    ASSERT_TRUE(spinUntil([&] { return people.storeHolds(existing); }));
    ASSERT_TRUE(quit(owner)) << owner.output();
    copyHome(owner.work().parent_path(), laptop.work().parent_path());
    {
        SettingsStore settings(laptop.settingsFile().string());
        ASSERT_TRUE(CloudProjectStore(settings, laptop.dataHome()).move(file, laptopFile));
        // The settings record where they were settled (the computer and their file's path, hashed), so
        // that a copy elsewhere takes a number of its own. A disk cloned with the computer's identity,
        // the home at the same path, records the place it runs at: nothing tells the two apart.
        QByteArray machine = QSysInfo::machineUniqueId();
        if (machine.isEmpty())
            machine = QSysInfo::machineHostName().toUtf8();
        QCryptographicHash place(QCryptographicHash::Sha256);
        place.addData(machine);
        place.addData(QByteArrayView("\n"));
        place.addData(
            QFileInfo(QString::fromStdString(laptop.settingsFile().string())).absoluteFilePath().toUtf8());
        settings.set("PeltoClientIDPlace", SettingValue(place.result().toHex().toStdString()));
        settings.sync();
    }

    ASSERT_TRUE(store.stopAnswering());
    ASSERT_TRUE(openOn(laptop, laptopFile));
    ASSERT_TRUE(makeAndSave(laptop, fromLaptop, laptopFile));
    const std::string laptopsID = idOf(laptop, fromLaptop);
    ASSERT_TRUE(quit(laptop)) << laptop.output();
    ASSERT_TRUE(store.answerAgain());

    ASSERT_TRUE(openOn(owner, file));
    const std::string id = idOf(owner, existing);
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(owner.answersWith(
        "update_nodes", {{"updates", Json::array({{{"id", id}, {"name", renamed}}})}}, "\"isError\":false"));
    ASSERT_TRUE(owner.answersWith("create_nodes", rectangle(fromOwner), "\"isError\":false"));
    ASSERT_EQ(idOf(owner, fromOwner), laptopsID) << "the two computers drew different ids";
    people.expectStoreHolds({renamed, fromOwner});

    ASSERT_TRUE(openOn(laptop, laptopFile));
    ASSERT_TRUE(people.join(people.newcomer)) << "the newcomer's copy never opened the shared file";
    const std::vector<std::pair<Copy*, std::string>> copies{
        {&owner, "the owner's computer"}, {&laptop, "the laptop"}, {&people.newcomer, "the newcomer"}};
    people.expectStoreHolds({fromLaptop});
    for (const auto& [copy, who] : copies)
        expectHolds(*copy, who, {renamed, fromOwner, fromLaptop});
    expectOneNamePerId(copies);
    expectSameLayers(laptop, "the laptop", people.newcomer, "the newcomer");
    expectSameLayers(owner, "the owner's computer", people.newcomer, "the newcomer");
}

/// The owner's copy makes <prefix>1 and <prefix>2 with the peer running, and quits; its settings lose
/// the project (reset). A file crafted from the peer's copy to name the owner's project, carrying two
/// batches that rename the owner's layers, is opened: the owner is asked (and told what it would
/// change), while an agent tries to edit. Used as the shared file, its renames reach every copy, and
/// the next layer goes under a fresh number, not the one the installation wrote the layers under.
void craftedFile(People& people, const RoadCase& road, const namespacedcopiestest::Network& network) {
    Copy& owner = people.owner;
    Copy& peer = people.peer;
    const std::string prefix = road.prefix, first = prefix + "1", second = prefix + "2", next = prefix + "3";
    const fs::path file = owner.work() / "Plans.pelt", crafted = owner.work() / "Sent to me" / "Plans.pelt";
    people.share(file);
    ASSERT_TRUE(openOn(owner, file));
    ASSERT_TRUE(people.join(peer)) << "the peer's copy never opened the shared file";
    ASSERT_TRUE(People::linked(network, {"alice", "bob"})) << "the copies' live links never spoke";
    ASSERT_TRUE(makeAndSave(owner, first, file));
    ASSERT_TRUE(makeAndSave(owner, second, file));
    people.expectStoreHolds({first, second});
    expectHolds(peer, "the peer", {first, second});
    const std::string firstID = idOf(owner, first), secondID = idOf(owner, second);
    ASSERT_TRUE(quit(owner)) << owner.output();
    {
        SettingsStore settings(owner.settingsFile().string());
        settings.remove("PeltoCloudProjects");
        settings.sync();
    }

    // Renames stamped past every counter the project holds, so that they win in every copy.
    std::vector<SyncBatch> renames;
    std::vector<std::string> renamed;
    for (const auto& [id, name] : {std::pair{firstID, first}, std::pair{secondID, second}}) {
        renamed.push_back(name + ", renamed by the file \U0001F98A e\u0301");
        const std::string values = Json{{"name", renamed.back()}}.dump();
        SyncBatch batch;
        batch.stamp = {100000 + renames.size(), 4242};
        batch.changes.push_back(SyncChange::node(
            NodeChange(NodeChange::Kind::update, NodeRef{NodeID(std::stoull(id)), {}}, {"name"},
                       Bytes{std::vector<std::uint8_t>(values.begin(), values.end())})));
        renames.push_back(std::move(batch));
    }
    const fs::path peersFile = documentFile(peer);
    ASSERT_TRUE(peer.press("ctrl+s") && spinUntil([&] { return fileHolds(peersFile, second); }));
    std::vector<std::uint8_t> bytes = CloudProjectFile::setting(people.project(), bytesOf(peersFile));
    bytes = DocumentFile::settingEntry(UnsentBatches::entryName,
                                       UnsentBatches::entry(people.project(), renames), bytes);
    write(crafted, bytes);

    ASSERT_TRUE(openOn(owner, crafted));
    std::int64_t installation = 0;
    {
        SettingsStore settings(owner.settingsFile().string());
        const std::optional<SettingValue> number = settings.value("PeltoClientID");
        ASSERT_TRUE(number && number->as<std::int64_t>()) << "the installation has no client number";
        installation = *number->as<std::int64_t>();
    }
    agentUnderTheQuestion(owner, first);
    ASSERT_TRUE(answerDialog(owner, "Return")) << "the crafted file took the project over without a question";
    ASSERT_TRUE(owner.answersWith("create_nodes", rectangle(next), "\"isError\":false"));
    const std::string nextID = idOf(owner, next);
    ASSERT_FALSE(nextID.empty());
    EXPECT_NE(std::stoull(nextID) >> 32, static_cast<std::uint64_t>(installation))
        << "the file used as the shared file went on under the number its installation wrote before";

    expectEveryoneHolds(people, {renamed[0], renamed[1], next});
}

/// The owner copies the shared file aside after <prefix>1 and makes <prefix>2 in the shared file, which
/// the store and the peer get, and quits. The copy, opened while the shared file is there, is told it
/// opens unconnected; the owner makes <prefix>3 in it, renames <prefix>1 and quits. The shared file is
/// deleted; the copy, opened again, is asked about (an agent trying to edit meanwhile) and used as the
/// shared file; then the next layer.
void copyOfTheSharedFile(People& people, const RoadCase& road, const namespacedcopiestest::Network& network) {
    Copy& owner = people.owner;
    Copy& peer = people.peer;
    const std::string prefix = road.prefix, first = prefix + "1", second = prefix + "2", third = prefix + "3",
                      next = prefix + "4", renamed = first + ", renamed in the copy \U0001F98A e\u0301";
    const fs::path file = owner.work() / "Plans.pelt", copy = owner.work() / "Copies" / "Plans.pelt";
    people.share(file);
    ASSERT_TRUE(openOn(owner, file));
    ASSERT_TRUE(people.join(peer)) << "the peer's copy never opened the shared file";
    ASSERT_TRUE(People::linked(network, {"alice", "bob"})) << "the copies' live links never spoke";
    ASSERT_TRUE(makeAndSave(owner, first, file));
    fs::create_directories(copy.parent_path());
    fs::copy_file(file, copy);
    ASSERT_TRUE(makeAndSave(owner, second, file));
    people.expectStoreHolds({first, second});
    expectHolds(peer, "the peer", {first, second});
    ASSERT_TRUE(quit(owner)) << owner.output();

    ASSERT_TRUE(openOn(owner, copy));
    ASSERT_TRUE(answerDialog(owner, "Return")) << "the copy was not told that it opens unconnected";
    ASSERT_TRUE(makeAndSave(owner, third, copy));
    ASSERT_TRUE(renameAndSave(owner, first, renamed, copy));
    ASSERT_TRUE(quit(owner)) << owner.output();
    EXPECT_FALSE(people.storeHolds(third)) << "the copy sent what it made while the shared file was there";

    fs::remove(file);
    ASSERT_TRUE(openOn(owner, copy));
    agentUnderTheQuestion(owner, renamed);
    ASSERT_TRUE(answerDialog(owner, "Return")) << "the copy took the project over without a question";
    ASSERT_TRUE(owner.answersWith("create_nodes", rectangle(next), "\"isError\":false"));
    expectEveryoneHolds(people, {renamed, second, third, next});
}

/// The peer makes <prefix>1 and the store gets it; the store stops answering, and the owner deletes it,
/// which only the live link brings the peer. The peer makes <prefix>2 and saves (its file keeps the
/// owner's deletion for the store), loses its network, makes <prefix>3 and is killed before that is
/// saved: its next start goes on under a fresh number, and the zone's batches come again, those of its
/// old number among them. (Or the live link brings <prefix>3 to the owner before the kill, and the owner
/// sends it once the peer's next start gave the old number up.) Once the store answers, the peer starts
/// again on its file: <prefix>1 stays deleted there as everywhere else.
void deletedOverTheLink(People& people, Store& store, const RoadCase& road,
                        namespacedcopiestest::Network& network) {
    Copy& owner = people.owner;
    Copy& peer = people.peer;
    const std::string prefix = road.prefix, kept = prefix + "0", doomed = prefix + "1 \U0001F98A e\u0301",
                      made = prefix + "2", lost = prefix + "3";
    const fs::path file = owner.work() / "Plans.pelt";
    people.share(file);
    ASSERT_TRUE(openOn(owner, file));
    ASSERT_TRUE(people.join(peer)) << "the peer's copy never opened the shared file";
    ASSERT_TRUE(People::linked(network, {"alice", "bob"})) << "the copies' live links never spoke";
    ASSERT_TRUE(owner.answersWith("create_nodes", rectangle(kept), "\"isError\":false"));
    ASSERT_TRUE(peer.answersWith("create_nodes", rectangle(doomed), "\"isError\":false"));
    people.expectStoreHolds({kept, doomed});
    expectHolds(owner, "the owner", {kept, doomed});
    const fs::path peersFile = documentFile(peer);

    ASSERT_TRUE(store.stopAnswering());
    ASSERT_TRUE(owner.answersWith("delete_nodes", {{"ids", Json::array({idOf(owner, doomed)})}},
                                  "\"isError\":false"));
    // With the store away, only the live link brings the deletion to the peer.
    ASSERT_TRUE(spinUntil([&] { return idOf(peer, doomed).empty(); })) << "the peer never lost " << doomed;
    ASSERT_TRUE(peer.answersWith("create_nodes", rectangle(made), "\"isError\":false"));
    ASSERT_TRUE(peer.press("ctrl+s") &&
                spinUntil([&] { return fileHolds(peersFile, made) && !fileHolds(peersFile, doomed); }));
    // Else the peer's computer loses its network too, so that nobody gets <prefix>3 before the kill.
    if (!road.linkedToTheKill)
        network.in("bob", "ip link set eth0 down");
    ASSERT_TRUE(peer.answersWith("create_nodes", rectangle(lost), "\"isError\":false"));
    if (road.linkedToTheKill)
        expectHolds(owner, "the owner", {lost});
    peer.kill();
    if (!road.linkedToTheKill)
        network.in("bob", "ip link set eth0 up");
    ASSERT_TRUE(store.answerAgain());

    ASSERT_TRUE(openOn(peer, peersFile));
    // What only the owner holds of the killed program's writing, the owner sends.
    if (road.linkedToTheKill)
        expectEveryoneHolds(people, {kept, made, lost});
    else
        expectEveryoneHolds(people, {kept, made});
    for (const auto& [copy, who] : {std::pair{&peer, "the peer"}, {&owner, "the owner"}})
        EXPECT_FALSE(named(layersOf(*copy), doomed)) << who << " holds the deleted " << doomed << " again";
}

class ForkedWriterCopies : public ::testing::TestWithParam<std::tuple<StoreKind, int>> {};

TEST_P(ForkedWriterCopies, AForkGoesOnUnderStampsAndIdsOfItsOwnAndEveryCopyKeepsEveryLayer) {
    for (const char* tool : {"Xvfb", "xdotool", "xprop"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
    if (const std::string why = namespacedcopiestest::whyUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    const RoadCase& road = roads[std::get<1>(GetParam())];
    SCOPED_TRACE(road.name);
    QTemporaryDir folder;
    const fs::path root = folder.path().toStdString();
    std::unique_ptr<Store> store = storeOf(std::get<0>(GetParam()), root);
    if (!store)
        GTEST_SKIP() << "no PostgreSQL server could be started";
    VirtualDisplay display;
    ASSERT_TRUE(display.start());
    namespacedcopiestest::Network network({"alice", "bob", "carol", "laptop"});
    ASSERT_TRUE(network.ok);
    People people(*store, root, network, display.name);
    if (road.road == Road::profileOnTwoComputers)
        profileOnTwoComputers(people, *store, road);
    else if (road.road == Road::homeCopiedBothWriting)
        homeCopiedBothWriting(people, *store, road);
    else if (road.road == Road::craftedFile)
        craftedFile(people, road, network);
    else if (road.road == Road::copyOfTheSharedFile)
        copyOfTheSharedFile(people, road, network);
    else if (road.road == Road::deletedOverTheLink)
        deletedOverTheLink(people, *store, road, network);
    else
        forkFromBackup(people, *store, road, network);
    people.stop();
}

INSTANTIATE_TEST_SUITE_P(StoresAndRoads, ForkedWriterCopies,
                         ::testing::Combine(::testing::Values(StoreKind::embedded, StoreKind::postgres),
                                            ::testing::Range(0, static_cast<int>(std::size(roads)))),
                         [](const ::testing::TestParamInfo<std::tuple<StoreKind, int>>& info) {
                             return std::string(std::get<0>(info.param) == StoreKind::embedded ? "Embedded"
                                                                                               : "Postgres") +
                                    roads[std::get<1>(info.param)].testName;
                         });

} // namespace pelto::forkedwritercopiestest
