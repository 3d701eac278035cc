#include "services/Inbox.h"

#include "services/SettingsStore.h"

#include "base/Utf8Text.h"
#include "core/model/UnicodeText.h"

#include <QString>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace pelto {

namespace {

QString fromUtf8(std::string_view text) {
    text = utf8Prefix(text, kReadTextCodePoints);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The first `count` user-perceived characters of `text`.
QString firstCharacters(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text;
        end = next;
    }
    return text.left(end);
}

bool isLineBreakOrControl(char32_t c) {
    if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029)
        return true;
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

QString trimHorizontal(const QString& text) {
    auto horizontal = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && horizontal(text[begin]))
        ++begin;
    while (end > begin && horizontal(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

bool nameHoldsAddress(std::string_view name) {
    // Compatibility forms first: a fullwidth "＠" reads as the "@" it stands for.
    const QString text =
        QString::fromUtf8(name.data(), qsizetype(name.size())).normalized(QString::NormalizationForm_KC);
    return text.contains(u'@') || text.contains(u'<') || text.contains(u'>');
}

std::optional<std::string> cleanPersonName(std::string_view name) {
    const QString trimmed = fromUtf8(name).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return firstCharacters(trimmed, 64).toStdString();
}

std::string personInitial(std::string_view name) {
    return unicode::shownInitial(name);
}

std::string trimHorizontalSpace(std::string_view text) {
    return trimHorizontal(fromUtf8(text)).toStdString();
}

// ---- InviteNotice

InviteNotice InviteNotice::make(std::string id, std::string_view title, std::string_view from,
                                std::optional<std::string> fromUser, bool canEdit, double date) {
    std::string sender = oneLine(from);
    if (sender.empty())
        sender = unknownSender;
    return {std::move(id), oneLine(title), std::move(sender), std::move(fromUser), canEdit, date};
}

std::string InviteNotice::oneLine(std::string_view text) {
    QString spaced;
    for (char32_t c : fromUtf8(text).toUcs4()) {
        if (isLineBreakOrControl(c))
            spaced += u' ';
        else
            spaced += QString::fromUcs4(&c, 1);
    }
    const QStringList pieces = spaced.split(u' ', Qt::SkipEmptyParts);
    return firstCharacters(pieces.join(u' '), 200).toStdString();
}

std::string InviteNotice::initial() const {
    return personInitial(from);
}

std::string InviteNotice::shownFrom(const std::optional<std::string>& profile) const {
    if (from == unknownSender && profile)
        if (std::optional<std::string> name = cleanPersonName(*profile))
            return *name;
    return from;
}

// ---- Inbox

Inbox::Inbox(SettingsStore& settings, QObject* parent) : QObject(parent), settings_(settings) {
    if (std::optional<SettingArray> stored = settings_.array("PeltoInboxSeen"))
        for (const SettingValue& value : *stored)
            if (const auto* id = value.as<std::string>())
                seen_.insert(*id);
}

int Inbox::unread() const {
    return static_cast<int>(std::count_if(invites_.begin(), invites_.end(),
                                          [&](const InviteNotice& n) { return seen_.count(n.id) == 0; }));
}

void Inbox::set(std::vector<InviteNotice> invites) {
    std::stable_sort(invites.begin(), invites.end(), [](const InviteNotice& a, const InviteNotice& b) {
        return a.date != b.date ? a.date > b.date : a.id < b.id;
    });
    if (invites != invites_) {
        invites_ = std::move(invites);
        Q_EMIT invitesPublished();
    }
    std::set<std::string> ids;
    for (const InviteNotice& n : invites_)
        ids.insert(n.id);
    if (std::any_of(seen_.begin(), seen_.end(), [&](const std::string& id) { return ids.count(id) == 0; })) {
        std::set<std::string> kept;
        std::set_intersection(seen_.begin(), seen_.end(), ids.begin(), ids.end(),
                              std::inserter(kept, kept.end()));
        storeSeen(std::move(kept));
    }
    std::erase_if(busy, [&](const std::string& id) { return ids.count(id) == 0; });
    std::erase_if(problems, [&](const auto& entry) { return ids.count(entry.first) == 0; });
}

void Inbox::remove(const std::string& id) {
    std::vector<InviteNotice> rest = invites_;
    std::erase_if(rest, [&](const InviteNotice& n) { return n.id == id; });
    set(std::move(rest));
}

void Inbox::markSeen() {
    std::set<std::string> all = seen_;
    for (const InviteNotice& n : invites_)
        all.insert(n.id);
    if (all.size() != seen_.size())
        storeSeen(std::move(all));
}

void Inbox::storeSeen(std::set<std::string> seen) {
    seen_ = std::move(seen);
    Q_EMIT seenPublished();
    SettingArray stored; // a std::set iterates in ascending order
    for (const std::string& id : seen_)
        stored.emplace_back(id);
    settings_.set("PeltoInboxSeen", SettingValue(std::move(stored)));
}

} // namespace pelto
