#pragma once

// What the comment views say, apart from how they draw it: message texts with their @mentions
// marked, short relative dates, the agents a person can mention and what each is doing on a thread.

#include "editor/AgentSetup.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace pelto {

class CommentActivity;

namespace CommentText {

/// `text` as rich text that shows exactly the characters written, with each @mention (as comment
/// messages find them) in `mentionColor` (a "#RRGGBB" name). Line breaks stay line breaks.
[[nodiscard]] QString markedUp(const std::string& text, const QString& mentionColor);

/// A date `seconds` before now, short: "now" under a minute, then "5m", "3h", "2d", "4w", and past a
/// year "1y". Dates in the future read "now".
[[nodiscard]] QString relativeDate(double seconds);

/// An agent a person can mention.
struct Agent {
    AgentSetup::Agent app;
    std::string mention; ///< lower case, without "@" ("claude", "opencode")
    QString name;        ///< as shown ("Claude", "GitHub Copilot")
};
/// Every known agent, in the order the set-up offers them.
[[nodiscard]] const std::vector<Agent>& agents();
/// The agent mentioned as `mention` (any case), or none.
[[nodiscard]] std::optional<Agent> agent(const std::string& mention);
/// The agents whose mention begins with `prefix` (any case), in order.
[[nodiscard]] std::vector<Agent> suggestions(const QString& prefix);
/// The mention being typed when the caret stands at `caret` of `text`: where its "@" is and what
/// follows it up to the caret. None when the caret is not inside a mention (an "@" after a letter
/// or number starts none).
struct Typing {
    int at = 0;
    QString prefix;
};
[[nodiscard]] std::optional<Typing> typingMention(const QString& text, int caret);

/// One agent's work on a thread as the window shows it.
struct AgentStatus {
    std::string mention;
    std::string step;
    bool working = false;
    /// Seconds until a working agent counts as stopped.
    double remaining = 0;
    bool operator==(const AgentStatus&) const = default;
};
/// Seconds without a tool call after which an agent counts as stopped, and the longer patience for
/// an agent sent to the thread itself.
inline constexpr double workingFor = 45;
inline constexpr double focusedWorkingFor = 180;
/// The agents with a record on `thread`, by mention name.
[[nodiscard]] std::vector<AgentStatus> status(const CommentActivity& activity, const std::string& thread,
                                              double now);

} // namespace CommentText
} // namespace pelto
