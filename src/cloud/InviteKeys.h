#pragma once

// Each account's invitation key pair (X25519). Invitations are sealed to the public half, which the
// account publishes in its own Users record; the private half never leaves this machine: it is kept
// where the sharing account's password is (the Secret Service, else the 0600 secret file).
//
// Thread-safe: one pair per account and store, even when several threads ask for it at once.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pelto {

class SecretKeeper;

struct InviteKey {
    std::string user;      ///< the account's user record name
    std::string secret;    ///< the private key, 32 bytes
    std::string publicKey; ///< its public half, 32 bytes
    bool operator==(const InviteKey&) const = default;
};

class InviteKeys {
public:
    explicit InviteKeys(std::shared_ptr<SecretKeeper> keeper);
    ~InviteKeys();

    /// The pair of `user` on the store whose share host is `store`: read from the keeper, or made and
    /// kept there on first use. None when no pair can be read or kept (a pair that could not be kept
    /// would be lost at the next start, and with it every invitation sealed to it).
    [[nodiscard]] std::optional<InviteKey> forUser(const std::string& user, const std::string& store);

    /// The keeper's name of the secret.
    [[nodiscard]] static std::string secretName(const std::string& user, const std::string& store);

private:
    std::mutex mutex_;
    std::shared_ptr<SecretKeeper> keeper_;
    std::map<std::string, InviteKey> cache_;
};

} // namespace pelto
