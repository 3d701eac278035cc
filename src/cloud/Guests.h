#pragma once

// View-only members publish their presence as sealed records in the public database, under names
// only members can work out and sealed with a key only members can derive; both come from the
// project's room secret, 32 random bytes in the zone's "room" record.

#include "cloud/CloudSharing.h"
#include "editor/PresenceState.h"

namespace pelto::Guests {

/// The HKDF info label of the guest sealing key; every member uses the same.
inline constexpr const char* keyLabel = "PeltoGuestKey";

struct GuestPresence {
    std::uint32_t client = 0;
    PresenceState state;
};

struct GuestRecord {
    std::string name;
    std::string data;
    double written = 0;
    std::optional<std::string> author;
};

struct GuestNames {
    std::optional<std::string> own;
    std::vector<std::string> others;
};

/// The secret, made first when `create` allows and there is none; none when it cannot be had.
std::optional<std::string> roomSecret(CloudSharing& sharing, const CloudProjectRef& ref, bool create);
[[nodiscard]] std::string guestRecordName(const std::string& secret, const std::string& participantID);
[[nodiscard]] std::optional<std::string> sealGuest(std::uint32_t client, const PresenceState& state,
                                                   const std::string& secret);
[[nodiscard]] std::optional<GuestPresence> openGuest(const std::string& sealed, const std::string& secret);
std::optional<GuestNames> guestNames(CloudSharing& sharing, const CloudProjectRef& ref,
                                     const std::string& secret);
void saveGuest(CloudSharing& sharing, const std::string& sealed, const std::string& name);
void deleteGuest(CloudSharing& sharing, const std::string& name);
/// Blocks at most `timeout` seconds (the program is quitting).
void deleteGuestBeforeQuit(CloudSharing& sharing, const std::string& name, double timeout);
/// Starts that deletion in `quit`, whose owner waits for it together with the others of the quit.
void deleteGuestAtQuit(CloudSharing& sharing, const std::string& name, QuitWork& quit);
std::optional<std::vector<GuestRecord>> fetchGuests(CloudSharing& sharing,
                                                    const std::vector<std::string>& names);
/// Saves and removes a sample Guest record; "Guest (public)".
std::string createGuestSchema(CloudSharing& sharing);

} // namespace pelto::Guests
