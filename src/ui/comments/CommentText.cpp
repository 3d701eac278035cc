#include "ui/comments/CommentText.h"

#include "core/document/styles/CommentMessage.h"
#include "mcp/CommentActivity.h"

#include <QRegularExpression>

namespace pelto::CommentText {

namespace {

bool startsMention(const QString& text, int at) {
    if (at > 0 && text.at(at - 1).isLetterOrNumber())
        return false;
    return at + 1 < text.size() &&
           (text.at(at + 1).isLetterOrNumber() || text.at(at + 1) == u'-' || text.at(at + 1) == u'_');
}

bool inMention(QChar c) {
    return c.isLetterOrNumber() || c == u'-' || c == u'_' || c.isMark();
}

} // namespace

QString markedUp(const std::string& text, const QString& mentionColor) {
    const QString source = QString::fromStdString(text);
    QString out;
    int i = 0;
    while (i < source.size()) {
        if (source.at(i) == u'@' && startsMention(source, i)) {
            int end = i + 1;
            while (end < source.size() && inMention(source.at(end)))
                ++end;
            out += QStringLiteral("<span style=\"color:%1\">").arg(mentionColor) +
                   source.mid(i, end - i).toHtmlEscaped() + QStringLiteral("</span>");
            i = end;
            continue;
        }
        int end = i + 1;
        while (end < source.size() && source.at(end) != u'@')
            ++end;
        out += source.mid(i, end - i).toHtmlEscaped();
        i = end;
    }
    out.replace(u'\n', QStringLiteral("<br>"));
    return out;
}

QString relativeDate(double seconds) {
    struct Unit {
        double length;
        const char* suffix;
    };
    static constexpr Unit units[] = {
        {365 * 86400.0, "y"}, {7 * 86400.0, "w"}, {86400, "d"}, {3600, "h"}, {60, "m"}};
    for (const Unit& unit : units)
        if (seconds >= unit.length)
            return QString::number(static_cast<long long>(seconds / unit.length)) +
                   QLatin1String(unit.suffix);
    return QStringLiteral("now");
}

const std::vector<Agent>& agents() {
    static const std::vector<Agent> list = [] {
        const QString names[] = {QStringLiteral("Claude"),      QStringLiteral("Codex"),
                                 QStringLiteral("Cursor"),      QStringLiteral("OpenCode"),
                                 QStringLiteral("Antigravity"), QStringLiteral("GitHub Copilot"),
                                 QStringLiteral("VS Code")};
        std::vector<Agent> out;
        for (AgentSetup::Agent a : AgentSetup::allCases) {
            if (a == AgentSetup::Agent::other)
                continue;
            out.push_back({a, QString::fromUtf8(AgentSetup::toString(a)).toLower().toStdString(),
                           names[static_cast<std::size_t>(a)]});
        }
        return out;
    }();
    return list;
}

std::optional<Agent> agent(const std::string& mention) {
    const std::string lower = QString::fromStdString(mention).toLower().toStdString();
    for (const Agent& a : agents())
        if (a.mention == lower)
            return a;
    return std::nullopt;
}

std::vector<Agent> suggestions(const QString& prefix) {
    const std::string lower = prefix.toLower().toStdString();
    std::vector<Agent> out;
    for (const Agent& a : agents())
        if (a.mention.starts_with(lower))
            out.push_back(a);
    return out;
}

std::optional<Typing> typingMention(const QString& text, int caret) {
    caret = std::clamp(caret, 0, static_cast<int>(text.size()));
    int at = caret;
    while (at > 0 && inMention(text.at(at - 1)))
        --at;
    if (at == 0 || text.at(at - 1) != u'@')
        return std::nullopt;
    --at;
    if (at > 0 && text.at(at - 1).isLetterOrNumber())
        return std::nullopt;
    return Typing{at, text.mid(at + 1, caret - at - 1)};
}

std::vector<AgentStatus> status(const CommentActivity& activity, const std::string& thread, double now) {
    std::vector<AgentStatus> out;
    const auto it = activity.working().find(thread);
    if (it == activity.working().end())
        return out;
    for (const auto& [mention, work] : it->second) {
        const double patience = work.focused ? focusedWorkingFor : workingFor;
        const double remaining = patience - (now - work.lastActive);
        out.push_back({mention, work.step, remaining > 0, std::max(remaining, 0.0)});
    }
    return out;
}

} // namespace pelto::CommentText
