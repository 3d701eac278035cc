#include "editor/Sharing.h"

#include "base/Utf8Text.h"
#include "core/model/UnicodeText.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace pelto {

std::optional<ShareMember::Role> ShareMember::roleFromRawValue(const std::string& raw) {
    if (raw == "owner")
        return Role::owner;
    if (raw == "edit")
        return Role::edit;
    if (raw == "view")
        return Role::view;
    return std::nullopt;
}

const char* ShareMember::rawValue(Role role) {
    switch (role) {
    case Role::owner:
        return "owner";
    case Role::edit:
        return "edit";
    case Role::view:
        return "view";
    }
    return "view";
}

namespace {

/// A name another account chose, read only as far as any reader keeps it.
icu::UnicodeString readName(std::string_view name) {
    const std::string_view kept = utf8Prefix(name, kReadTextCodePoints);
    return icu::UnicodeString::fromUTF8(icu::StringPiece(kept.data(), static_cast<int32_t>(kept.size())));
}

// Trims the code points `isSpace` accepts from both ends.
template <class Pred> icu::UnicodeString trimmed(const icu::UnicodeString& s, Pred isSpace) {
    int32_t begin = 0;
    int32_t end = s.length();
    while (begin < end && isSpace(s.char32At(begin)))
        begin += U16_LENGTH(s.char32At(begin));
    while (end > begin) {
        const int32_t last = s.moveIndex32(end, -1);
        if (!isSpace(s.char32At(last)))
            break;
        end = last;
    }
    return icu::UnicodeString(s, begin, end - begin); // a copy: `s` may be a temporary of the caller
}

} // namespace

std::string ShareMember::initial() const {
    return unicode::shownInitial(name);
}

std::optional<std::string> cleanProfileName(const std::optional<std::string>& name) {
    if (!name)
        return std::nullopt;
    icu::UnicodeString s = trimmed(readName(*name), [](UChar32 c) { return u_isUWhiteSpace(c) != 0; });
    if (s.isEmpty())
        return std::nullopt;
    if (s.countChar32() > 64)
        s.truncate(s.moveIndex32(0, 64));
    std::string out;
    s.toUTF8String(out);
    return out;
}

std::string ShareMember::shownName(const std::optional<std::string>& profile) const {
    const std::optional<std::string> cleaned = cleanProfileName(profile);
    if (pending && name != unknownName)
        return name;
    return cleaned ? *cleaned : name;
}

std::string ShareMember::nameHelp(const std::optional<std::string>& profile) const {
    const std::string shown = shownName(profile);
    if (shown == name || name == unknownName)
        return shown;
    return shown + " \u00B7 " + name;
}

std::optional<std::string> ShareMember::status() const {
    if (role == Role::owner || isMe)
        return std::nullopt;
    if (!pending)
        return "Joined";
    return notFound ? "Not found" : "Invited";
}

std::optional<std::string> ShareMember::statusHelp() const {
    if (role == Role::owner || isMe)
        return std::nullopt;
    if (!pending)
        return "Has opened the file";
    if (notFound)
        return "Your sharing service has no account for this address, so no invitation reaches them. Remove "
               "them and invite the address of their sharing account.";
    if (!emailed)
        return "Has access, but has not opened the file yet";
    if (inviteLink)
        return "Invitation sent by email. They get access when they open it in Pelto. Not there? It may be "
               "in their "
               "spam folder. Send them the invite link yourself: role menu \u203A Copy invite link.";
    return "Invitation sent by email. They get access when they open it in Pelto.";
}

std::string ShareMember::describeForLog() const {
    std::string out = "member " + id + " (" + rawValue(role) + ")";
    if (pending)
        out += " pending";
    if (emailed)
        out += inviteLink ? " emailed with link" : " emailed";
    return out;
}

void Sharing::setNotice(std::optional<std::string> v) {
    notice_ = std::move(v);
    Q_EMIT noticePublished(notice_);
    setNoticeLink(std::nullopt);
    setNoticeLinkFor(std::nullopt);
}

} // namespace pelto
