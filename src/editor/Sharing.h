#pragma once

// The state behind one document's share panel and the texts of its member rows. The share
// controller writes it; the panel reads it. Invitation links (`ShareMember::inviteLink`,
// `noticeLink`) are bearer secrets: they are shown to the user but never written to a log line,
// which is why nothing here logs and `describeForLog` leaves them out.

#include <QObject>

#include <optional>
#include <string>
#include <vector>

namespace pelto {

struct ShareMember {
    enum class Role { owner, edit, view };
    [[nodiscard]] static std::optional<Role> roleFromRawValue(const std::string& raw);
    [[nodiscard]] static const char* rawValue(Role role);
    static constexpr const char* unknownName = "Someone";

    std::string id;
    std::string name = unknownName;
    Role role = Role::view;
    bool pending = false;
    bool isMe = false;
    std::optional<std::string> user;
    /// The account's own identity, shown with whatever name it chose: its login, or before an account
    /// is known the address it was invited at (which only the account given it can answer).
    std::optional<std::string> identity;
    bool notFound = false;
    bool emailed = false;
    std::optional<std::string> inviteLink;

    /// The first character of the name that shows, upper-cased (`unicode::shownInitial`); "?" when none.
    [[nodiscard]] std::string initial() const;
    [[nodiscard]] std::string shownName(const std::optional<std::string>& profile) const;
    [[nodiscard]] std::string nameHelp(const std::optional<std::string>& profile) const;
    [[nodiscard]] std::optional<std::string> status() const;
    [[nodiscard]] std::optional<std::string> statusHelp() const;
    /// A line for logs: id, role and flags, never the invitation link or the address.
    [[nodiscard]] std::string describeForLog() const;

    bool operator==(const ShareMember&) const = default;
};

/// A person's display name as stored: trimmed of white space and line breaks, at most 64 characters,
/// none when empty.
[[nodiscard]] std::optional<std::string> cleanProfileName(const std::optional<std::string>& name);

/// Published fields announce every assignment (equal values included) with "<field>Published"
/// carrying the new value, after the store.
class Sharing final : public QObject {
    Q_OBJECT
public:
    static constexpr double refreshInterval = 10;

    explicit Sharing(QObject* parent = nullptr) : QObject(parent) {}

    [[nodiscard]] bool isShared() const { return isShared_; }
    void setShared(bool v) {
        isShared_ = v;
        Q_EMIT isSharedPublished(v);
    }
    [[nodiscard]] const std::vector<ShareMember>& members() const { return members_; }
    void setMembers(std::vector<ShareMember> v) {
        members_ = std::move(v);
        Q_EMIT membersPublished(members_);
    }
    [[nodiscard]] bool isOwner() const { return isOwner_; }
    void setOwner(bool v) {
        isOwner_ = v;
        Q_EMIT isOwnerPublished(v);
    }
    [[nodiscard]] const std::optional<std::string>& linkAccess() const { return linkAccess_; }
    void setLinkAccess(std::optional<std::string> v) {
        linkAccess_ = std::move(v);
        Q_EMIT linkAccessPublished(linkAccess_);
    }
    [[nodiscard]] bool busy() const { return busy_; }
    void setBusy(bool v) {
        busy_ = v;
        Q_EMIT busyPublished(v);
    }
    [[nodiscard]] bool inviting() const { return inviting_; }
    void setInviting(bool v) {
        inviting_ = v;
        Q_EMIT invitingPublished(v);
    }
    /// The document's changes wait for the sharing store, which keeps answering busy.
    [[nodiscard]] bool waitsForStore() const { return waitsForStore_; }
    void setWaitsForStore(bool v) {
        waitsForStore_ = v;
        Q_EMIT waitsForStorePublished(v);
    }
    bool panelOpen = false;
    bool problemUnseen = false;
    [[nodiscard]] const std::optional<std::string>& problem() const { return problem_; }
    void setProblem(std::optional<std::string> v) {
        problem_ = std::move(v);
        Q_EMIT problemPublished(problem_);
    }
    [[nodiscard]] const std::optional<std::string>& notice() const { return notice_; }
    /// Stores the notice, then clears `noticeLink` and `noticeLinkFor`: a writer that offers a link
    /// assigns the notice first.
    void setNotice(std::optional<std::string> v);
    [[nodiscard]] const std::optional<std::string>& noticeLink() const { return noticeLink_; }
    void setNoticeLink(std::optional<std::string> v) {
        noticeLink_ = std::move(v);
        Q_EMIT noticeLinkPublished(noticeLink_);
    }
    [[nodiscard]] const std::optional<std::string>& noticeLinkFor() const { return noticeLinkFor_; }
    void setNoticeLinkFor(std::optional<std::string> v) {
        noticeLinkFor_ = std::move(v);
        Q_EMIT noticeLinkForPublished(noticeLinkFor_);
    }

Q_SIGNALS:
    void isSharedPublished(bool);
    void membersPublished(const std::vector<ShareMember>& members);
    void isOwnerPublished(bool);
    void linkAccessPublished(const std::optional<std::string>&);
    void busyPublished(bool);
    void invitingPublished(bool);
    void waitsForStorePublished(bool);
    void problemPublished(const std::optional<std::string>&);
    void noticePublished(const std::optional<std::string>&);
    void noticeLinkPublished(const std::optional<std::string>&);
    void noticeLinkForPublished(const std::optional<std::string>&);

private:
    bool isShared_ = false;
    std::vector<ShareMember> members_;
    bool isOwner_ = true;
    std::optional<std::string> linkAccess_;
    bool busy_ = false;
    bool inviting_ = false;
    bool waitsForStore_ = false;
    std::optional<std::string> problem_;
    std::optional<std::string> notice_;
    std::optional<std::string> noticeLink_;
    std::optional<std::string> noticeLinkFor_;
};

} // namespace pelto
