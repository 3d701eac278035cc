#pragma once

// The client of the invitation web service: the owner sends, lists, completes and withdraws e-mail
// invitations with a bearer key of its own; the recipient redeems and asks about a token. Requests
// are blocking (run them on a worker); each runs its own event loop.
//
// Threads: every operation may run on any worker thread. The settings store is main-thread only, so
// the service reads the server setting on the main thread (at construction and on each change) and
// records the moment of a send on the main thread. The owner key is made once even when several
// threads, or several copies of the program, ask for it first at the same moment.
//
// Safety: the owner key is kept in a 0600 file, never in the settings or a log; the service is
// reached over https only (http only on a loopback host), redirects are refused so the key cannot be
// led elsewhere, and answers are capped in size.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"
#include "services/InviteServerAddress.h"

#include <QMetaObject>

namespace pelto {

class SettingsStore;

class InviteService {
public:
    class Problem : public Error {
    public:
        Problem(std::string code, const std::string& message) : Error(message), code(std::move(code)) {}
        std::string code;
        [[nodiscard]] bool isTemporary() const {
            return code == "offline" || code == "mail_busy" || code == "internal" || code == "server";
        }
    };
    struct Status {
        std::string state, file, inviter;
        std::optional<std::string> role, shareURL, message;
        bool operator==(const Status&) const = default;
    };
    struct Redeemed {
        std::string id, email, role, project, user;
        bool operator==(const Redeemed&) const = default;
    };
    struct Sent {
        std::string id;
        std::optional<std::string> link;
        bool operator==(const Sent&) const = default;
    };

    static constexpr const char* defaultServer = defaultInviteServer;
    static constexpr std::size_t maxAnswerBytes = 1 << 20;

    /// `settings` (made and used on the main thread) receives the last-send time; `keyFile` holds the
    /// owner key. Made on the main thread.
    InviteService(SettingsStore& settings, std::filesystem::path keyFile);
    ~InviteService();
    InviteService(const InviteService&) = delete;
    InviteService& operator=(const InviteService&) = delete;

    /// "PELTO_INVITE_SERVER", else the setting "PeltoInviteServer", else the default; an address
    /// that is not https (or http on a loopback host) is refused with the problem "insecure".
    [[nodiscard]] std::string server() const;

    Sent send(const std::string& email, const std::string& inviter, const std::string& file, bool canEdit,
              const std::string& project, const std::optional<std::string>& shareURL);
    std::vector<Redeemed> redeemed();
    void done(const std::string& id, const std::string& shareURL);
    void cancel(const std::string& id, const std::optional<std::string>& reason);
    Status redeem(const std::string& token, const std::string& user);
    Status status(const std::string& token);

    /// The token of an invitation link: the link's whole path, 16 to 64 letters, digits, "-" and "_".
    [[nodiscard]] static std::optional<std::string> token(const std::string& url);
    [[nodiscard]] static bool isToken(std::string_view text);
    [[nodiscard]] static std::string withoutTitle(const std::string& url);

    /// The owner key: read from its file, or made and written there (0600) on first use.
    std::string ownerKey();

private:
    std::string readOrMakeKey();
    std::string call(const char* method, const std::string& path, const std::optional<std::string>& body,
                     bool owner);

    SettingsStore& settings_;
    std::filesystem::path keyFile_;
    mutable std::mutex mutex_;
    /// "PeltoInviteServer" as the main thread last read it.
    std::optional<std::string> serverSetting_;
    std::optional<std::string> cached_;
    QMetaObject::Connection settingWatch_;
};

} // namespace pelto
