#pragma once

// Accounts on one SQLite sharing store in a temporary folder (from the cloud tests), each with a share
// controller of its own whose alerts, toasts, clipboard and stop dialog the test reads and answers.
// Sharing work runs at once on the test's thread; its answers arrive when the test settles.

#include "cloud/sharing/SharingFixture.h"

#include "app/sharing/CloudShareController.h"
#include "cloud/InviteService.h"
#include "cloud/livelink/LiveLink.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "services/SettingsStore.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace pelto::sharetesting {

using cloudtesting::settle;

/// The store, whose batches cannot be written while `blocked` is set (the network went away).
class BlockableStore final : public cloudtesting::ForwardingStore {
public:
    using ForwardingStore::ForwardingStore;
    cloud::ModifyResult modifyRecords(cloud::Scope s, const std::vector<cloud::Record>& saves,
                                      const std::vector<cloud::RecordID>& deletes, cloud::SavePolicy p,
                                      bool atomic) override {
        for (const cloud::Record& r : saves)
            if (blocked && r.recordType == "Batch")
                throw cloud::CloudError(cloud::CloudErrorCode::networkUnavailable, "The network went away.");
        return ForwardingStore::modifyRecords(s, saves, deletes, p, atomic);
    }
    bool blocked = false;
};

/// A real live link that may reach the other links of this process on 127.0.0.1.
inline std::unique_ptr<LiveLink> loopbackLink(std::uint32_t client) {
    LiveLink::TestSeams seams;
    seams.loopbackPeers = true;
    auto link = std::make_unique<LiveLink>(client, LiveLink::currentVersion, seams);
    link->mapPorts = false;
    return link;
}

/// One person's program: settings, sharing, project bookkeeping and the controller.
struct Side {
    std::string name;
    std::shared_ptr<cloud::Backend> store;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<CloudSharing> sharing;
    std::unique_ptr<CloudProjectStore> projects;
    std::unique_ptr<CloudShareController> controller;
    std::vector<std::pair<std::string, std::string>> alerts;
    std::vector<std::string> toasts;
    std::vector<std::string> copied;
    std::vector<std::pair<std::optional<CloudProjectRef>, std::filesystem::path>> marks;
    std::vector<std::shared_ptr<CloudTransport>> transports;
    InviteService* invites = nullptr;
    std::vector<std::filesystem::path> opened;
    std::optional<std::string> typedLink; ///< the answer to "Open Shared Link…"; none: cancelled
    bool confirmStop = true;
    int stopQuestions = 0;
    std::optional<std::string> saveAs; ///< where an untitled document is saved; none: cancelled
    /// Whether the presence syncs' delayed calls (a silent peer's expiry) run on the test's clock;
    /// otherwise only the heartbeats a test plays expire peers.
    bool presenceTimers = false;
    /// How long this person's quit waits for the store, as the program's quit hands it on.
    double quitTimeout = PresenceSync::quitTimeout;
    /// The deadline the program's quit would set now: `quitTimeout` from now.
    [[nodiscard]] std::chrono::steady_clock::time_point quitBy() const {
        return std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(quitTimeout));
    }
    /// This person's profile version, as the presence sends it.
    std::int64_t profileVersion = 1;
    /// Profile versions of this person's own records seen from another computer, and the people the
    /// presence asked the directory for.
    std::vector<std::optional<std::int64_t>> noticed;
    std::vector<std::pair<std::optional<std::string>, std::optional<std::int64_t>>> wanted;
    /// Whether the system saves power.
    bool lowPower = false;
    /// The live link of each connected document; none: records only.
    std::function<std::unique_ptr<LiveLink>(std::uint32_t client)> makeLink;
};

class ShareFixture : public cloudtesting::SharingFixture {
protected:
    std::unique_ptr<Side> side(std::shared_ptr<cloud::Backend> store, const std::string& name) {
        auto s = std::make_unique<Side>();
        s->name = name;
        s->settings = std::make_unique<SettingsStore>((folder.path() / (name + ".ini")).string());
        s->sharing = std::make_unique<CloudSharing>(store);
        s->sharing->setExecutor([](std::function<void()> job) { job(); });
        s->projects = std::make_unique<CloudProjectStore>(*s->settings, folder.path() / (name + "-data"));
        s->store = std::move(store);
        s->controller = makeController(*s);
        return s;
    }

    /// A controller for `s` whose effects land in `s`'s lists (made again after changing `s->invites`).
    std::unique_ptr<CloudShareController> makeController(Side& s) {
        Side* raw = &s;
        std::shared_ptr<cloud::Backend> store = s.store;
        CloudShareController::Environment env{*s.sharing, *s.projects, *s.settings};
        env.now = [this] { return now; };
        env.profileName = [raw] { return raw->name; };
        env.identity.ownUser = [store]() -> std::optional<std::string> {
            return store->currentUserRecordName();
        };
        env.identity.profileVersion = [raw]() -> std::optional<std::int64_t> { return raw->profileVersion; };
        env.identity.noticed = [raw](std::optional<std::int64_t> version) {
            raw->noticed.push_back(version);
        };
        env.lowPower = [raw] { return raw->lowPower; };
        env.identity.want = [raw](const std::optional<std::string>& user,
                                  std::optional<std::int64_t> version) {
            raw->wanted.emplace_back(user, version);
        };
        env.alert = [raw](const std::string& title, const std::string& text) {
            raw->alerts.emplace_back(title, text);
        };
        env.toast = [raw](Editor&, const std::string& text) { raw->toasts.push_back(text); };
        env.copyText = [raw](const std::string& text) { raw->copied.push_back(text); };
        env.confirmStop = [raw] {
            ++raw->stopQuestions;
            return raw->confirmStop;
        };
        env.hasWindow = [](Editor&) { return true; };
        env.saveUntitled = [raw](Editor& e) {
            if (!raw->saveAs)
                return false;
            e.setFilePath(*raw->saveAs);
            return true;
        };
        env.markProject = [raw](const std::optional<CloudProjectRef>& ref, const std::filesystem::path& file) {
            raw->marks.emplace_back(ref, file);
        };
        env.makeTransport = [this, raw, store](const CloudProjectRef& ref) {
            std::shared_ptr<CloudTransport> t = transport(store, ref);
            raw->transports.push_back(t);
            return t;
        };
        env.makeLink = s.makeLink;
        env.timers = false;
        if (s.presenceTimers)
            env.later = [this](double seconds, std::function<void()> fn) {
                timers.push_back({now + seconds, fn});
            };
        env.invites = s.invites;
        env.openFile = [raw](const std::filesystem::path& file) { raw->opened.push_back(file); };
        env.askForLink = [raw] { return raw->typedLink; };
        return std::make_unique<CloudShareController>(std::move(env));
    }

    /// An editor of client `client` whose file is `file` (none: untitled).
    std::unique_ptr<Editor> editor(std::uint32_t client, std::optional<std::string> file) {
        Document doc;
        doc.setClientID(client);
        auto e = std::make_unique<Editor>(std::move(doc), clock);
        if (file)
            e->setFilePath((folder.path() / *file).string());
        return e;
    }

    std::filesystem::path file(const std::string& name) const { return folder.path() / name; }

    /// Serves events (the live links' callbacks) until `done` holds or 20 s pass.
    template <class F> bool waitUntil(F done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            settle();
        }
        return true;
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
};

} // namespace pelto::sharetesting
