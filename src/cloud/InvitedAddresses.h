#pragma once

// Which address was typed for which participant of each shared project, kept in the settings under
// "PeltoShareInvitedAddresses": a participant who has not accepted yet carries no name of its own.

#include <map>
#include <optional>
#include <set>
#include <string>

namespace pelto {

class SettingsStore;

class InvitedAddresses {
public:
    /// The most projects kept, and the most characters kept of an address.
    static constexpr std::size_t limit = 200;

    explicit InvitedAddresses(SettingsStore& settings) : settings_(settings) {}

    [[nodiscard]] std::map<std::string, std::string> addresses(const std::string& zone) const;
    /// Participant IDs whose address was not found to belong to an account.
    [[nodiscard]] std::set<std::string> unchecked(const std::string& zone) const;
    void remember(const std::string& address, const std::string& participant, const std::string& zone,
                  bool found, double now);
    void keep(const std::set<std::string>& only, const std::string& zone);
    void forget(const std::string& zone);

    struct Project {
        std::map<std::string, std::string> people;
        double touched = 0;
        std::optional<std::set<std::string>> found;
    };

private:
    /// Every readable project; an unreadable one is left out, never the whole map.
    [[nodiscard]] std::map<std::string, Project> read() const;
    void write(std::map<std::string, Project> map);

    SettingsStore& settings_;
};

} // namespace pelto
