#pragma once

// What the "Sharing Account…" sheet reads and writes: the store choice in the settings ("PeltoCloud"),
// the account's password among the kept secrets, never in the settings, and the live links' STUN
// server ("PeltoStunServer", read as each link is made).

#include "ui/sharing/SharingAccountSheet.h"

#include <filesystem>
#include <optional>
#include <string>

class QWidget;

namespace pelto {

class SecretKeeper;
class SettingsStore;

namespace SharingAccountSettings {

/// What became of the store the session chose.
enum class Store { open, refused, notReached };
/// The saved choice as the sheet shows it (a store named by options the sheet does not write shows
/// its server and login), and what became of the session's store.
[[nodiscard]] SharingAccountSheet::Account current(const SettingsStore& settings, SecretKeeper& secrets,
                                                   Store store = Store::open);
/// Stores a server and login as the PostgreSQL store's options, or this computer's store for an empty
/// server, and keeps the password when one was typed. The password is kept first: when that fails
/// nothing is changed and the answer says so.
[[nodiscard]] std::optional<QString> save(SettingsStore& settings, SecretKeeper& secrets,
                                          const QString& server, const QString& login,
                                          const std::optional<QString>& password);
/// The whole sheet: the STUN server is checked first, and nothing is stored when any part is refused.
[[nodiscard]] std::optional<QString> save(SettingsStore& settings, SecretKeeper& secrets,
                                          const SharingAccountSheet::Choice& choice);

inline constexpr const char* stunServerKey = "PeltoStunServer";
/// The STUN server the live links ask, as stored ("host:port"); empty: none.
[[nodiscard]] std::string stunServer(const SettingsStore& settings);
/// Shows the sheet over `window`, its secrets where `dataHome` keeps them.
void present(QWidget& window, SettingsStore& settings, const std::filesystem::path& dataHome,
             Store store = Store::open);

} // namespace SharingAccountSettings
} // namespace pelto
