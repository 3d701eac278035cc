#include "app/sharing/InvitationCenter.h"

#include "app/sharing/CloudShareController.h"
#include "app/sharing/JoinDialog.h"
#include "base/ErrorText.h"
#include "cloud/CloudProject.h"
#include "cloud/CloudSharing.h"
#include "cloud/EmailInvites.h"
#include "cloud/InvitedAddresses.h"
#include "cloud/SharePeople.h"
#include "editor/Editor.h"
#include "services/SettingsStore.h"

#include <QDebug>
#include <QGuiApplication>
#include <QTimer>

namespace pelto {

namespace {

bool isTemporaryAdmissionFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const InviteService::Problem& p) {
        return p.isTemporary();
    } catch (const cloud::CloudError& e) {
        using C = cloud::CloudErrorCode;
        return e.code() == C::networkUnavailable || e.code() == C::networkFailure ||
               e.code() == C::serviceUnavailable || e.code() == C::requestRateLimited || e.code() == C::zoneBusy;
    } catch (...) {
        return false;
    }
}

/// What admitting one invitation did on the worker.
struct Admission {
    enum class Outcome { done, ownAccount, failed } outcome = Outcome::failed;
    std::optional<std::string> participantID;
    std::exception_ptr error;
};

} // namespace

InvitationCenter::InvitationCenter(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

InvitationCenter::~InvitationCenter() { *alive_ = false; }

void InvitationCenter::start() {
    if (started_)
        return;
    started_ = true;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                check();
        });
    if (services_.timers) {
        timer_ = new QTimer(this);
        timer_->setInterval(static_cast<int>(checkInterval * 1000));
        connect(timer_, &QTimer::timeout, this, &InvitationCenter::check);
        timer_->start();
    }
    check();
}

void InvitationCenter::check() {
    if (!services_.sharing.isAvailable() || checking_)
        return;
    const double now = services_.now();
    EmailInvites invites(services_.settings);
    invites.removeExpired(now);
    const bool admitting = invites.hasOpen(now) || EmailInvites::sentRecently(now, services_.settings);
    std::vector<std::string> tokens = PendingJoins(services_.settings).tokens();
    const bool joining = !tokens.empty();
    if (!admitting && !joining)
        return;
    checking_ = true;
    auto alive = std::weak_ptr<bool>(alive_);
    auto join = [this, alive, joining, tokens]() mutable {
        if (!alive.lock())
            return;
        if (!joining) {
            checking_ = false;
            return;
        }
        joinNext(std::move(tokens), [this, alive] {
            if (alive.lock())
                checking_ = false;
        });
    };
    if (!admitting) {
        join();
        return;
    }
    InviteService& service = services_.invites;
    services_.sharing.run([&service] { return service.redeemed(); },
                          [this, alive, join](std::vector<InviteService::Redeemed> redeemed,
                                              std::exception_ptr error) mutable {
                              if (!alive.lock())
                                  return;
                              if (error)
                                  return join(); // asked again at the next check
                              admitNext(std::move(redeemed), join);
                          });
}

void InvitationCenter::admitNext(std::vector<InviteService::Redeemed> left, std::function<void()> finished) {
    if (left.empty())
        return finished();
    InviteService::Redeemed first = left.front();
    left.erase(left.begin());
    admit(first, [this, alive = std::weak_ptr<bool>(alive_), left = std::move(left),
                  finished = std::move(finished)]() mutable {
        if (alive.lock())
            admitNext(std::move(left), std::move(finished));
    });
}

void InvitationCenter::admit(const InviteService::Redeemed& invitation, std::function<void()> next) {
    const auto record = EmailInvites(services_.settings).entry(invitation.id);
    const auto project = services_.projects.project(invitation.project);
    if (!project || !project->second.isOwner)
        return decline(invitation, noLongerShared, std::move(next));
    const CloudProjectRef ref = project->second;
    const bool canEdit = record ? record->second.canEdit : invitation.role == "edit";
    CloudSharing& sharing = services_.sharing;
    InviteService& service = services_.invites;
    sharing.run(
        [&sharing, &service, invitation, ref, canEdit] {
            Admission out;
            try {
                if (SharePeople::myUserRecordName(sharing) == invitation.user) {
                    out.outcome = Admission::Outcome::ownAccount;
                    return out;
                }
            } catch (const std::exception&) {
                // Unknown: go on without this test.
            }
            try {
                cloud::Participant person = SharePeople::lookUpUser(sharing, invitation.user);
                SharePeople::Invited invited = SharePeople::invite(sharing, person, invitation.email, canEdit, ref);
                if (invited.share.url.empty())
                    throw CloudSharingError(CloudSharingError::Case::notAShareLink);
                service.done(invitation.id, InviteService::withoutTitle(invited.share.url));
                if (invited.invited)
                    out.participantID = invited.invited->participantID;
                out.outcome = Admission::Outcome::done;
            } catch (...) {
                out.error = std::current_exception();
            }
            return out;
        },
        [this, alive = std::weak_ptr<bool>(alive_), invitation, ref,
         next = std::move(next)](Admission result, std::exception_ptr error) mutable {
            if (!alive.lock())
                return;
            if (error)
                result.error = error;
            switch (result.outcome) {
            case Admission::Outcome::ownAccount:
                return decline(invitation, ownAccount, std::move(next));
            case Admission::Outcome::done:
                if (result.participantID)
                    InvitedAddresses(services_.settings)
                        .remember(invitation.email, *result.participantID, ref.zoneName, true, services_.now());
                EmailInvites(services_.settings).remove(invitation.id);
                refreshPanels(ref.zoneName);
                return next();
            case Admission::Outcome::failed:
                if (isTemporaryAdmissionFailure(result.error))
                    return next();
                // The address only: never the invitation's link or token.
                qWarning().noquote() << QString::fromStdString("Pelto invitations: could not add " +
                                                               invitation.email + ": " + errorText(result.error));
                return decline(invitation,
                               "Pelto could not give you access (" + SharePeople::problem(result.error) +
                                   "). Ask for a new invitation.",
                               std::move(next));
            }
        });
}

void InvitationCenter::decline(const InviteService::Redeemed& invitation, const std::string& reason,
                               std::function<void()> next) {
    InviteService& service = services_.invites;
    services_.sharing.run(
        [&service, id = invitation.id, reason] {
            service.cancel(id, reason);
            return true;
        },
        [this, alive = std::weak_ptr<bool>(alive_), invitation, next = std::move(next)](bool, std::exception_ptr error) {
            if (!alive.lock())
                return;
            if (!error) {
                EmailInvites(services_.settings).remove(invitation.id);
                refreshPanels(invitation.project);
            }
            next();
        });
}

void InvitationCenter::refreshPanels(const std::string& zone) {
    const auto project = services_.projects.project(zone);
    if (!project || !services_.editors)
        return;
    const std::string wanted = CloudProjectStore::standardised(project->first);
    for (Editor* editor : services_.editors())
        if (editor && editor->filePath() && CloudProjectStore::standardised(*editor->filePath()) == wanted)
            services_.controller.refresh(*editor);
}

void InvitationCenter::joinNext(std::vector<std::string> tokens, std::function<void()> finished) {
    if (tokens.empty())
        return finished();
    const std::string token = tokens.front();
    tokens.erase(tokens.begin());
    auto alive = std::weak_ptr<bool>(alive_);
    auto next = [this, alive, tokens = std::move(tokens), finished = std::move(finished)]() mutable {
        if (alive.lock())
            joinNext(std::move(tokens), std::move(finished));
    };
    // A token whose dialog is open is that dialog's: it asks for itself, and two joins of one
    // invitation would open the file twice.
    if (const auto open = JoinDialog::open().find(token); open != JoinDialog::open().end() && open->second)
        return next();
    InviteService& service = services_.invites;
    services_.sharing.run(
        [&service, token] { return service.status(token); },
        [this, alive, token, next = std::move(next)](InviteService::Status status, std::exception_ptr error) mutable {
            if (!alive.lock())
                return;
            PendingJoins pending(services_.settings);
            if (error) {
                try {
                    std::rethrow_exception(error);
                } catch (const InviteService::Problem& p) {
                    if (!p.isTemporary())
                        pending.remove(token);
                } catch (...) {
                }
                return next();
            }
            if (status.state == "waiting" || status.state == "invited")
                return next();
            pending.remove(token);
            if (status.state != "ready" || !status.shareURL ||
                !services_.controller.isShareLink(*status.shareURL))
                return next();
            CloudSharing& sharing = services_.sharing;
            const std::string link = *status.shareURL;
            const std::string file = status.file;
            sharing.run([&sharing, link] { return sharing.metadata(link); },
                        [this, alive, token, file, next](cloud::ShareMetadata metadata, std::exception_ptr e) mutable {
                            if (!alive.lock())
                                return;
                            auto failed = [this, token, file](std::exception_ptr why) {
                                if (isTemporaryAdmissionFailure(why))
                                    PendingJoins(services_.settings).add(token);
                                qWarning().noquote() << QString::fromStdString(
                                    "Pelto invitations: could not open " + file + ": " + errorText(why));
                            };
                            if (e) {
                                failed(e);
                                return next();
                            }
                            services_.controller.join(metadata, [alive, failed, next](std::exception_ptr joinError) mutable {
                                if (!alive.lock())
                                    return;
                                if (joinError)
                                    failed(joinError);
                                next();
                            });
                        });
        });
}

} // namespace pelto
