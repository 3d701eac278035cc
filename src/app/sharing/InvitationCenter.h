#pragma once

// The owner's side of invitations by e-mail, and the invitee's background join. People invited by
// e-mail cannot add themselves to a share: while the owner's program runs, this centre asks the
// invitation service every 30 s (and when the program becomes active) which invitations were
// redeemed, adds each person to the project's share and tells the service it is done, or cancels
// the invitation with a reason written for the invitee. On the invitee's side it asks about the
// tokens still waiting for the owner and opens each file once it is ready.
//
// Main thread; the service and the store are asked on the sharing worker. One pass at a time.

#include "cloud/InviteService.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace pelto {

class CloudProjectStore;
class CloudShareController;
class CloudSharing;
class Editor;
class SettingsStore;

class InvitationCenter final : public QObject {
    Q_OBJECT
public:
    static constexpr double checkInterval = 30;

    struct Services {
        CloudSharing& sharing;
        InviteService& invites;
        SettingsStore& settings;
        CloudProjectStore& projects;
        CloudShareController& controller;
        /// Seconds since 1970.
        std::function<double()> now;
        /// The editors of the open tabs.
        std::function<std::vector<Editor*>()> editors;
        /// Whether the 30-second check runs on a real timer (tests call `check` themselves).
        bool timers = true;
    };

    explicit InvitationCenter(Services services, QObject* parent = nullptr);
    ~InvitationCenter() override;

    /// Starts the checks. Once.
    void start();
    /// One pass, unless one runs or nothing is due.
    void check();
    [[nodiscard]] bool isChecking() const { return checking_; }

    static constexpr const char* noLongerShared = "The file is no longer shared. Ask for a new invitation.";
    static constexpr const char* ownAccount =
        "This invitation was opened with the sharing account of the person who sent it. Open it on your own "
        "computer.";

private:
    void admitNext(std::vector<InviteService::Redeemed> left, std::function<void()> finished);
    void admit(const InviteService::Redeemed& invitation, std::function<void()> next);
    void decline(const InviteService::Redeemed& invitation, const std::string& reason, std::function<void()> next);
    void refreshPanels(const std::string& zone);
    void joinNext(std::vector<std::string> tokens, std::function<void()> finished);

    Services services_;
    QTimer* timer_ = nullptr;
    bool started_ = false;
    bool checking_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pelto
