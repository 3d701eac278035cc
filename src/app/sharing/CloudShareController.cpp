#include "app/sharing/CloudShareController.h"

#include "base/ErrorText.h"
#include "cloud/EmailInvites.h"
#include "cloud/SharePeople.h"
#include "cloud/livelink/GatewayMapper.h"
#include "cloud/livelink/LiveLink.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/sync/ClientMove.h"
#include "editor/CollaborationSession.h"
#include "editor/Editor.h"
#include "services/SettingsStore.h"

#include <QDebug>

#include <iostream>
#include <sstream>

namespace pelto {

namespace {

std::optional<cloud::CloudErrorCode> cloudCode(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const cloud::CloudError& e) {
        return e.code();
    } catch (...) {
        return std::nullopt;
    }
}

/// What standard error says when the sharing service is busy: once, while it stays busy.
const char* const kBusyNote = "Pelto sharing: the sharing service is busy (another session holds what it "
                              "needs); Pelto tries again until it answers.";

} // namespace

CloudShareController::CloudShareController(Environment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment)) {}

CloudShareController::~CloudShareController() {
    *alive_ = false;
    // Sessions and syncs hold their editors weakly; stopping them here keeps no timer or link behind.
    for (auto& [editor, connection] : connections_) {
        connection->presence->stop();
        connection->session->stop();
    }
}

namespace {

/// What a file must hold to hold everything `document` sent: its clock and its id counters, a line
/// each ("clock 12", then "<client> <counter>").
std::string sentBound(const Document& document) {
    std::string bound = "clock " + std::to_string(document.sync().clock) + "\n";
    for (const auto& [client, counter] : document.idCounters())
        bound += std::to_string(client) + " " + std::to_string(counter) + "\n";
    return bound;
}

/// Whether `document` is as far as `bound` in its clock and every counter; false for no bound.
bool holdsAllSent(const Document& document, const std::string& bound) {
    std::istringstream in(bound);
    std::string word;
    std::uint64_t clock = 0;
    if (!(in >> word >> clock) || word != "clock" || document.sync().clock < clock)
        return false;
    const std::map<std::uint32_t, std::uint32_t> counters = document.idCounters();
    std::uint64_t client = 0, counter = 0;
    while (in >> client >> counter) {
        const auto held = counters.find(static_cast<std::uint32_t>(client));
        if (client > UINT32_MAX || held == counters.end() || held->second < counter)
            return false;
    }
    return in.eof();
}

} // namespace

void CloudShareController::install() {
    if (installed_)
        return;
    installed_ = true;
    QObject::connect(&ShareRequestCenter::instance(), &ShareRequestCenter::requested, this,
                     [this](Editor* editor, const ShareRequest& request) { dispatch(editor, request); });
}

std::optional<std::filesystem::path> CloudShareController::fileOf(const Editor& editor) const {
    if (!editor.filePath())
        return std::nullopt;
    return std::filesystem::path(*editor.filePath());
}

std::optional<CloudProjectRef> CloudShareController::projectOf(const Editor& editor) const {
    if (!env_.sharing.isAvailable())
        return std::nullopt;
    auto file = fileOf(editor);
    if (!file)
        return std::nullopt;
    return env_.projects.ref(*file);
}

// ---- Connections

void CloudShareController::connect(Editor& editor, const CloudProjectRef& ref, bool waitForZone,
                                   std::vector<SyncBatch> unsent) {
    if (auto existing = connections_.find(&editor); existing != connections_.end()) {
        if (existing->second->ref.sameZone(ref))
            return;
        // The file now belongs to another project (its old one lost its share): the old session and
        // transport would keep sending to a zone nobody reads.
        disconnect(editor);
    }
    // An earlier run sent batches its file never received: the file's clock would name the next batch
    // like one of those, overwriting it in the store. A fresh client number sends under new names,
    // and the earlier run's batches come back in the zone's feed as a peer's would. The old number is
    // given up as for a backup taken over: a batch of that run that only the live link took (the store
    // away when the program ended) is in a peer alone, and the peers send it once they learn how far
    // this file holds the number. A file that holds all the earlier run sent (it saved last, with
    // batches the store had not confirmed yet) goes on under its number: the store binds each number
    // to the account for good, a bounded few.
    const bool sentBeyondFile = env_.projects.hasUnsavedSends(ref) &&
                                !holdsAllSent(editor.document(), env_.projects.unsavedSendsBound(ref));
    if (sentBeyondFile)
        editor.retireClient();
    // An earlier run moved the batches this file keeps to another number, and the file was not saved
    // since: they go as they were moved (the store holds them so), and the document names their
    // layers as the store does.
    if (const std::string kept = env_.projects.rememberedMove(ref); !kept.empty())
        if (const std::optional<ClientMove> moved = DocumentSync::decodeMove(kept);
            moved && editor.followMove(*moved))
            for (SyncBatch& batch : unsent)
                batch = DocumentSync::moveBatch(batch, *moved);
    auto connection = std::make_unique<Connection>();
    connection->ref = ref;
    connection->sentBeyondFile = sentBeyondFile;
    connection->transport = env_.makeTransport ? env_.makeTransport(ref)
                                               : std::make_shared<CloudTransport>(env_.sharing.sharedBackend(), ref);
    connection->transport->setWaitsForZone(waitForZone);
    // Ahead of anything made from now on, as they were made before it; the store takes them at the
    // transport's first flush.
    for (const SyncBatch& batch : unsent)
        connection->transport->send(batch);
    // The file took the project over from a state that went on under the numbers it gave up: the peers
    // learn how far this file holds that writing, and send what only they received of the rest.
    for (auto [client, through] : editor.takeRetired()) {
        for (const SyncBatch& batch : unsent)
            if (batch.stamp.client == client)
                through = std::max(through, batch.stamp.counter);
        connection->transport->announceRetired(client, through);
    }
    QPointer<Editor> weakEditor(&editor);
    connection->transport->onError = [this, alive = std::weak_ptr<bool>(alive_), weakEditor](std::exception_ptr e) {
        if (alive.lock())
            transportFailed(e, weakEditor.data());
    };
    // A change the store will never take is kept in the file (the transport keeps it pending) and the
    // person is told which; the changes after it go on.
    connection->transport->onKeptAside = [this, alive = std::weak_ptr<bool>(alive_),
                                          weakEditor](const SyncBatch& batch, std::exception_ptr e) {
        if (alive.lock())
            keptAside(batch, e, weakEditor.data());
    };
    // The window says while the document's changes wait for a store that keeps answering busy.
    connection->transport->onWaitingChanged = [weakEditor](bool waiting) {
        if (weakEditor)
            weakEditor->sharing().setWaitsForStore(waiting);
    };
    connection->session = std::make_unique<CollaborationSession>(editor, connection->transport);
    PresenceSync::Environment presenceEnv{env_.sharing,     env_.settings, env_.now,
                                          env_.profileName, env_.makeLink, env_.toast,
                                          env_.timers,      env_.later,    env_.identity,
                                          env_.lowPower};
    connection->presence = std::make_unique<PresenceSync>(editor, connection->transport, *connection->session,
                                                          std::move(presenceEnv));
    Connection& made = *connection;
    connections_[&editor] = std::move(connection);
    made.closed = QObject::connect(&editor, &QObject::destroyed, this, [this, key = &editor] {
        if (auto gone = take(*key)) {
            gone->presence->stop();
            gone->session->stop();
        }
        shown_.erase(key);
    });
    // Before the session's own handler, so that the mark is on disk before the batch can reach the
    // store.
    made.sending =
        QObject::connect(&editor, &Editor::outgoing, this, [this, key = &editor] { markUnsavedSends(*key); });
    // A save puts what was sent in the file, but batches the store has not confirmed are in the file
    // alone: a copy of it made now (a backup) that later takes the project over would name its next
    // batches like the ones this run may still send under the number. The mark stays until a save
    // finds every batch stored.
    made.saved = QObject::connect(&editor, &Editor::saved, this, [this, key = &editor] {
        auto it = connections_.find(key);
        if (it == connections_.end())
            return;
        // The file holds the moved batches' layers and stamps now.
        env_.projects.forgetMove(it->second->ref);
        Connection& saved = *it->second;
        if (!saved.marked)
            return;
        if (saved.transport->pending().empty()) {
            env_.projects.clearUnsavedSends(saved.ref);
            saved.marked = false;
            saved.sentBeyondFile = false;
        } else if (!saved.sentBeyondFile) {
            // The file holds all this run sent; a batch sent from now on marks it again.
            try {
                env_.projects.boundUnsavedSends(saved.ref, sentBound(key->document()));
                saved.marked = false;
            } catch (const std::exception& e) {
                std::cerr << "Pelto sharing: the mark of unsaved sends could not be bounded: " << e.what()
                          << '\n';
            }
        }
    });
    // A role or member changed anywhere (the owner's other computer, an agent) reaches this copy
    // with the zone's next changes: a demoted writer stops editing then, and the others stop taking
    // its live edits, rather than at the next look at the share.
    made.transport->onShareChanged = [this, alive = std::weak_ptr<bool>(alive_), weakEditor] {
        if (!alive.lock() || !weakEditor)
            return;
        auto it = connections_.find(weakEditor.data());
        if (it == connections_.end())
            return;
        it->second->presence->readShare();
        refresh(*weakEditor);
    };
    // Someone else writes under this copy's client number (a process of this profile that ran beside
    // this one with the same number, a copy of the profile or of the home on another computer): the
    // session moves the document and its batches not yet stored to a fresh number, and a later run
    // that finds the file not saved since follows the move. Presence and the live link go on under the
    // new number, which the peers take this copy's live batches from.
    made.session->onMoved = [this, alive = std::weak_ptr<bool>(alive_), weakEditor](const ClientMove& move) {
        if (!alive.lock() || !weakEditor)
            return;
        if (auto it = connections_.find(weakEditor.data()); it != connections_.end()) {
            rememberMove(it->second->ref, move);
            it->second->presence->clientMoved();
        }
    };
    made.session->start();
    made.presence->start();
    editor.sharing().setShared(true);
    editor.sharing().setOwner(ref.isOwner);
    if (!waitForZone)
        refresh(editor);
}

std::unique_ptr<CloudShareController::Connection> CloudShareController::take(const Editor& editor) {
    auto it = connections_.find(&editor);
    if (it == connections_.end())
        return nullptr;
    auto connection = std::move(it->second);
    connections_.erase(it);
    QObject::disconnect(connection->closed);
    QObject::disconnect(connection->sending);
    QObject::disconnect(connection->saved);
    return connection;
}

void CloudShareController::rememberMove(const CloudProjectRef& ref, const ClientMove& move) {
    ClientMove kept = move;
    if (const std::string earlier = env_.projects.rememberedMove(ref); !earlier.empty())
        if (const std::optional<ClientMove> before = DocumentSync::decodeMove(earlier))
            kept = DocumentSync::composeMoves(*before, move);
    try {
        env_.projects.rememberMove(ref, DocumentSync::encodeMove(kept));
    } catch (const std::exception& e) {
        // The moved batches still go: only a run that then ends without saving sends them again.
        std::cerr << "Pelto sharing: the client move could not be kept: " << e.what() << '\n';
    }
}

void CloudShareController::markUnsavedSends(const Editor& editor) {
    auto it = connections_.find(&editor);
    if (it == connections_.end() || it->second->marked)
        return;
    try {
        env_.projects.markUnsavedSends(it->second->ref);
        it->second->marked = true;
    } catch (const std::exception& e) {
        // The batch still goes: holding it back would part this copy from its peers for certain,
        // while a missing mark matters only if the program then ends before saving.
        std::cerr << "Pelto sharing: the mark of unsaved sends could not be written: " << e.what() << '\n';
    }
}

void CloudShareController::resetSharing(Editor& editor) {
    editor.setCanEdit(true);
    Sharing& s = editor.sharing();
    s.setShared(false);
    s.setOwner(true);
    s.setMembers({});
    s.setLinkAccess(std::nullopt);
    s.setBusy(false);
    s.setWaitsForStore(false);
}

void CloudShareController::disconnect(Editor& editor) {
    shown_.erase(&editor);
    if (auto connection = take(editor)) {
        connection->presence->stop();
        connection->session->stop();
    }
    resetSharing(editor);
}

void CloudShareController::disconnectAll(std::chrono::steady_clock::time_point by) {
    const auto left = [by] {
        return std::chrono::duration<double>(by - std::chrono::steady_clock::now()).count();
    };
    QuitWork quit;
    for (auto& [editor, connection] : connections_)
        connection->presence->stopForQuit(quit);
    quit.waitAtMost(left());
    // The live links' port mappings are removed by threads of their own, within the same one limit.
    livelink::waitForGatewayMappers(left());
}

void CloudShareController::profileChanged() {
    for (auto& [editor, connection] : connections_)
        connection->presence->nameChanged();
}

void CloudShareController::identityChanged() {
    for (auto& [editor, connection] : connections_)
        connection->presence->identityChanged();
}

void CloudShareController::powerChanged() {
    for (auto& [editor, connection] : connections_)
        connection->presence->powerChanged();
}

bool CloudShareController::isConnected(const Editor& editor) const { return connections_.contains(&editor); }

std::optional<CloudProjectRef> CloudShareController::connectedRef(const Editor& editor) const {
    auto it = connections_.find(&editor);
    if (it == connections_.end())
        return std::nullopt;
    return it->second->ref;
}

CloudTransport* CloudShareController::transport(const Editor& editor) const {
    auto it = connections_.find(&editor);
    return it == connections_.end() ? nullptr : it->second->transport.get();
}

std::optional<std::vector<SyncBatch>> CloudShareController::unconfirmed(const Editor& editor,
                                                                        const CloudProjectRef& ref) const {
    auto it = connections_.find(&editor);
    if (it == connections_.end() || !it->second->ref.sameZone(ref))
        return std::nullopt;
    return it->second->transport->pending();
}

std::optional<UnsentBatches::ForPeers> CloudShareController::forPeers(const Editor& editor,
                                                                      const CloudProjectRef& ref) const {
    auto it = connections_.find(&editor);
    if (it == connections_.end() || !it->second->ref.sameZone(ref))
        return std::nullopt;
    return UnsentBatches::ForPeers{it->second->session->liveOnly(), it->second->transport->retiring()};
}

PresenceSync* CloudShareController::presence(const Editor& editor) const {
    auto it = connections_.find(&editor);
    return it == connections_.end() ? nullptr : it->second->presence.get();
}

CollaborationSession* CloudShareController::session(const Editor& editor) const {
    auto it = connections_.find(&editor);
    return it == connections_.end() ? nullptr : it->second->session.get();
}

void CloudShareController::refreshAll() {
    for (auto& [editor, connection] : connections_)
        connection->transport->refresh();
}

// ---- Making a project

void CloudShareController::project(Editor& editor, const std::filesystem::path& file, ShareAccess access,
                                   ProjectDone done) {
    auto remembered = env_.projects.ref(file);
    if (!remembered) {
        makeProject(editor, file, access, std::move(done));
        return;
    }
    CloudSharing& sharing = env_.sharing;
    const CloudProjectRef ref = *remembered;
    QPointer<Editor> weak(&editor);
    sharing.run([&sharing, ref] { return sharing.share(ref); },
                [this, alive = std::weak_ptr<bool>(alive_), weak, file, access, ref,
                 done = std::move(done)](std::optional<cloud::Share> share, std::exception_ptr error) mutable {
                    if (!alive.lock())
                        return;
                    if (error)
                        return done(std::nullopt, error);
                    if (share)
                        return done(std::make_pair(ref, *share), nullptr);
                    if (!weak)
                        return done(std::nullopt, std::make_exception_ptr(
                                                      CloudSharingError(CloudSharingError::Case::notSetUp)));
                    makeProject(*weak, file, access, std::move(done));
                });
}

void CloudShareController::makeProject(Editor& editor, const std::filesystem::path& file, ShareAccess access,
                                       ProjectDone done) {
    const CloudProjectRef ref = CloudProjectRef::newOwned(file.stem().string());
    connect(editor, ref, true);
    QPointer<Editor> weak(&editor);
    auto fail = [this, weak, file](std::exception_ptr error, ProjectDone& finish) {
        // Undo the connection made for a project that never came to be.
        if (weak && !env_.projects.ref(file))
            disconnect(*weak);
        finish(std::nullopt, error);
    };
    std::vector<std::uint8_t> data;
    try {
        data = DocumentFile::containerData(editor.savableDocument());
    } catch (...) {
        fail(std::current_exception(), done);
        return;
    }
    CloudSharing& sharing = env_.sharing;
    sharing.run(
        [&sharing, ref, data = std::move(data)] { return sharing.createProject(ref, data); },
        [this, alive = std::weak_ptr<bool>(alive_), weak, file, access, ref, fail,
         done = std::move(done)](cloud::Share share, std::exception_ptr error) mutable {
            if (!alive.lock())
                return;
            if (error)
                return fail(error, done);
            env_.projects.remember(ref, file);
            if (env_.markProject)
                env_.markProject(ref, file);
            if (weak) {
                if (auto* t = transport(*weak); t && connectedRef(*weak) && connectedRef(*weak)->sameZone(ref))
                    t->zoneIsReady();
                weak->sharing().setShared(true);
                weak->sharing().setOwner(true);
            }
            const auto wanted = static_cast<cloud::SharePermission>(static_cast<int>(access));
            if (share.publicPermission == wanted)
                return done(std::make_pair(ref, share), nullptr);
            share.publicPermission = wanted;
            CloudSharing& sharing = env_.sharing;
            sharing.run([&sharing, share] { return SharePeople::save(sharing, share); },
                        [alive, ref, fail, weak, done = std::move(done)](cloud::Share saved,
                                                                          std::exception_ptr e) mutable {
                            if (!alive.lock())
                                return;
                            if (e)
                                return fail(e, done);
                            done(std::make_pair(ref, saved), nullptr);
                        });
        });
}

// ---- Failures and alerts

void CloudShareController::transportFailed(std::exception_ptr error, Editor* editor) {
    const auto code = cloudCode(error);
    // The transport tells of a busy store once a spell, and goes on trying.
    if (code == cloud::CloudErrorCode::zoneBusy)
        qWarning().noquote() << kBusyNote;
    else
        qWarning().noquote() << QString::fromStdString("Pelto sharing: " + errorText(error));
    if (!code)
        return;
    using C = cloud::CloudErrorCode;
    switch (*code) {
    case C::networkUnavailable:
    case C::networkFailure:
    case C::serviceUnavailable:
    case C::requestRateLimited:
    case C::zoneBusy:
        return;
    default:
        break;
    }
    if (*code == C::permissionFailure && editor) {
        if (auto* t = transport(*editor)) {
            if (t->writable()) {
                t->setWritable(false);
                presence(*editor)->readShare();
            }
            return;
        }
    }
    if (*code == C::quotaExceeded) {
        // Told once by the transport, whose batches under the number wait in the file.
        show("Your changes aren't being sent",
             "The sharing service takes changes from your account under no more client numbers in this "
             "shared file. Your changes stay in your file and are sent once the service takes them.");
        return;
    }
    if (*code == C::zoneNotFound || *code == C::userDeletedZone) {
        if (editor) {
            if (auto file = fileOf(*editor); file && env_.projects.ref(*file)) {
                const CloudProjectRef ref = *env_.projects.ref(*file);
                env_.projects.forget(*file);
                if (ref.isOwner && env_.markProject)
                    env_.markProject(std::nullopt, *file);
                env_.settings.remove(PresenceSync::canEditKey + ref.zoneName);
            }
            disconnect(*editor);
        }
        show("This file is no longer shared", "The shared project was removed. Your copy stays on this "
                                              "computer and keeps working as a normal file.");
        return;
    }
    if (!reportedError_) {
        reportedError_ = true;
        report(error);
    }
}

void CloudShareController::status(const Editor& editor, const QString& state) {
    ShareRequestCenter::instance().postStatus(&editor, state);
}

void CloudShareController::report(std::exception_ptr error) {
    if (cloudCode(error) == cloud::CloudErrorCode::notAuthenticated) {
        // A store that refused the sign-in says so, and where to mend it.
        std::string text = "Sharing uses your sharing account. Sign in under Preferences › Sharing Account…, "
                           "then try again.";
        try {
            std::rethrow_exception(error);
        } catch (const cloud::StoreRefused& refused) {
            text = refused.what();
        } catch (...) {
        }
        show("Sign in to share", text);
        return;
    }
    show("Sharing didn't work", errorText(error));
}

void CloudShareController::keptAside(const SyncBatch& batch, std::exception_ptr error, const Editor* editor) {
    const std::optional<std::filesystem::path> file = editor ? fileOf(*editor) : std::nullopt;
    show("A change wasn\u2019t shared",
         "The sharing server refused one change of \u201c" +
             (file ? file->stem().string() : std::string("this file")) + "\u201d (" +
             batch.stamp.description() + ", " + std::to_string(batch.changes.size()) +
             (batch.changes.size() == 1 ? " edit" : " edits") + "): " + errorText(error) +
             " It stays in the file when you save it, and is tried again when the file is next opened; "
             "the other changes are shared as usual.");
}

void CloudShareController::show(const std::string& title, const std::string& text) {
    if (env_.alert)
        env_.alert(title, text);
}

// ---- Requests

void CloudShareController::dispatch(Editor* editor, const ShareRequest& request) {
    if (!editor)
        return;
    // A request that names no access never opens a new share to everyone with its link.
    ShareAccess access = ShareAccess::invited;
    if (request.access)
        if (auto chosen = shareAccessFromString(*request.access))
            access = *chosen;
    const std::string member = request.member.value_or("");
    const bool canEdit = request.canEdit.value_or(false);
    if (!request.action)
        return;
    const std::string& action = *request.action;
    const std::string prefix = EmailInvites::memberPrefix;
    const bool emailMember = member.starts_with(prefix);
    if (action == "copyLink") {
        copyLink(*editor, access);
    } else if (action == "copyInvite") {
        copyInvite(*editor, request.link.value_or(""), request.address.value_or(""));
    } else if (action == "setAccess") {
        setAccess(*editor, access);
    } else if (action == "refresh") {
        refresh(*editor);
    } else if (action == "setRole" && emailMember) {
        EmailInvites(env_.settings).setCanEdit(canEdit, member.substr(prefix.size()));
        refresh(*editor);
    } else if (action == "setRole") {
        change(*editor, [member, canEdit](CloudSharing& sharing, const CloudProjectRef& ref) {
            return SharePeople::setRole(sharing, member, canEdit, ref);
        });
    } else if (action == "invite") {
        invite(*editor, request.address.value_or(""), canEdit, access);
    } else if (action == "remove" && emailMember) {
        withdraw(*editor, member.substr(prefix.size()));
    } else if (action == "remove") {
        change(*editor, [member](CloudSharing& sharing, const CloudProjectRef& ref) {
            return SharePeople::remove(sharing, member, ref);
        });
    } else if (action == "stop") {
        // After the poster has returned to the event loop: the dialog must not open inside its click.
        QPointer<Editor> weak(editor);
        QMetaObject::invokeMethod(this, [this, weak] {
            if (weak)
                stopSharing(*weak);
        }, Qt::QueuedConnection);
    }
}

} // namespace pelto
