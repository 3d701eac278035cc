#pragma once

// Which agent works on which comment thread, and what it is doing: the "working" lines of comment
// threads read these records. One instance per process (`shared`), touched only on the main thread.
// A record lives while its agent keeps calling tools; one idle for ten minutes is pruned.

#include <QObject>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class CommentActivity final : public QObject {
    Q_OBJECT
public:
    struct Work {
        double since = 0;      ///< when the agent started on the thread
        double lastActive = 0; ///< its last tool call touching the thread
        std::string step;      ///< the short progress text shown ("Adding layers")
        bool focused = false;  ///< the agent was sent to this thread (not merely near it)
        bool operator==(const Work&) const = default;
    };
    /// thread id -> agent mention name -> record
    using Map = std::map<std::string, std::map<std::string, Work>>;

    /// The progress texts shown for tool calls.
    struct Steps {
        static constexpr const char* reading = "Reading the comment";
        static constexpr const char* looking = "Looking at the canvas";
        static constexpr const char* working = "Working on it";
        /// The step a tool call moves its agent to, or none for tools that leave the step as it is.
        [[nodiscard]] static std::optional<std::string> step(const std::string& tool);
    };

    static constexpr double staleAfter = 600;

    [[nodiscard]] static CommentActivity& shared();

    [[nodiscard]] const Map& working() const { return working_; }
    [[nodiscard]] const Work* work(const std::string& thread, const std::string& agent) const;
    /// Drops records whose last activity lies `staleAfter` seconds or more before `now`.
    void prune(double now);
    /// Starts (or restarts) the agent's record on the thread.
    void begin(const std::string& thread, const std::string& agent, bool focused, const std::string& step,
               double now);
    /// Marks the agent active on those of `threads` where it has a record that is focused, or where it
    /// has a record on only one of them; sets the step when one is given. Prunes first.
    void touch(const std::string& agent, const std::vector<std::string>& threads,
               const std::optional<std::string>& step, double now);
    /// Marks an existing record active now and focused; false when there is none fresher than `window`
    /// seconds (`focusedWindow` for a focused record).
    bool refresh(const std::string& thread, const std::string& agent, double window, double focusedWindow,
                 double now);
    void end(const std::string& thread, const std::string& agent);
    void clear();

Q_SIGNALS:
    void changed();

private:
    Map working_;
};

} // namespace pelto
