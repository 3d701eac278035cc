// The share actions the panel asks for: copying the link, the link's access, reading the share into
// the panel, changing members and stopping sharing. They report only through the editor's `Sharing`
// object, toasts, alerts and the share status; `busy` keeps two share-changing actions of one editor
// from overlapping and is cleared on every path.

#include "app/sharing/CloudShareController.h"
#include "app/sharing/InboxController.h"

#include "cloud/EmailInvites.h"
#include "cloud/InviteService.h"
#include "cloud/InvitedAddresses.h"
#include "cloud/SharePeople.h"
#include "editor/Editor.h"
#include "services/SettingsStore.h"

#include <algorithm>
#include <cctype>

namespace pelto {

namespace {

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

cloud::SharePermission permissionOf(ShareAccess access) {
    return static_cast<cloud::SharePermission>(static_cast<int>(access));
}

bool zoneAlreadyGone(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const cloud::CloudError& e) {
        return e.code() == cloud::CloudErrorCode::zoneNotFound || e.code() == cloud::CloudErrorCode::userDeletedZone ||
               e.code() == cloud::CloudErrorCode::unknownItem;
    } catch (...) {
        return false;
    }
}

} // namespace

void CloudShareController::show(const cloud::Share& share, Editor& editor) {
    if (!projectOf(editor))
        return;
    ++shown_[&editor];
    Sharing& s = editor.sharing();
    if (!s.isShared())
        s.setShared(true);
    const std::string zone = share.zone.zoneName;
    std::set<std::string> ids;
    for (const auto& p : share.participants)
        ids.insert(p.participantID);
    InvitedAddresses invited(env_.settings);
    invited.keep(ids, zone);
    std::vector<ShareMember> members = SharePeople::members(share, invited.addresses(zone), invited.unchecked(zone));
    const bool owner = share.currentUserParticipant && share.currentUserParticipant->role == cloud::ParticipantRole::owner;
    if (owner) {
        const double now = env_.now ? env_.now() : 0;
        for (ShareMember& emailed : EmailInvites(env_.settings).members(zone, now)) {
            const bool listed = std::any_of(members.begin(), members.end(), [&](const ShareMember& m) {
                return lowered(m.name) == lowered(emailed.name);
            });
            if (!listed)
                members.push_back(std::move(emailed));
        }
        if (inbox_)
            inbox_->shareRead(share);
    }
    if (members != s.members())
        s.setMembers(std::move(members));
    const std::string access = SharePeople::linkAccess(share);
    if (s.linkAccess() != access)
        s.setLinkAccess(access);
}

void CloudShareController::refresh(Editor& editor) {
    auto ref = projectOf(editor);
    Sharing& s = editor.sharing();
    if (!ref) {
        s.setShared(false);
        s.setOwner(true);
        s.setMembers({});
        s.setLinkAccess(std::nullopt);
        return;
    }
    if (!s.isShared())
        s.setShared(true);
    if (s.isOwner() != ref->isOwner)
        s.setOwner(ref->isOwner);
    std::optional<int> noted;
    if (auto it = shown_.find(&editor); it != shown_.end())
        noted = it->second;
    CloudSharing& sharing = env_.sharing;
    QPointer<Editor> weak(&editor);
    sharing.run([&sharing, r = *ref] { return sharing.share(r); },
                [this, alive = std::weak_ptr<bool>(alive_), weak, noted](std::optional<cloud::Share> share,
                                                                          std::exception_ptr error) {
                    if (!alive.lock() || !weak || error || !share)
                        return;
                    std::optional<int> now;
                    if (auto it = shown_.find(weak.data()); it != shown_.end())
                        now = it->second;
                    // Another action showed a newer share meanwhile, or one is under way.
                    if (now != noted || weak->sharing().busy())
                        return;
                    show(*share, *weak);
                });
}

void CloudShareController::copyLink(Editor& editor, ShareAccess access) {
    if (!env_.sharing.isAvailable()) {
        show("Sharing isn't set up in this build",
             CloudSharingError::description(CloudSharingError::Case::notSetUp));
        return;
    }
    if (env_.hasWindow && !env_.hasWindow(editor))
        return;
    if (!editor.filePath()) {
        if (!env_.saveUntitled || !env_.saveUntitled(editor) || !editor.filePath())
            return;
    }
    Sharing& s = editor.sharing();
    if (s.busy())
        return;
    s.setBusy(true);
    status(editor, QStringLiteral("working"));
    QPointer<Editor> weak(&editor);
    project(editor, *fileOf(editor), access,
            [this, weak](std::optional<std::pair<CloudProjectRef, cloud::Share>> made, std::exception_ptr error) {
                if (!weak)
                    return;
                weak->sharing().setBusy(false);
                if (error || !made) {
                    status(*weak, QStringLiteral("failed"));
                    if (error)
                        report(error);
                    return;
                }
                show(made->second, *weak);
                if (made->second.url.empty()) {
                    status(*weak, QStringLiteral("failed"));
                    return;
                }
                if (env_.copyText)
                    env_.copyText(made->second.url);
                // An older failure (a mail that did not go) no longer speaks for the share: it goes
                // from under Copy link once the link is copied.
                weak->sharing().setProblem(std::nullopt);
                status(*weak, QStringLiteral("copied"));
                if (env_.toast)
                    env_.toast(*weak, "Link copied to clipboard");
            });
}

void CloudShareController::copyInvite(Editor& editor, const std::string& link, const std::string& address) {
    if (link.empty())
        return;
    if (env_.copyText)
        env_.copyText(link);
    Sharing& s = editor.sharing();
    s.setProblem(std::nullopt);
    if (address.empty()) {
        s.setNotice("Invite link copied. The first person who opens it gets access.");
        s.setNoticeLink(link);
        s.setNoticeLinkFor(std::nullopt);
    } else {
        s.setNotice("Invite link for " + address +
                    " copied. Send it to them: the first person who opens it gets access.");
        s.setNoticeLink(link);
        s.setNoticeLinkFor(address);
    }
}

void CloudShareController::setAccess(Editor& editor, ShareAccess access) {
    auto ref = projectOf(editor);
    if (!ref || !ref->isOwner)
        return;
    CloudSharing& sharing = env_.sharing;
    QPointer<Editor> weak(&editor);
    sharing.run(
        [&sharing, r = *ref, access]() -> std::optional<cloud::Share> {
            auto share = sharing.share(r);
            if (!share || share->publicPermission == permissionOf(access))
                return share;
            share->publicPermission = permissionOf(access);
            return SharePeople::save(sharing, *share);
        },
        [this, alive = std::weak_ptr<bool>(alive_), weak](std::optional<cloud::Share> share, std::exception_ptr error) {
            if (!alive.lock())
                return;
            if (error)
                return report(error);
            if (share && weak)
                show(*share, *weak);
        });
}

void CloudShareController::change(Editor& editor,
                                  std::function<cloud::Share(CloudSharing&, const CloudProjectRef&)> operation) {
    auto ref = projectOf(editor);
    Sharing& s = editor.sharing();
    if (!ref || !ref->isOwner || s.busy())
        return;
    s.setBusy(true);
    s.setProblem(std::nullopt);
    s.setNotice(std::nullopt);
    CloudSharing& sharing = env_.sharing;
    QPointer<Editor> weak(&editor);
    sharing.run([&sharing, r = *ref, operation = std::move(operation)] { return operation(sharing, r); },
                [this, alive = std::weak_ptr<bool>(alive_), weak](cloud::Share share, std::exception_ptr error) {
                    if (!alive.lock() || !weak)
                        return;
                    weak->sharing().setBusy(false);
                    if (error) {
                        weak->sharing().setProblem(SharePeople::problem(error));
                        refresh(*weak);
                        return;
                    }
                    show(share, *weak);
                    if (auto* sync = presence(*weak))
                        sync->readShare();
                });
}

void CloudShareController::stopSharing(Editor& editor) {
    auto ref = projectOf(editor);
    if (!ref || !ref->isOwner)
        return;
    if (!env_.confirmStop || !env_.confirmStop())
        return;
    Sharing& s = editor.sharing();
    if (s.busy())
        return;
    s.setBusy(true);
    s.setProblem(std::nullopt);
    s.setNotice(std::nullopt);
    CloudSharing& sharing = env_.sharing;
    QPointer<Editor> weak(&editor);
    const std::filesystem::path file = *fileOf(editor);
    sharing.run(
        [&sharing, r = *ref] {
            SharePeople::stopSharing(sharing, r);
            return true;
        },
        [this, alive = std::weak_ptr<bool>(alive_), weak, file, r = *ref](bool, std::exception_ptr error) {
            if (!alive.lock())
                return;
            if (error && !zoneAlreadyGone(error)) {
                if (weak) {
                    weak->sharing().setBusy(false);
                    weak->sharing().setProblem(SharePeople::problem(error));
                }
                return;
            }
            env_.projects.forget(file);
            if (env_.markProject)
                env_.markProject(std::nullopt, file);
            env_.settings.remove(PresenceSync::canEditKey + r.zoneName);
            InvitedAddresses(env_.settings).forget(r.zoneName);
            EmailInvites invites(env_.settings);
            std::vector<std::string> open;
            for (const auto& entry : invites.entries(r.zoneName, env_.now ? env_.now() : 0))
                open.push_back(entry.id);
            invites.forget(r.zoneName);
            if (inbox_)
                inbox_->stopped(r.zoneName);
            if (env_.invites && !open.empty()) {
                // Each is cancelled in turn; one that fails does not keep the others.
                InviteService* service = env_.invites;
                env_.sharing.run(
                    [service, open] {
                        for (const std::string& id : open) {
                            try {
                                service->cancel(id, std::nullopt);
                            } catch (const std::exception&) {
                            }
                        }
                        return true;
                    },
                    [](bool, std::exception_ptr) {});
            }
            if (weak) {
                disconnect(*weak);
                if (env_.toast)
                    env_.toast(*weak, "Sharing stopped");
            }
        });
}

} // namespace pelto
