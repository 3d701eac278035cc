#pragma once

// The one object that ties the MCP server to the running program: it owns the loopback HTTP server
// and the JSON-RPC endpoint, keeps the hooks through which the program lists, creates, opens and
// shows documents, gives every open document a stable id ("doc-" and a number), resolves the document
// references agents send, keeps MCP sessions (session id -> client name), remembers the client and
// scope of the request being handled, and publishes the server status. Everything runs on the main
// thread.
//
// Whoever opens a document owns its Editor; the host holds editors only weakly.

#include "editor/Editor.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelto {

class MCPEndpoint;
class MCPHTTPServer;
class SettingsStore;

class MCPHost final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* serverName = "pelto";
    static constexpr const char* version = "0.1.0";
    static constexpr std::uint16_t defaultPort = 29331;

    enum class State { stopped, starting, running, failed };

    /// `settings` (may be null) holds "PeltoMCPPort" and "PeltoMCPSessions".
    explicit MCPHost(SettingsStore* settings = nullptr, QObject* parent = nullptr);
    ~MCPHost() override;

    // Hooks installed by the program.
    std::function<std::vector<Editor*>()> documents = [] { return std::vector<Editor*>{}; };
    std::function<Editor*()> activeDocument = [] { return static_cast<Editor*>(nullptr); };
    std::function<Editor*()> newDocument;
    std::function<void(Editor*)> showDocument;
    std::function<Editor*(const std::string& path)> openDocument;
    /// The comment author id of the local user ("user:..."), when known: only this user's own
    /// mentions of an agent start a headless answer.
    std::optional<std::string> localAuthorID;

    /// The port from "PeltoMCPPort" when it lies in 1024...65535, else 29331.
    [[nodiscard]] static std::uint16_t port(const SettingsStore* settings);
    [[nodiscard]] static std::string endpointURL(std::uint16_t port);

    /// Starts the server on `port` (or the configured port) with the installation's token, or the given
    /// one. A port of 0 lets the system choose (tests).
    void start(std::optional<std::uint16_t> port = std::nullopt,
               std::optional<std::string> token = std::nullopt);
    void stop();
    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] const std::string& failure() const { return failure_; }
    /// The port the running server listens on.
    [[nodiscard]] std::uint16_t listeningPort() const;
    [[nodiscard]] MCPHTTPServer* server() const { return server_; }
    [[nodiscard]] MCPEndpoint& endpoint();
    [[nodiscard]] const std::map<std::string, double>& clients() const { return clients_; }
    void noteClient(const std::string& name);

    [[nodiscard]] std::string documentID(Editor* editor);
    [[nodiscard]] Json describeDocument(Editor* editor);
    [[nodiscard]] Editor* findDocument(const std::string& reference);

    /// A scope is the credential of one headless agent run: a fresh random id that the run sends as
    /// its bearer token, which binds every request it makes to that one document.
    std::string openScope(Editor* editor);
    void closeScope(const std::string& id);
    [[nodiscard]] Editor* scopedEditor(const std::string& id) const;
    [[nodiscard]] bool isScope(const std::string& id) const { return scopes_.contains(id); }

    // Comment waits of clients (wait_for_comments, the agent runner).
    void beginListening(const std::string& client);
    void endListening(const std::string& client);
    /// Waiting now, or stopped waiting less than `grace` seconds ago.
    [[nodiscard]] bool isListening(const std::string& client, double grace) const;
    /// Every client that has waited for comments in this launch.
    [[nodiscard]] std::vector<std::string> listenedClients() const;
    /// The mentions ("<thread id>/<message id>") already reported to an agent, by mention name.
    [[nodiscard]] std::set<std::string>& deliveredMentions(const std::string& mentionName) {
        return delivered_[mentionName];
    }

    /// The clock of comment waits and activity (the system clock unless a test gives another).
    void setClock(std::shared_ptr<EditorClock> clock) { clock_ = std::move(clock); }
    [[nodiscard]] EditorClock& clock() const { return *clock_; }

    std::optional<std::string> currentClient;
    std::optional<std::string> currentScope;

    std::string openSession(const std::string& client);
    /// The client name of an initialize request.
    [[nodiscard]] static std::optional<std::string> initializeClient(const Json& message);

    using Reply =
        std::function<void(std::optional<QByteArray>, std::vector<std::pair<std::string, std::string>>)>;
    /// Handles one POST body with its lower-cased headers; `reply` gets the body (or none) and the
    /// extra headers.
    void handle(const QByteArray& body, const std::map<std::string, std::string>& headers, Reply reply);
    /// The same for a body already read as JSON (nothing: it is not JSON).
    void handle(std::optional<Json> message, const std::map<std::string, std::string>& headers, Reply reply);

Q_SIGNALS:
    void stateChanged();
    /// A client name joined `clients`.
    void clientsChanged();

private:
    struct Entry {
        QPointer<Editor> editor;
        int number;
    };
    void saveSessions();
    [[nodiscard]] double now() const { return clock_->now(); }

    SettingsStore* settings_;
    MCPEndpoint* endpoint_ = nullptr;
    MCPHTTPServer* server_ = nullptr;
    State state_ = State::stopped;
    std::string failure_;
    std::map<std::string, double> clients_;
    std::map<std::string, QPointer<Editor>> scopes_;
    std::map<std::string, std::string> sessionClients_;
    std::vector<Entry> entries_;
    int nextNumber_ = 1;
    std::map<std::string, int> waiting_;
    std::map<std::string, double> lastWaited_;
    std::map<std::string, std::set<std::string>> delivered_;
    std::shared_ptr<EditorClock> clock_ = EditorClock::system();
};

} // namespace pelto
