// The transport's presence: each client's one "Presence" record, overwritten at most once a second,
// and deleted when the client leaves.

#include "cloud/CloudTransport.h"
#include "cloud/CloudTransport_p.h"

#include "cloud/Background.h"

#include <QPointer>

#include <algorithm>

namespace pelto {

void CloudTransport::sendPresence(const PresenceState& state, std::uint32_t client) {
    pendingPresence_ = std::pair{client, state};
    flushPresence();
}

void CloudTransport::flushPresence() {
    if (!running_ || waitsForZone_ || sendingPresence_ || !pendingPresence_)
        return;
    const double wait = presenceInterval - (clock_() - lastPresenceSave_);
    if (wait > 0) {
        if (!presenceRetryScheduled_) {
            presenceRetryScheduled_ = true;
            QPointer<CloudTransport> self(this);
            later_(wait, [self] {
                if (!self)
                    return;
                self->presenceRetryScheduled_ = false;
                self->flushPresence();
            });
        }
        return;
    }
    auto pair = std::move(*pendingPresence_);
    pendingPresence_.reset();
    sendingPresence_ = true;
    lastPresenceSave_ = clock_();
    presenceCall([this, store = store_, scope = scope_, zone = zone_, pair]() -> std::function<void()> {
        cloud::Record r;
        r.recordType = cloud::kPresenceRecordType;
        r.id = {"presence-" + std::to_string(pair.first), zone};
        try {
            r.fields["data"] = cloud::Bytes{encodePresence(pair.second)};
        } catch (const std::exception&) {
        }
        r.fields["client"] = static_cast<std::int64_t>(pair.first);
        bool ok = false, retry = false;
        try {
            auto result = store->modifyRecords(scope, {r}, {}, cloud::SavePolicy::allKeys, false);
            ok = std::all_of(result.saved.begin(), result.saved.end(), [](const auto& s) { return s.ok(); });
            // The record answered alone as the whole call may be: a moment's trouble is tried again.
            retry = std::any_of(result.saved.begin(), result.saved.end(), [](const auto& s) {
                return !s.ok() && transport::worthTryingAgain(*s.error);
            });
        } catch (const cloud::CloudError& e) {
            retry = transport::worthTryingAgain(e.code());
        } catch (...) {
        }
        return [this, pair, ok, retry] {
            sendingPresence_ = false;
            if (ok) {
                presenceRetries_ = 0;
            } else if (retry && running_ && !pendingPresence_ && presenceRetries_ <= 4) {
                ++presenceRetries_;
                pendingPresence_ = pair;
            }
            flushPresence();
        };
    });
}

void CloudTransport::presenceCall(std::function<std::function<void()>()> work) {
    // A save still under way when its record is deleted must not land after the delete and bring the
    // record back: the pool runs calls in any order, the lane in the order they were made.
    runInBackground(
        this, [this](std::function<void()> job) { presenceLane_->post(executor_, std::move(job)); },
        std::move(work));
}

void CloudTransport::removePresence(std::uint32_t client) {
    pendingPresence_.reset();
    if (!store_ || waitsForZone_)
        return;
    presenceCall([store = store_, scope = scope_, zone = zone_, client]() -> std::function<void()> {
        try {
            store->modifyRecords(scope, {}, {{"presence-" + std::to_string(client), zone}},
                                 cloud::SavePolicy::ifServerRecordUnchanged, true);
        } catch (...) {
        }
        return [] {};
    });
}

void CloudTransport::removePresenceBeforeQuit(std::uint32_t client, double timeout) {
    QuitWork quit;
    removePresenceAtQuit(client, quit);
    quit.waitAtMost(timeout);
}

void CloudTransport::removePresenceAtQuit(std::uint32_t client, QuitWork& quit) {
    pendingPresence_.reset();
    if (!store_ || waitsForZone_)
        return;
    // After a save still under way, on the quit's own thread: the quit waits for both together.
    quit.start([lane = presenceLane_, store = store_, scope = scope_, zone = zone_, client] {
        lane->runInTurn([&] {
            store->modifyRecords(scope, {}, {{"presence-" + std::to_string(client), zone}},
                                 cloud::SavePolicy::ifServerRecordUnchanged, true);
        });
    });
}

std::optional<CloudPresenceEntry> CloudTransport::decodePresence(const cloud::Record& record) {
    const auto* data = record.get<cloud::Bytes>("data");
    // Another member wrote it: one larger than any presence is passed over unread.
    if (!data || data->data.size() > cloud::kMaxPresenceBytes)
        return std::nullopt;
    CloudPresenceEntry entry;
    try {
        entry.state = ::pelto::decodePresence(data->data);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The client is the number the store bound to the record's author; a name alone proves nothing.
    // Numbers past 32 bits are refused, not cut: cut, two bound numbers would name one client.
    const auto* client = record.get<std::int64_t>("client");
    if (!client || *client < 0 || *client > 0xffffffffLL)
        return std::nullopt;
    entry.client = static_cast<std::uint32_t>(*client);
    entry.written = record.modificationDate ? record.modificationDate->seconds : transport::wallClock();
    entry.author =
        record.lastModifiedUserRecordName ? record.lastModifiedUserRecordName : record.creatorUserRecordName;
    return entry;
}

} // namespace pelto
