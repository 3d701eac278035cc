#pragma once

// The owner's record of invitations sent by e-mail, per project ("PeltoEmailInvites"), open for 14
// days after sending; and the recipient's tokens that wait for the owner ("PeltoPendingJoins").

#include "editor/Sharing.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class SettingsStore;

class EmailInvites {
public:
    static constexpr double validity = 1'209'600;
    static constexpr double kept = 2'592'000;
    static constexpr const char* memberPrefix = "email:";

    struct Entry {
        std::string id;
        std::string email;
        bool canEdit = false;
        double sent = 0; ///< seconds since 1970
        std::optional<std::string> link;
        bool operator==(const Entry&) const = default;
    };

    explicit EmailInvites(SettingsStore& settings) : settings_(settings) {}

    [[nodiscard]] std::vector<Entry> entries(const std::string& zone, double now) const;
    [[nodiscard]] bool hasOpen(double now) const;
    [[nodiscard]] std::optional<std::pair<std::string, Entry>> entry(const std::string& id) const;
    void add(const Entry& entry, const std::string& zone);
    void setCanEdit(bool canEdit, const std::string& id);
    void remove(const std::string& id);
    void forget(const std::string& zone);
    void removeExpired(double now);
    [[nodiscard]] std::vector<ShareMember> members(const std::string& zone, double now) const;
    static void markSent(double now, SettingsStore& settings);
    [[nodiscard]] static bool sentRecently(double now, SettingsStore& settings);

private:
    using Map = std::map<std::string, std::vector<Entry>>;
    /// Every readable entry; an unreadable one is left out, never the rest.
    [[nodiscard]] Map read() const;
    void write(Map map);

    SettingsStore& settings_;
};

class PendingJoins {
public:
    static constexpr std::size_t limit = 20;
    explicit PendingJoins(SettingsStore& settings) : settings_(settings) {}
    [[nodiscard]] std::vector<std::string> tokens() const;
    void add(const std::string& token);
    void remove(const std::string& token);

private:
    void write(const std::vector<std::string>& tokens);
    SettingsStore& settings_;
};

} // namespace pelto
