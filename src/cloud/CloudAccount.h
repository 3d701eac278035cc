#pragma once

// Whether the sharing account can be reached right now, and if not, why not. The answer may change
// when the account does: `CloudSharing::accountChanged` says when to ask again.

#include <cstdint>

namespace pelto {

class CloudSharing;

namespace CloudAccount {

enum class Status : std::uint8_t { available, noAccount, notReady, restricted, notSetUp, unknown };

/// The store's account status code (0 could not determine ... 4 temporarily unavailable) as a status;
/// a code the store may add later reads as `unknown`.
[[nodiscard]] Status fromStoreCode(int code);
/// Never fails: a store that cannot say is `unknown`, no store `notSetUp`.
[[nodiscard]] Status status(CloudSharing& sharing);

} // namespace CloudAccount
} // namespace pelto
