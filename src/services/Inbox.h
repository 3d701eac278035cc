#pragma once

// The invitations to shared files that other people sent the user, for the Home bell and its
// notifications panel. The inbox neither fetches nor answers invitations: the Home inbox controller
// fills it, sets its hooks and marks progress in it; the panel reads it and calls the hooks.
//
// The ids the user has seen survive restarts under "PeltoInboxSeen" (ascending); every `set` forgets
// the seen ids, answers under way and problems of invitations no longer listed.

#include <QObject>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

class SettingsStore;

/// A person's name as profiles, the directory and invitations keep it: white space and newlines
/// trimmed from both ends, at most 64 user-perceived characters; nothing when nothing is left.
[[nodiscard]] std::optional<std::string> cleanPersonName(std::string_view name);
/// The first user-perceived character of `name` that shows, upper-cased (which may give more than one
/// letter): what draws nothing before it (white space, a direction override) is passed over
/// (`unicode::shownInitial`); "?" for a name of which nothing shows.
[[nodiscard]] std::string personInitial(std::string_view name);
/// `text` without the space separators and tabs at either end; newlines stay.
[[nodiscard]] std::string trimHorizontalSpace(std::string_view text);
/// Whether a name someone chose holds what an address is written with, "@", "<" or ">", in any of their
/// compatibility forms ("＠", "＜", "﹥"), so that it may pass for an address. Shown beside that
/// person's own account, the account comes first then (the share panel, the inbox).
[[nodiscard]] bool nameHoldsAddress(std::string_view name);

struct InviteNotice {
    static constexpr std::string_view unknownSender = "Someone";

    std::string id;
    std::string title;
    std::string from;
    std::optional<std::string> fromUser;
    bool canEdit = false;
    double date = 0; // seconds since 2001

    /// Stores `title` and `from` in their one-line form; a sender naming nobody is "Someone".
    static InviteNotice make(std::string id, std::string_view title, std::string_view from,
                             std::optional<std::string> fromUser, bool canEdit, double date);
    bool operator==(const InviteNotice&) const = default;

    /// Newlines, control and format characters become spaces, runs of spaces collapse, the ends are
    /// trimmed and at most 200 user-perceived characters are kept.
    [[nodiscard]] static std::string oneLine(std::string_view text);
    /// The first character of the sender that shows, upper-cased; "?" for a blank sender.
    [[nodiscard]] std::string initial() const;
    /// The directory's name for an unnamed sender, else the sender as the invitation names it.
    [[nodiscard]] std::string shownFrom(const std::optional<std::string>& profile) const;
};

class Inbox final : public QObject {
    Q_OBJECT
public:
    explicit Inbox(SettingsStore& settings, QObject* parent = nullptr);

    [[nodiscard]] const std::vector<InviteNotice>& invites() const { return invites_; }
    [[nodiscard]] const std::set<std::string>& seen() const { return seen_; }
    [[nodiscard]] int unread() const;

    /// Replaces the list (newest first, equal dates by id) and prunes seen, busy and problems to it.
    void set(std::vector<InviteNotice> invites);
    void remove(const std::string& id);
    /// Marks every listed invitation as seen.
    void markSeen();

    // Written by the inbox controller, read by the panel.
    std::set<std::string> busy;
    std::map<std::string, std::string> problems;
    bool loading = false;
    bool available = true;

    std::function<void(const InviteNotice&)> accept = [](const InviteNotice&) {};
    std::function<void(const InviteNotice&)> decline = [](const InviteNotice&) {};
    std::function<void()> opened = [] {};

Q_SIGNALS:
    void invitesPublished();
    void seenPublished();
    /// A request to close the notifications panel.
    void closeRequested();

private:
    void storeSeen(std::set<std::string> seen);

    SettingsStore& settings_;
    std::vector<InviteNotice> invites_;
    std::set<std::string> seen_;
};

} // namespace pelto
