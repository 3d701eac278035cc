#include "cloud/CloudTransport.h"
#include "cloud/CloudTransport_p.h"

#include "cloud/Background.h"
#include "cloud/CloudSharing.h"
#include "cloud/store/SqlBackend.h"
#include "core/coding/Coder.h"
#include "core/coding/Json.h"
#include "core/coding/Record.h"
#include "core/model/NodeID.h"

#include <QPointer>
#include <QTimer>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace pelto {

namespace {

std::optional<std::uint32_t> clientFromName(const std::string& name, std::string_view prefix) {
    if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size())
        return std::nullopt;
    std::uint32_t value = 0;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last)
        return std::nullopt;
    for (const char* c = first; c != last; ++c)
        if (*c < '0' || *c > '9')
            return std::nullopt;
    return value;
}

/// Whether the store answered that it is busy: another session holds what the call needs.
bool isBusy(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const cloud::CloudError& e) {
        return e.code() == cloud::CloudErrorCode::zoneBusy;
    } catch (...) {
        return false;
    }
}

/// A temporary file removed however the flush ends.
struct TempFile {
    std::filesystem::path path;
    TempFile() = default;
    explicit TempFile(std::filesystem::path p) : path(std::move(p)) {}
    TempFile(TempFile&& other) noexcept : path(std::exchange(other.path, {})) {}
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile() {
        if (path.empty())
            return;
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

std::string batchName(const SyncStamp& stamp) {
    return "batch-" + std::to_string(stamp.counter) + "-" + std::to_string(stamp.client);
}

/// The JSON a "Batch" record carries, inline or in its file.
std::optional<std::string> batchJson(const cloud::Record& record) {
    if (const auto* data = record.get<cloud::Bytes>("data"))
        return data->data;
    if (const auto* file = record.get<cloud::Asset>("file")) {
        std::ifstream in(file->file, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::ostringstream s;
        s << in.rdbuf();
        return std::move(s).str();
    }
    return std::nullopt;
}

/// The batch a JSON text holds as this program reads it, or none. Two texts of one batch (written by
/// different versions of the program, with other spacing, key order or fields this one does not know)
/// read as equal batches; the identity of a batch is what it says, not how it was written.
std::optional<SyncBatch> canonicalBatch(const std::string& json) {
    try {
        return decodeJson<SyncBatch>(parseJson(json));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<ReceivedBatch> decodeBatch(const cloud::Record& record) {
    // Only the store-bound client number names the sender; a record without one is not vouched for.
    const auto* client = record.get<std::int64_t>("client");
    if (!client || *client < 0 || *client > 0xffffffffLL)
        return std::nullopt;
    const std::optional<std::string> json = batchJson(record);
    if (!json)
        return std::nullopt;
    try {
        return ReceivedBatch{static_cast<std::uint32_t>(*client), decodeJson<SyncBatch>(parseJson(*json))};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

/// A client number given up for good: its writer's copy holds what it wrote under it through
/// `through`. Named after the number, and written with it, so that the store binds it as it binds the
/// number's batches: only the number's own writer can say it.
constexpr const char* retiredType = "Retired";

std::optional<std::pair<std::uint32_t, std::uint64_t>> decodeRetired(const cloud::Record& record) {
    const auto* client = record.get<std::int64_t>("client");
    const auto* through = record.get<std::int64_t>("through");
    if (!client || *client <= 0 || *client > 0xffffffffLL || !through || *through < 0)
        return std::nullopt;
    return std::pair{static_cast<std::uint32_t>(*client), static_cast<std::uint64_t>(*through)};
}

/// The record types the transport reads from the zone's feed. Another program (or another account)
/// may keep records of any type there; this one never fetches them.
const cloud::RecordTypes& readTypes() {
    static const cloud::RecordTypes types =
        std::vector<std::string>{"Batch", cloud::kPresenceRecordType, cloud::kShareRecordType, retiredType};
    return types;
}

} // namespace

CloudTransport::CloudTransport(std::shared_ptr<cloud::Backend> store, CloudProjectRef ref, QObject* parent)
    : QObject(parent), store_(std::move(store)), ref_(std::move(ref)), scope_(CloudSharing::database(ref_)),
      zone_(CloudSharing::zoneID(ref_)), clock_(transport::wallClock) {
    later_ = [this](double seconds, std::function<void()> fn) {
        QTimer::singleShot(static_cast<int>(seconds * 1000), this, std::move(fn));
    };
}

CloudTransport::~CloudTransport() {
    *alive_ = false;
}

void CloudTransport::background(std::function<std::function<void()>()> work) {
    runInBackground(this, executor_, std::move(work));
}

void CloudTransport::start() {
    if (!store_ || running_)
        return;
    running_ = true;
    poll();
    // Batches queued before the start (those a file kept unsent) go at once, not a tick later.
    flush();
    schedule();
}

void CloudTransport::stop() {
    running_ = false;
    if (timer_)
        timer_->stop();
}

void CloudTransport::schedule() {
    if (!timer_) {
        timer_ = new QTimer(this);
        connect(timer_, &QTimer::timeout, this, [this] {
            poll();
            flush();
            flushPresence();
        });
    }
    timer_->start(static_cast<int>(interval() * 1000));
}

void CloudTransport::setOthersPresent(bool present) {
    if (present == othersPresent_)
        return;
    othersPresent_ = present;
    if (running_)
        schedule();
}

void CloudTransport::setWritable(bool writable) {
    writable_ = writable;
    if (!writable) {
        pending_.clear();
        keptAside_.clear();
        setWaitsForStore(false);
    }
}

void CloudTransport::refresh() {
    poll();
}

void CloudTransport::wake() {
    wakePending_ = true;
    if (!wakeScheduled_)
        serveWake();
}

void CloudTransport::serveWake() {
    if (!wakePending_ || !running_ || waitsForZone_)
        return;
    // The announcement names nobody's zone and costs nothing to send: at most one poll an interval
    // answers them, and a wake-up during a poll waits an interval from that poll's start.
    const double at = clock_();
    double due = lastWakePoll_ + interval();
    if (polling_)
        due = std::max(due, lastPollStart_ + interval());
    if (at >= due) {
        if (polling_)
            return; // the poll's answer serves it
        lastWakePoll_ = at;
        poll();
        return;
    }
    wakeScheduled_ = true;
    QPointer<CloudTransport> self(this);
    later_(due - at, [self] {
        if (!self)
            return;
        self->wakeScheduled_ = false;
        self->serveWake();
    });
}

void CloudTransport::zoneIsReady() {
    waitsForZone_ = false;
    if (running_ && !polling_)
        poll();
    flush();
}

void CloudTransport::send(const SyncBatch& batch) {
    if (!writable_)
        return;
    pending_.push_back(batch);
    flush();
}

void CloudTransport::announceRetired(std::uint32_t client, std::uint64_t through) {
    retiring_[client] = through;
    flushRetired();
}

void CloudTransport::flushRetired() {
    if (!running_ || !writable_ || waitsForZone_ || announcing_ || retiring_.empty())
        return;
    announcing_ = true;
    background([store = store_, scope = scope_, zone = zone_, retiring = retiring_,
                installation = installation_, this]() -> std::function<void()> {
        std::set<std::uint32_t> done;
        try {
            std::vector<cloud::Record> records;
            for (const auto& [client, through] : retiring) {
                cloud::Record r;
                r.recordType = retiredType;
                r.id = {"retired-" + std::to_string(client), zone};
                r.fields["client"] = static_cast<std::int64_t>(client);
                r.fields["through"] = static_cast<std::int64_t>(through);
                if (!installation.empty())
                    r.fields["installation"] = installation;
                records.push_back(std::move(r));
            }
            const auto result = store->modifyRecords(scope, records, {}, cloud::SavePolicy::allKeys, false);
            for (const auto& r : result.saved) {
                const auto client = clientFromName(r.id.recordName, "retired-");
                if (!client)
                    continue;
                // A refusal (the number is another's, a limit) is answered the same way again: said once.
                // A moment's trouble is not: the record waits for the next poll, as when the whole call
                // failed, or the peers would never send what they alone hold of the number's writing.
                const bool again = !r.ok() && transport::worthTryingAgain(*r.error);
                if (!r.ok() && !again)
                    std::fprintf(stderr,
                                 "Pelto sync: the store refused to record client %u as given up: %s\n",
                                 *client, r.errorMessage.c_str());
                if (!again)
                    done.insert(*client);
            }
        } catch (const std::exception& e) {
            // Unreachable: the next poll tries again.
            std::fprintf(stderr, "Pelto sync: given-up client numbers wait to be recorded: %s\n", e.what());
        }
        return [this, done = std::move(done), retiring] {
            announcing_ = false;
            for (const std::uint32_t client : done)
                if (const auto at = retiring_.find(client);
                    at != retiring_.end() && at->second == retiring.at(client))
                    retiring_.erase(at);
        };
    });
}

// ---- polling

void CloudTransport::poll() {
    if (!running_ || waitsForZone_ || polling_)
        return;
    // A token that expired at once after the last full read comes from a zone whose counters keep
    // changing: reading it from its start at every poll would cost every member's program, and the
    // server, the whole zone each time. Such reads back off.
    if (!token_ && clock_() < fullReadAfter_)
        return;
    polling_ = true;
    // This poll reads every change announced so far.
    wakePending_ = false;
    lastPollStart_ = clock_();
    pollReadsFromStart_ = !token_;
    background(
        [this, store = store_, scope = scope_, zone = zone_, token = token_]() -> std::function<void()> {
            std::vector<ReceivedBatch> batches;
            std::vector<CloudPresenceEntry> presence;
            std::vector<std::uint32_t> removed;
            std::vector<std::pair<std::uint32_t, std::uint64_t>> retired;
            std::optional<cloud::ChangeToken> next = token;
            std::exception_ptr error;
            bool expired = false;
            bool shareChanged = false;
            try {
                for (;;) {
                    auto page = store->fetchZoneChanges(scope, zone, next, 400, readTypes());
                    for (const auto& record : page.changed) {
                        if (record.recordType == "Batch") {
                            if (auto batch = decodeBatch(record))
                                batches.push_back(std::move(*batch));
                        } else if (record.recordType == cloud::kPresenceRecordType) {
                            if (auto entry = decodePresence(record))
                                presence.push_back(std::move(*entry));
                        } else if (record.recordType == cloud::kShareRecordType) {
                            shareChanged = true;
                        } else if (record.recordType == retiredType) {
                            if (auto given = decodeRetired(record))
                                retired.push_back(*given);
                        }
                    }
                    for (const auto& gone : page.deleted)
                        if (gone.recordType == "Presence")
                            if (auto client = clientFromName(gone.id.recordName, "presence-"))
                                removed.push_back(*client);
                    next = page.token;
                    if (!page.moreComing)
                        break;
                }
            } catch (const cloud::CloudError& e) {
                if (e.code() == cloud::CloudErrorCode::changeTokenExpired)
                    expired = true;
                else
                    error = std::current_exception();
            } catch (...) {
                error = std::current_exception();
            }
            return [this, batches = std::move(batches), presence = std::move(presence),
                    removed = std::move(removed), retired = std::move(retired), next, error, expired,
                    shareChanged]() mutable {
                polling_ = false;
                // A change announced during this poll may have missed it: look once more, when the
                // interval allows.
                if (wakePending_ && !wakeScheduled_)
                    serveWake();
                if (expired) {
                    token_.reset();
                    // Once is a zone made again; again and again, with or without a few answered polls
                    // between, is a zone whose counters another account keeps changing: the full reads
                    // wait twice as long each time, at most 32 intervals, until the zone has answered
                    // `quietPolls` polls in a row with its token.
                    recentExpiries_ = std::min(recentExpiries_ + 1, 6);
                    pollsSinceExpiry_ = 0;
                    if (recentExpiries_ > 1)
                        fullReadAfter_ = clock_() + interval() * double(1 << (recentExpiries_ - 1));
                    return;
                }
                if (error) {
                    if (onError && tellsOf(error, busyPollTold_))
                        onError(error);
                    return;
                }
                busyPollTold_ = false;
                if (!pollReadsFromStart_ && ++pollsSinceExpiry_ >= quietPolls)
                    recentExpiries_ = 0;
                if (!std::exchange(tokenDropped_, false))
                    token_ = next;
                if (shareChanged && onShareChanged)
                    onShareChanged();
                if (!batches.empty() && onReceive)
                    onReceive(std::move(batches));
                // After the batches of the same read: a number's batches the store holds are not
                // taken for its abandoned writing.
                for (const auto& [client, through] : retired)
                    if (onRetired)
                        onRetired(client, through);
                flushRetired();
                if ((!presence.empty() || !removed.empty()) && onPresence)
                    onPresence(std::move(presence), std::move(removed));
            };
        });
}

// ---- batches

/// What the store made of a flush's batches, read on the worker and settled on the main thread.
struct CloudTransport::FlushOutcome {
    /// Stored now, or found stored as they are (an answer lost before).
    std::set<SyncStamp> done;
    /// Their names hold other batches, or their number another installation's.
    std::set<SyncStamp> taken;
    /// Past one of the store's limits: sent again, refused again.
    std::map<SyncStamp, std::exception_ptr> refusedForGood;
    /// The client numbers the account may bind no more of, with the refusal.
    std::map<std::uint32_t, std::exception_ptr> unbound;
    std::exception_ptr error;
};

namespace {

/// `batch` as the record it is stored as; its JSON goes in a file of `temps` when it is long.
cloud::Record batchRecord(const SyncBatch& batch, const cloud::ZoneID& zone, const std::string& installation,
                          std::vector<TempFile>& temps) {
    const std::string json = writeJson(encodeJson(batch));
    cloud::Record r;
    r.recordType = "Batch";
    r.id = {batchName(batch.stamp), zone};
    if (json.size() <= CloudTransport::inlineLimit) {
        r.fields["data"] = cloud::Bytes{json};
    } else {
        temps.emplace_back(std::filesystem::temp_directory_path() / (cloud::randomHex(16) + ".json"));
        std::ofstream out(temps.back().path, std::ios::binary);
        out.write(json.data(), static_cast<std::streamsize>(json.size()));
        out.close();
        if (!out)
            throw Error("A change could not be written for sending.");
        r.fields["file"] = cloud::Asset{temps.back().path};
    }
    r.fields["counter"] = static_cast<std::int64_t>(batch.stamp.counter);
    r.fields["client"] = static_cast<std::int64_t>(batch.stamp.client);
    if (!installation.empty())
        r.fields["installation"] = installation;
    return r;
}

std::exception_ptr refusal(cloud::CloudErrorCode code, const std::string& message) {
    return std::make_exception_ptr(cloud::CloudError(code, message));
}

} // namespace

void CloudTransport::flush() {
    if (!running_ || !writable_ || waitsForZone_ || sending_)
        return;
    // Batches under a number someone else writes under would be stored with layers named like theirs.
    if (!moveForked())
        return;
    // A batch the store refused for good stays pending (a save keeps it) but never holds the others.
    std::vector<SyncBatch> batches;
    for (const SyncBatch& batch : pending_)
        if (!keptAside_.contains(batch.stamp) && !unbound_.contains(batch.stamp.client))
            batches.push_back(batch);
    if (batches.empty())
        return;
    sending_ = true;
    background([this, store = store_, scope = scope_, zone = zone_, batches = std::move(batches),
                installation = installation_]() -> std::function<void()> {
        FlushOutcome outcome;
        try {
            storeBatches(*store, scope, zone, installation, batches, outcome);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return [this, outcome = std::move(outcome)] { settleFlush(outcome); };
    });
}

void CloudTransport::storeBatches(cloud::Backend& store, cloud::Scope scope, const cloud::ZoneID& zone,
                                  const std::string& installation, const std::vector<SyncBatch>& batches,
                                  FlushOutcome& outcome) {
    std::vector<TempFile> temps;
    std::vector<cloud::Record> records;
    std::map<std::string, const SyncBatch*> named;
    for (const auto& batch : batches) {
        records.push_back(batchRecord(batch, zone, installation, temps));
        named[records.back().id.recordName] = &batch;
    }
    // A batch is written once and never over: an older batch of the same name must not be lost. All
    // or none: when one name holds another batch, the batches after it must not be stored under a
    // client number someone else writes under too.
    const cloud::ModifyResult result = store.modifyRecords(
        scope, records, {}, cloud::SavePolicy::ifServerRecordUnchanged, records.size() > 1);
    std::vector<cloud::RecordID> refused;
    for (const auto& r : result.saved) {
        const SyncStamp stamp = named.at(r.id.recordName)->stamp;
        if (r.ok())
            outcome.done.insert(stamp);
        else if (r.error == cloud::CloudErrorCode::serverRecordChanged)
            refused.push_back(r.id);
        else if (r.error == cloud::CloudErrorCode::quotaExceeded)
            // The account's numbers, not this batch: every batch under the number waits.
            outcome.unbound[stamp.client] = refusal(*r.error, r.errorMessage);
        else if (r.error == cloud::CloudErrorCode::limitExceeded)
            outcome.refusedForGood[stamp] = refusal(*r.error, r.errorMessage);
        else if (r.error != cloud::CloudErrorCode::partialFailure)
            outcome.error = refusal(*r.error, r.errorMessage);
        // A batch held back for another one's refusal goes with the next flush.
    }
    if (!refused.empty())
        readRefused(store, scope, refused, named, outcome);
}

void CloudTransport::readRefused(cloud::Backend& store, cloud::Scope scope,
                                 const std::vector<cloud::RecordID>& refused,
                                 const std::map<std::string, const SyncBatch*>& named,
                                 FlushOutcome& outcome) {
    // A name already in the store holds this batch when it was sent before and the answer was lost
    // (perhaps written by another version of the program, from the unsent batches a file kept); or
    // another batch, made elsewhere under the same client number, which this one must not be counted
    // as.
    const auto stored = store.fetchRecords(scope, refused, std::nullopt);
    for (std::size_t i = 0; i < stored.size() && i < refused.size(); ++i) {
        const SyncBatch& batch = *named.at(refused[i].recordName);
        if (!stored[i].record) {
            if (stored[i].error != cloud::CloudErrorCode::unknownItem && stored[i].error) {
                outcome.error = refusal(*stored[i].error, stored[i].errorMessage);
                continue;
            }
            // No batch holds the name: the number is bound to another installation of this account,
            // which makes layers under it too.
            outcome.taken.insert(batch.stamp);
            continue;
        }
        const std::optional<std::string> json = batchJson(*stored[i].record);
        const std::optional<SyncBatch> there = json ? canonicalBatch(*json) : std::nullopt;
        const bool same = there && there == canonicalBatch(writeJson(encodeJson(batch)));
        (same ? outcome.done : outcome.taken).insert(batch.stamp);
    }
}

void CloudTransport::settleFlush(const FlushOutcome& outcome) {
    std::erase_if(pending_, [&](const SyncBatch& b) { return outcome.done.contains(b.stamp); });
    for (const auto& [client, refused] : outcome.unbound) {
        const bool first = unbound_.empty();
        if (!unbound_.insert(client).second)
            continue;
        std::fprintf(stderr,
                     "Pelto sync: the store binds no more client numbers of this account in the zone; the "
                     "batches under %u stay in the file\n",
                     client);
        if (first && onError)
            onError(refused);
    }
    for (const SyncBatch& batch : pending_)
        if (const auto refused = outcome.refusedForGood.find(batch.stamp);
            refused != outcome.refusedForGood.end() && keptAside_.insert(batch.stamp).second) {
            std::fprintf(stderr, "Pelto sync: the store refused %s for good; it is kept aside\n",
                         batch.stamp.description().c_str());
            if (onKeptAside)
                onKeptAside(batch, refused->second);
        }
    const bool moved = outcome.taken.empty() || sendUnderOtherClients(outcome.taken);
    sending_ = false;
    // What this flush stored stays; what another writer's batch called for moves now.
    const bool forkedMoved = moveForked();
    flushAnswered(outcome.error);
    if (outcome.error) {
        if (onError && tellsOf(outcome.error, busyFlushTold_))
            onError(outcome.error);
        return;
    }
    busyFlushTold_ = false;
    if (moved && forkedMoved)
        flush();
}

bool CloudTransport::tellsOf(const std::exception_ptr& error, bool& busyTold) {
    if (!isBusy(error)) {
        busyTold = false;
        return true;
    }
    return !std::exchange(busyTold, true);
}

void CloudTransport::flushAnswered(const std::exception_ptr& error) {
    if (error) {
        busyFlushes_ = isBusy(error) ? busyFlushes_ + 1 : 0;
        // Once busy is a moment's wait, which the next flush usually ends; busy again is a hold.
        if (busyFlushes_ >= 2)
            setWaitsForStore(true);
        return;
    }
    busyFlushes_ = 0;
    // What is left is what the store will not take: batches kept aside, and those under a number it
    // binds no more.
    if (std::all_of(pending_.begin(), pending_.end(), [this](const SyncBatch& batch) {
            return keptAside_.contains(batch.stamp) || unbound_.contains(batch.stamp.client);
        }))
        setWaitsForStore(false);
}

void CloudTransport::setWaitsForStore(bool waits) {
    if (waits == waitsForStore_)
        return;
    waitsForStore_ = waits;
    if (onWaitingChanged)
        onWaitingChanged(waits);
}

bool CloudTransport::sendUnderOtherClients(const std::set<SyncStamp>& taken) {
    // Every batch not yet stored under a client number someone else writes under too moves, not only
    // the refused ones: the later ones would be stored under names the other writer's batches may
    // take, and carry layers named like that writer's.
    std::set<std::uint32_t> clients;
    for (const SyncStamp& stamp : taken)
        clients.insert(stamp.client);
    std::vector<std::size_t> at;
    std::vector<SyncBatch> unconfirmed;
    for (std::size_t i = 0; i < pending_.size(); ++i)
        if (clients.contains(pending_[i].stamp.client)) {
            at.push_back(i);
            unconfirmed.push_back(pending_[i]);
        }
    std::optional<std::vector<SyncBatch>> moved;
    if (onNameTaken) {
        moved = onNameTaken(unconfirmed);
        // Not now (the document is in the middle of a step): the refusal comes again with the flush
        // of the next tick.
        if (!moved)
            return false;
    } else {
        // Nobody to ask: the batches keep what they say and take a random number.
        std::map<std::uint32_t, std::uint32_t> fresh;
        moved = unconfirmed;
        for (SyncBatch& batch : *moved) {
            auto [it, added] = fresh.emplace(batch.stamp.client, 0);
            while (added && (!NodeID::isValidClient(it->second) || clients.contains(it->second)))
                it->second = NodeID::randomClient();
            batch.stamp.client = it->second;
        }
    }
    if (moved->size() != unconfirmed.size())
        return false;
    for (std::size_t k = 0; k < at.size(); ++k) {
        std::fprintf(stderr, "Pelto sync: someone else writes under client %u; %s goes again as %s\n",
                     unconfirmed[k].stamp.client, unconfirmed[k].stamp.description().c_str(),
                     (*moved)[k].stamp.description().c_str());
        if (keptAside_.erase(unconfirmed[k].stamp))
            keptAside_.insert((*moved)[k].stamp);
        pending_[at[k]] = std::move((*moved)[k]);
    }
    for (const std::uint32_t client : clients)
        forked_.erase(client);
    // The other batches of those names may have been passed over as this copy's own: read the zone
    // again, also where a poll under way would carry its token on.
    token_.reset();
    tokenDropped_ = polling_;
    return true;
}

bool CloudTransport::otherWriterUnder(std::uint32_t client) {
    forked_.insert(client);
    if (!moveForked())
        return false;
    flush();
    return true;
}

bool CloudTransport::moveForked() {
    if (forked_.empty())
        return true;
    // A store call under way may store some of them: they stay as they are then, and the rest moves
    // once its answer came.
    if (sending_)
        return false;
    std::set<SyncStamp> taken;
    for (const std::uint32_t client : forked_)
        taken.insert(SyncStamp{0, client});
    return sendUnderOtherClients(taken);
}

} // namespace pelto
