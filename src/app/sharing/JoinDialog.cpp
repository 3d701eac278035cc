#include "app/sharing/JoinDialog.h"

#include "app/sharing/CloudShareController.h"
#include "base/ErrorText.h"
#include "cloud/CloudSharing.h"
#include "cloud/EmailInvites.h"
#include "cloud/InviteService.h"
#include "cloud/SharePeople.h"
#include "ui/controls/AppDialog.h"

#include <QApplication>
#include <QDebug>
#include <QTimer>

namespace pelto {

namespace {

std::string quoted(const std::string& name) {
    return "\u201c" + name + "\u201d";
}

bool temporaryCloudFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const cloud::CloudError& e) {
        using C = cloud::CloudErrorCode;
        return e.code() == C::networkUnavailable || e.code() == C::networkFailure ||
               e.code() == C::serviceUnavailable || e.code() == C::requestRateLimited ||
               e.code() == C::zoneBusy;
    } catch (...) {
        return false;
    }
}

bool notSignedIn(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const cloud::CloudError& e) {
        return e.code() == cloud::CloudErrorCode::notAuthenticated;
    } catch (...) {
        return false;
    }
}

/// This account's user could not be read before the redeem: the cause, kept apart from the redeem's
/// own failures, which are worded differently.
struct OwnUserUnknown {
    std::exception_ptr cause;
};

std::map<std::string, QPointer<JoinDialog>>& dialogs() {
    static std::map<std::string, QPointer<JoinDialog>> table;
    return table;
}

} // namespace

struct JoinFlow::Answer {
    InviteService::Status status;
};

JoinFlow::JoinFlow(std::string token, Services services, QObject* parent)
    : QObject(parent), token_(std::move(token)), services_(services), title_("Opening the invitation\u2026"),
      message_("Pelto is checking the invitation with the invitation service.") {}

JoinFlow::~JoinFlow() {
    *alive_ = false;
}

void JoinFlow::set(std::string title, std::string message, bool waiting) {
    title_ = std::move(title);
    message_ = std::move(message);
    waiting_ = waiting;
    Q_EMIT changed();
}

void JoinFlow::close() {
    if (closed_)
        return;
    closed_ = true;
    polling_ = false;
    if (poll_)
        poll_->stop();
    Q_EMIT finished();
    goIfDone();
}

void JoinFlow::run() {
    CloudSharing& sharing = services_.sharing;
    if (!sharing.isAvailable()) {
        set("Sharing isn't set up in this build",
            CloudSharingError::description(CloudSharingError::Case::notSetUp), false);
        return;
    }
    InviteService& invites = services_.invites;
    const std::string token = token_;
    began();
    sharing.run(
        [&sharing, &invites, token]() {
            std::string user;
            try {
                user = SharePeople::myUserRecordName(sharing);
            } catch (...) {
                throw OwnUserUnknown{std::current_exception()};
            }
            return invites.redeem(token, user);
        },
        [this, alive = std::weak_ptr<bool>(alive_)](InviteService::Status status, std::exception_ptr error) {
            if (!alive.lock())
                return;
            ended();
            if (error) {
                if (closed_)
                    return;
                std::exception_ptr cause = error;
                bool ownUser = false;
                try {
                    std::rethrow_exception(error);
                } catch (const OwnUserUnknown& unknown) {
                    cause = unknown.cause;
                    ownUser = true;
                } catch (...) {
                }
                if (notSignedIn(cause))
                    set("Sign in first",
                        "Shared files use your sharing account. Sign in under Preferences \u203a Sharing "
                        "Account\u2026, then click the link in the email again.",
                        false);
                else
                    set("Couldn't open the invitation",
                        ownUser ? SharePeople::problem(cause) : errorText(cause), false);
                return;
            }
            show(Answer{status});
        });
}

void JoinFlow::began() {
    ++working_;
}

void JoinFlow::ended() {
    --working_;
    goIfDone();
}

void JoinFlow::goIfDone() {
    // A flow whose window closed finishes its work alone, then goes: one is made for every link.
    if (goesWhenDone && closed_ && working_ == 0)
        deleteLater();
}

void JoinFlow::show(const Answer& answer) {
    const InviteService::Status& s = answer.status;
    PendingJoins pending(services_.settings);
    const bool waitingForOwner = s.state == "waiting" || s.state == "invited";
    if (closed_) {
        // Without a dialog the answer still counts: a waiting token is kept for later, a ready one opens.
        if (waitingForOwner)
            pending.add(token_);
        else if (s.state == "ready")
            openFile(answer);
        return;
    }
    if (waitingForOwner) {
        pending.add(token_);
        set("Joining " + quoted(s.file),
            "Waiting for " + s.inviter +
                "'s Pelto to let you in. This happens on its own while their Pelto is open. You can close "
                "this: "
                "the file opens when it's ready.",
            waiting_);
        if (!polling_) {
            polling_ = true;
            if (timers) {
                poll_ = new QTimer(this);
                poll_->setInterval(static_cast<int>(pollInterval * 1000));
                connect(poll_, &QTimer::timeout, this, &JoinFlow::ask);
                poll_->start();
            }
        }
    } else if (s.state == "ready") {
        set("Opening " + quoted(s.file) + "\u2026", "You have access. The file opens in a moment.", waiting_);
        openFile(answer);
    } else if (s.state == "declined") {
        pending.remove(token_);
        set("Couldn't join " + quoted(s.file),
            s.message ? *s.message
                      : s.inviter + "'s Pelto could not give you access. Ask for a new invitation.",
            false);
    } else if (s.state == "expired") {
        pending.remove(token_);
        set("This invitation has expired",
            "Invitation links work for 14 days. Ask " + s.inviter + " to invite you again.", false);
    } else {
        pending.remove(token_);
        set("This invitation was withdrawn",
            s.inviter + " withdrew the invitation to " + quoted(s.file) + ".", false);
    }
}

void JoinFlow::ask() {
    if (asking_ || closed_)
        return;
    asking_ = true;
    InviteService& invites = services_.invites;
    const std::string token = token_;
    began();
    services_.sharing.run(
        [&invites, token] { return invites.status(token); },
        [this, alive = std::weak_ptr<bool>(alive_)](InviteService::Status status, std::exception_ptr error) {
            if (!alive.lock())
                return;
            asking_ = false;
            // Ends at the close of this answer: showing it may start the opening first.
            struct End {
                JoinFlow* flow;
                ~End() { flow->ended(); }
            } end{this};
            if (error || status.state == "waiting" || status.state == "invited")
                return;
            polling_ = false;
            if (poll_)
                poll_->stop();
            show(Answer{status});
        });
}

void JoinFlow::openFile(const Answer& answer) {
    CloudShareController& controller = services_.controller;
    // Only a link of this sharing service is followed, whatever the invitation service sent.
    if (!answer.status.shareURL || !controller.isShareLink(*answer.status.shareURL))
        return;
    CloudSharing& sharing = services_.sharing;
    const std::string link = *answer.status.shareURL;
    const std::string file = answer.status.file;
    auto failed = [this, alive = std::weak_ptr<bool>(alive_), file](std::exception_ptr error) {
        if (!alive.lock())
            return;
        PendingJoins pending(services_.settings);
        if (temporaryCloudFailure(error))
            pending.add(token_);
        else
            pending.remove(token_);
        if (closed_) {
            // The file's name only: links and tokens stay out of the log.
            qWarning().noquote() << QString::fromStdString("Pelto invitations: could not open " + file +
                                                           ": " + errorText(error));
            return;
        }
        set("Couldn't open " + quoted(file), SharePeople::problem(error), false);
    };
    began();
    sharing.run([&sharing, link] { return sharing.metadata(link); },
                [this, alive = std::weak_ptr<bool>(alive_), failed](cloud::ShareMetadata metadata,
                                                                    std::exception_ptr error) {
                    if (!alive.lock())
                        return;
                    if (error) {
                        failed(error);
                        return ended();
                    }
                    services_.controller.join(metadata, [this, alive, failed](std::exception_ptr joinError) {
                        if (!alive.lock())
                            return;
                        if (joinError)
                            failed(joinError);
                        else
                            PendingJoins(services_.settings).remove(token_);
                        if (!joinError)
                            close();
                        ended();
                    });
                });
}

// ---- The window

namespace {

/// The window the dialog belongs over: the active one, else the first shown document or home window.
QWidget* windowToCover() {
    if (QWidget* active = QApplication::activeWindow(); active && active->windowType() == Qt::Window)
        return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Window)
            return w;
    return nullptr;
}

} // namespace

JoinDialog* JoinDialog::show(const std::string& token, JoinFlow::Services services) {
    auto& table = dialogs();
    if (auto it = table.find(token); it != table.end() && it->second) {
        it->second->present();
        return it->second;
    }
    auto* dialog = new JoinDialog(token, services);
    table[token] = dialog;
    dialog->present();
    dialog->flow_->run();
    return dialog;
}

const std::map<std::string, QPointer<JoinDialog>>& JoinDialog::open() {
    return dialogs();
}

JoinDialog::JoinDialog(const std::string& token, JoinFlow::Services services)
    // The flow outlives its window: closing the window early leaves a started redeem or opening to
    // finish without it.
    : flow_(new JoinFlow(token, services, &services.controller)), token_(token),
      model_(std::make_unique<WaitDialogModel>(QString(), QString(), true, QStringLiteral("Close"))) {
    // Over the window the person works in, so that it opens centred on it and stays above it.
    panel_ = WaitDialog::makePanel(
                 *model_, [this] { close(); }, windowToCover())
                 .release();
    panel_->setWindowTitle(QStringLiteral("Join"));
    flow_->goesWhenDone = true;
    connect(flow_, &JoinFlow::changed, this, &JoinDialog::refresh);
    connect(flow_, &JoinFlow::finished, this, &JoinDialog::close);
    refresh();
}

JoinDialog::~JoinDialog() {
    auto& table = dialogs();
    if (auto it = table.find(token_); it != table.end() && (!it->second || it->second == this))
        table.erase(it);
    delete panel_.data();
}

void JoinDialog::present() {
    if (!panel_)
        return;
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

void JoinDialog::closeAll() {
    std::vector<QPointer<JoinDialog>> open;
    for (const auto& [token, dialog] : dialogs())
        open.push_back(dialog);
    for (auto& dialog : open)
        delete dialog.data();
    dialogs().clear();
}

void JoinDialog::close() {
    if (closed_)
        return;
    closed_ = true;
    if (flow_)
        flow_->close();
    if (auto it = dialogs().find(token_); it != dialogs().end() && it->second == this)
        dialogs().erase(it);
    if (panel_)
        panel_->hide();
    // The button that asked is still in its click.
    deleteLater();
}

void JoinDialog::refresh() {
    if (!flow_)
        return;
    model_->setTitle(QString::fromStdString(flow_->title()));
    model_->setMessage(QString::fromStdString(flow_->message()));
    model_->setWaiting(flow_->waiting());
}

} // namespace pelto
