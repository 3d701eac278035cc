#pragma once

// Where the invitation web service is reached: one answer for the client that talks to it and for
// anything that shows one of its links, so a link never names another host than the one invited through.

#include <optional>
#include <string>

namespace pelto {

inline constexpr const char* defaultInviteServer = "https://invites.pelto.invalid";

/// "PELTO_INVITE_SERVER" when it is an address with a scheme, else `setting` (the value of
/// "PeltoInviteServer") when it is a valid address, else the default. Not checked for https: the
/// client refuses an insecure answer itself.
[[nodiscard]] std::string inviteServerAddress(const std::optional<std::string>& setting);

/// A link on the service: its address with `path` ("/i/…") appended to the address's own path.
[[nodiscard]] std::string inviteServerLink(const std::optional<std::string>& setting,
                                           const std::string& path);

} // namespace pelto
