#pragma once

// Answers comment mentions with coding agents run headless. Once a second the runner looks through the
// open documents for unresolved threads in which the local user mentions an agent that has answering
// switched on; each such thread gets a job. A job waits a moment (the user may still be writing), is
// queued, and runs when no other run is going: the agent's command-line tool is started as a child
// process with an argument list (never through a shell) and a credential that the MCP host issued for
// this one run, which confines every call of the run to the document of the thread. The run's output
// goes to a log file; logs older than a week are removed when the runner starts.
//
// Which program and arguments start an agent is the agent set-up's business (`launcher`); the comment
// text never reaches the command line except as one argument inside the prompt, so it stays data.

#include "editor/AgentSetup.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QProcess;

namespace pelto {

class MCPHost;

class AgentRunner final : public QObject {
    Q_OBJECT
public:
    /// What one run is for; the launcher turns it into a command line.
    struct RunRequest {
        AgentSetup::Agent agent;
        std::string thread;
        std::string document;   ///< the document's id ("doc-2")
        std::string endpoint;   ///< the MCP address
        std::string credential; ///< the run's bearer token (also in PELTO_MCP_TOKEN)
        std::string prompt;
    };
    struct Launch {
        QString program;
        QStringList arguments;
    };
    enum class State { waiting, queued, running };
    struct Job {
        std::string thread;
        AgentSetup::Agent agent;
        State state = State::waiting;
        double since = 0;                  ///< when the job entered its state
        std::vector<std::string> mentions; ///< the message ids it answers
        std::string scope;                 ///< while running
        QProcess* process = nullptr;       ///< while running
    };

    /// A new mention waits this long before its job is queued.
    static constexpr double settleDelay = 3;
    /// A run taking longer is stopped.
    static constexpr double longestRun = 900;
    /// An agent the user has listening in an interactive session answers there, not headless.
    static constexpr double listeningGrace = 120;
    static constexpr double logLifetimeDays = 7;

    [[nodiscard]] static AgentRunner& shared();
    explicit AgentRunner(QObject* parent = nullptr);
    ~AgentRunner() override;

    /// Starts the repeating tick once; does nothing while it already runs.
    void start(MCPHost* host);
    /// Stops the tick and drops all work.
    void stop();
    /// Drops the waiting, queued and running work of one thread, or of every thread.
    void cancel(const std::optional<std::string>& thread = std::nullopt);
    [[nodiscard]] bool isRunning() const { return timer_.isActive(); }
    [[nodiscard]] MCPHost* host() const { return host_.data(); }
    [[nodiscard]] double startTime() const { return startTime_; }
    [[nodiscard]] const std::vector<Job>& jobs() const { return jobs_; }

    /// Builds the command line of an agent, or none when it cannot be run headless.
    std::function<std::optional<Launch>(const RunRequest&)> launcher;
    /// Where run logs go (a folder of the program's data by default).
    QString logFolder;

    void setAnswering(AgentSetup::Agent agent, bool on);
    [[nodiscard]] bool isAnswering(AgentSetup::Agent agent) const { return answering_.contains(agent); }
    /// The agents whose tool was found on this machine at the last refresh.
    [[nodiscard]] const std::set<AgentSetup::Agent>& available() const { return available_; }
    void refreshAvailable();

    /// One turn of the runner (the timer's; tests call it directly).
    void tick();

Q_SIGNALS:
    void changed();

private:
    void discover(double now);
    void launch(Job& job, double now);
    void finished(QProcess* process);
    void removeOldLogs() const;
    [[nodiscard]] double now() const;

    QPointer<MCPHost> host_;
    QTimer timer_;
    double startTime_ = 0;
    std::set<AgentSetup::Agent> answering_;
    std::set<AgentSetup::Agent> available_;
    std::vector<Job> jobs_;
    /// thread id + "/" + message id of every mention a run was started for, so it is answered once.
    std::set<std::string> attempted_;
};

} // namespace pelto
