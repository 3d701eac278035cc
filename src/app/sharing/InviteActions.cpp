// Inviting a person by address, and withdrawing an invitation sent by e-mail. A person whose address
// has an account is added to the project's share; an e-mail address also gets a mail from the
// invitation service, which for someone without an account is the only way in (the invitation is
// then kept here so the panel lists them as pending). A telephone number gets no mail: the owner is
// given the share link to send.

#include "app/sharing/CloudShareController.h"
#include "app/sharing/InboxController.h"

#include "base/ErrorText.h"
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

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

bool isNoAccount(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const CloudSharingError& e) {
        return e.errorCase() == CloudSharingError::Case::noAccount;
    } catch (...) {
        return false;
    }
}

/// What the worker found out and did for one invitation.
struct Invitation {
    std::optional<cloud::Share> share;
    std::optional<cloud::Participant> added;
    std::optional<InviteService::Sent> sent;
    std::optional<std::string> mailFailure;
};

} // namespace

void CloudShareController::invite(Editor& editor, const std::string& address, bool canEdit, ShareAccess access) {
    if (!env_.sharing.isAvailable()) {
        show("Sharing isn't set up in this build", CloudSharingError::description(CloudSharingError::Case::notSetUp));
        return;
    }
    if (address.empty() || (env_.hasWindow && !env_.hasWindow(editor)))
        return;
    Sharing& s = editor.sharing();
    if (s.busy())
        return;
    for (const ShareMember& m : s.members()) {
        if (!m.pending && sameIgnoringCase(m.name, address)) {
            s.setProblem(std::nullopt);
            s.setNotice(address + " already has access.");
            return;
        }
    }
    s.setBusy(true);
    s.setInviting(true);
    s.setProblem(std::nullopt);
    s.setNotice(std::nullopt);
    const bool email = address.find('@') != std::string::npos;
    CloudSharing& sharing = env_.sharing;
    QPointer<Editor> weak(&editor);
    auto alive = std::weak_ptr<bool>(alive_);
    sharing.run(
        [&sharing, address, email]() -> std::optional<cloud::Participant> {
            try {
                cloud::Participant p = SharePeople::lookUp(sharing, address);
                if (email && !p.identity.userRecordName)
                    return std::nullopt;
                return p;
            } catch (...) {
                if (email && isNoAccount(std::current_exception()))
                    return std::nullopt;
                throw;
            }
        },
        [this, alive, weak, address, email, canEdit, access](std::optional<cloud::Participant> participant,
                                                             std::exception_ptr error) {
            if (!alive.lock() || !weak)
                return;
            if (error)
                return inviteFailed(*weak, address, access, error);
            if (!weak->filePath() &&
                (!env_.saveUntitled || !env_.saveUntitled(*weak) || !weak->filePath())) {
                weak->sharing().setBusy(false);
                weak->sharing().setInviting(false);
                return;
            }
            const std::filesystem::path file = *fileOf(*weak);
            project(*weak, file, access,
                    [this, alive, weak, address, email, canEdit, access, participant,
                     file](std::optional<std::pair<CloudProjectRef, cloud::Share>> made, std::exception_ptr e) {
                        if (!alive.lock() || !weak)
                            return;
                        if (e || !made)
                            return inviteFailed(*weak, address, access, e);
                        sendInvitation(*weak, made->first, participant, address, email, canEdit, access, file);
                    });
        });
}

void CloudShareController::sendInvitation(Editor& editor, const CloudProjectRef& ref,
                                          const std::optional<cloud::Participant>& participant,
                                          const std::string& address, bool email, bool canEdit,
                                          ShareAccess access, const std::filesystem::path& file) {
    const std::string inviter = env_.profileName ? env_.profileName() : std::string();
    CloudSharing& sharing = env_.sharing;
    InviteService* service = env_.invites;
    QPointer<Editor> weak(&editor);
    sharing.run(
        [&sharing, service, ref, participant, address, email, canEdit, inviter, file]() {
            Invitation out;
            if (participant) {
                SharePeople::Invited invited = SharePeople::invite(sharing, *participant, address, canEdit, ref);
                out.share = invited.share;
                out.added = invited.invited;
            }
            if (email) {
                const std::optional<std::string> shareURL =
                    out.added && out.share ? std::optional<std::string>(out.share->url) : std::nullopt;
                try {
                    if (!service)
                        throw CloudSharingError(CloudSharingError::Case::notSetUp);
                    out.sent = service->send(address, inviter, file.stem().string(), canEdit, ref.zoneName, shareURL);
                } catch (...) {
                    if (!out.added)
                        throw;
                    out.mailFailure = errorText(std::current_exception());
                }
            }
            return out;
        },
        [this, alive = std::weak_ptr<bool>(alive_), weak, ref, address, email, canEdit,
         access](Invitation result, std::exception_ptr error) {
            if (!alive.lock() || !weak)
                return;
            if (error)
                return inviteFailed(*weak, address, access, error);
            Editor& e = *weak;
            Sharing& s = e.sharing();
            s.setBusy(false);
            s.setInviting(false);
            const double now = env_.now ? env_.now() : 0;
            if (result.sent && !result.added)
                EmailInvites(env_.settings).add({result.sent->id, address, canEdit, now, result.sent->link},
                                                ref.zoneName);
            if (inbox_ && result.share)
                inbox_->invited(result.added, *result.share);
            if (result.added && result.share) {
                InvitedAddresses(env_.settings)
                    .remember(address, result.added->participantID, result.share->zone.zoneName, true, now);
                show(*result.share, e);
            } else if (result.share) {
                show(*result.share, e);
            } else {
                refresh(e);
            }
            if (!email || result.mailFailure) {
                if (result.share && !result.share->url.empty()) {
                    if (env_.copyText)
                        env_.copyText(result.share->url);
                    s.setNotice(result.mailFailure
                                    ? address + " has access, but the email didn't go out (" + *result.mailFailure +
                                          ") Send them the link, it is copied."
                                    : address + " has access. The link is copied: send it to them.");
                }
            } else if (result.sent) {
                if (result.sent->link) {
                    s.setNotice("Invitation sent to " + address +
                                ". If it lands in a spam folder, copy the invite link below and send it yourself.");
                    s.setNoticeLink(*result.sent->link);
                } else {
                    s.setNotice("Invitation sent to " + address + ".");
                }
                s.setNoticeLinkFor(address);
            }
        });
}

void CloudShareController::inviteFailed(Editor& editor, const std::string& address, ShareAccess access,
                                        std::exception_ptr error) {
    Sharing& s = editor.sharing();
    s.setBusy(false);
    s.setInviting(false);
    const bool linkIsOpen = s.isShared() ? s.linkAccess().value_or("invited") != "invited"
                                         : access != ShareAccess::invited;
    s.setProblem(error ? SharePeople::inviteProblem(error, address, linkIsOpen) : std::string("Sharing didn't work"));
    s.problemUnseen = !s.panelOpen;
    if (!s.panelOpen && env_.toast)
        env_.toast(editor, address + " was not invited");
    refresh(editor);
}

void CloudShareController::withdraw(Editor& editor, const std::string& id) {
    Sharing& s = editor.sharing();
    if (s.busy())
        return;
    s.setBusy(true);
    s.setProblem(std::nullopt);
    s.setNotice(std::nullopt);
    InviteService* service = env_.invites;
    QPointer<Editor> weak(&editor);
    env_.sharing.run(
        [service, id] {
            if (!service)
                throw CloudSharingError(CloudSharingError::Case::notSetUp);
            try {
                service->cancel(id, std::nullopt);
            } catch (const InviteService::Problem& p) {
                // The service no longer knows it: as good as withdrawn.
                if (p.code != "unknown")
                    throw;
            }
            return true;
        },
        [this, alive = std::weak_ptr<bool>(alive_), weak, id](bool, std::exception_ptr error) {
            if (!alive.lock() || !weak)
                return;
            weak->sharing().setBusy(false);
            if (error)
                weak->sharing().setProblem(errorText(error));
            else
                EmailInvites(env_.settings).remove(id);
            refresh(*weak);
        });
}

} // namespace pelto
