#include "cloud/InviteKeys.h"

#include "cloud/CloudCrypto.h"
#include "cloud/SharingSecrets.h"

namespace pelto {

InviteKeys::InviteKeys(std::shared_ptr<SecretKeeper> keeper) : keeper_(std::move(keeper)) {}

InviteKeys::~InviteKeys() = default;

std::string InviteKeys::secretName(const std::string& user, const std::string& store) {
    return "invite-key:" + user + "@" + store;
}

std::optional<InviteKey> InviteKeys::forUser(const std::string& user, const std::string& store) {
    if (user.empty() || !keeper_)
        return std::nullopt;
    const std::string name = secretName(user, store);
    std::lock_guard lock(mutex_);
    if (auto cached = cache_.find(name); cached != cache_.end())
        return cached->second;
    std::optional<std::string> secret;
    if (auto kept = keeper_->read(name))
        secret = CloudCrypto::unhex(*kept);
    if (!secret || !CloudCrypto::x25519PublicKey(*secret)) {
        secret = CloudCrypto::x25519NewKey();
        if (!keeper_->write(name, CloudCrypto::hex(*secret)))
            return std::nullopt;
    }
    InviteKey key{user, *secret, *CloudCrypto::x25519PublicKey(*secret)};
    cache_.emplace(name, key);
    return key;
}

} // namespace pelto
