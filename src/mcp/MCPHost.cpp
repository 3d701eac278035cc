#include "mcp/MCPHost.h"
#include "mcp/AsciiText.h"

#include "mcp/AccessToken.h"
#include "mcp/AgentRunner.h"
#include "mcp/MCPEndpoint.h"
#include "mcp/MCPHTTPServer.h"
#include "services/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>

namespace pelto {

namespace {

std::string freshUUID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
}

std::string standardPath(const std::string& path) {
    return QDir::cleanPath(QFileInfo(QString::fromStdString(path)).absoluteFilePath()).toStdString();
}

} // namespace

MCPHost::MCPHost(SettingsStore* settings, QObject* parent) : QObject(parent), settings_(settings) {
    if (settings_) {
        if (auto stored = settings_->dictionary("PeltoMCPSessions")) {
            for (const auto& [id, value] : *stored) {
                const auto* name = std::get_if<std::string>(&value.value);
                if (!name) {
                    sessionClients_.clear();
                    break;
                }
                sessionClients_[id] = *name;
            }
        }
    }
}

MCPHost::~MCPHost() {
    if (AgentRunner::shared().host() == this)
        AgentRunner::shared().stop();
}

std::uint16_t MCPHost::port(const SettingsStore* settings) {
    const std::int64_t stored = settings ? settings->integer("PeltoMCPPort").value_or(0) : 0;
    return stored >= 1024 && stored <= 65535 ? static_cast<std::uint16_t>(stored) : defaultPort;
}

std::string MCPHost::endpointURL(std::uint16_t port) {
    return "http://127.0.0.1:" + std::to_string(port) + "/mcp";
}

MCPEndpoint& MCPHost::endpoint() {
    if (!endpoint_)
        endpoint_ = new MCPEndpoint(this, this);
    return *endpoint_;
}

void MCPHost::noteClient(const std::string& name) {
    const bool added = !clients_.contains(name);
    clients_[name] = now();
    // The panels list who connected, not when: a new name is news, another request of one is not.
    if (added)
        Q_EMIT clientsChanged();
}

void MCPHost::start(std::optional<std::uint16_t> port, std::optional<std::string> token) {
    if (server_)
        return;
    state_ = State::starting;
    Q_EMIT stateChanged();
    if (!token)
        token = AccessToken::loadOrCreate();
    if (!token) {
        state_ = State::failed;
        failure_ = "The MCP access token could not be stored in " + AccessToken::path();
        Q_EMIT stateChanged();
        return;
    }
    QPointer<MCPHost> self(this);
    auto handler = [self](const HttpRequest& request, MCPHTTPServer::Reply reply) {
        if (!self)
            return reply(std::nullopt, {});
        if (request.json)
            self->handle(std::move(*request.json), request.headers, std::move(reply));
        else
            self->handle(request.body, request.headers, std::move(reply));
    };
    MCPHTTPServer::Options options{*token};
    // A headless run's scope credential opens the door too, but only to its own document.
    options.acceptsCredential = [self](const std::string& credential) {
        return self && self->isScope(credential);
    };
    server_ = new MCPHTTPServer(port.value_or(MCPHost::port(settings_)), std::move(options),
                                std::move(handler), this);
    if (!server_->start()) {
        failure_ = server_->errorText();
        delete server_;
        server_ = nullptr;
        state_ = State::failed;
    } else {
        state_ = State::running;
        AgentRunner::shared().start(this);
    }
    Q_EMIT stateChanged();
}

void MCPHost::stop() {
    if (server_) {
        server_->stop();
        server_->deleteLater();
        server_ = nullptr;
    }
    state_ = State::stopped;
    if (AgentRunner::shared().host() == this)
        AgentRunner::shared().stop();
    Q_EMIT stateChanged();
}

std::uint16_t MCPHost::listeningPort() const {
    return server_ ? server_->port() : 0;
}

std::string MCPHost::documentID(Editor* editor) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.editor; }),
                   entries_.end());
    for (const Entry& e : entries_)
        if (e.editor == editor)
            return "doc-" + std::to_string(e.number);
    entries_.push_back({editor, nextNumber_});
    return "doc-" + std::to_string(nextNumber_++);
}

Json MCPHost::describeDocument(Editor* editor) {
    Json out = {{"id", documentID(editor)},
                {"name", editor->document().name},
                {"active", activeDocument && activeDocument() == editor}};
    if (editor->filePath())
        out["file"] = *editor->filePath();
    if (editor->hasUnsavedChanges())
        out["unsavedChanges"] = true;
    return out;
}

Editor* MCPHost::findDocument(const std::string& given) {
    std::string reference = given;
    reference.erase(0, reference.find_first_not_of(" \t"));
    reference.erase(reference.find_last_not_of(" \t") + 1);
    const std::vector<Editor*> editors = documents();
    for (Editor* e : editors)
        if (documentID(e) == reference)
            return e;
    std::string expanded = reference;
    if (!expanded.empty() && expanded.front() == '~')
        expanded = QDir::homePath().toStdString() + expanded.substr(1);
    if (!expanded.empty() && expanded.front() == '/') {
        const std::string wanted = standardPath(expanded);
        for (Editor* e : editors)
            if (e->filePath() && standardPath(*e->filePath()) == wanted)
                return e;
    }
    const std::string lowered = asciiLower(reference);
    for (Editor* e : editors)
        if (asciiLower(e->document().name) == lowered)
            return e;
    for (Editor* e : editors)
        if (e->filePath() &&
            asciiLower(QFileInfo(QString::fromStdString(*e->filePath())).completeBaseName().toStdString()) ==
                lowered)
            return e;
    return nullptr;
}

std::string MCPHost::openScope(Editor* editor) {
    std::string id = freshUUID();
    scopes_[id] = editor;
    return id;
}

void MCPHost::closeScope(const std::string& id) {
    scopes_.erase(id);
}

Editor* MCPHost::scopedEditor(const std::string& id) const {
    auto it = scopes_.find(id);
    return it == scopes_.end() ? nullptr : it->second.data();
}

void MCPHost::beginListening(const std::string& client) {
    ++waiting_[client];
}

void MCPHost::endListening(const std::string& client) {
    int& count = waiting_[client];
    count = std::max(0, count - 1);
    lastWaited_[client] = now();
}

bool MCPHost::isListening(const std::string& client, double grace) const {
    if (auto it = waiting_.find(client); it != waiting_.end() && it->second > 0)
        return true;
    auto it = lastWaited_.find(client);
    return it != lastWaited_.end() && now() - it->second < grace;
}

std::vector<std::string> MCPHost::listenedClients() const {
    std::set<std::string> names;
    for (const auto& [name, count] : waiting_)
        names.insert(name);
    for (const auto& [name, time] : lastWaited_)
        names.insert(name);
    return {names.begin(), names.end()};
}

std::string MCPHost::openSession(const std::string& client) {
    std::string id = freshUUID();
    if (sessionClients_.size() > 63)
        sessionClients_.clear();
    sessionClients_[id] = client;
    saveSessions();
    return id;
}

void MCPHost::saveSessions() {
    if (!settings_)
        return;
    SettingDictionary stored;
    for (const auto& [id, name] : sessionClients_)
        stored[id] = SettingValue{name};
    settings_->set("PeltoMCPSessions", SettingValue{std::move(stored)});
}

std::optional<std::string> MCPHost::initializeClient(const Json& parsed) {
    if (!parsed.is_object())
        return std::nullopt;
    auto method = parsed.find("method");
    if (method == parsed.end() || !method->is_string() || method->get<std::string>() != "initialize")
        return std::nullopt;
    if (auto params = parsed.find("params"); params != parsed.end() && params->is_object())
        if (auto info = params->find("clientInfo"); info != params->end() && info->is_object())
            if (auto name = info->find("name"); name != info->end() && name->is_string())
                return name->get<std::string>();
    return std::string("MCP client");
}

void MCPHost::handle(const QByteArray& body, const std::map<std::string, std::string>& headers, Reply reply) {
    handle(parseJsonBounded(std::string_view(body.constData(), std::size_t(body.size()))), headers,
           std::move(reply));
}

void MCPHost::handle(std::optional<Json> message, const std::map<std::string, std::string>& headers,
                     Reply reply) {
    auto header = [&](const char* name) -> const std::string* {
        auto it = headers.find(name);
        return it == headers.end() ? nullptr : &it->second;
    };
    const std::string* session = header("mcp-session-id");
    if (session)
        if (auto it = sessionClients_.find(*session); it != sessionClients_.end())
            noteClient(it->second);
    const std::optional<std::string> initializing = message ? initializeClient(*message) : std::nullopt;
    std::optional<std::string> opened;
    if (initializing)
        opened = openSession(*initializing);
    currentClient = initializing;
    if (session)
        if (auto it = sessionClients_.find(*session); it != sessionClients_.end())
            currentClient = it->second;
    // A run that authenticated with a scope credential is bound to its scope whatever headers it
    // sends; the header can only narrow a call made with the installation token.
    const std::string* scope = header("x-pelto-scope");
    currentScope = scope ? std::optional<std::string>(*scope) : std::nullopt;
    if (const std::string* auth = header("authorization"); auth && auth->size() > 7) {
        std::string credential = auth->substr(7);
        credential.erase(0, credential.find_first_not_of(" \t"));
        if (isScope(credential))
            currentScope = credential;
    }
    endpoint().handle(std::move(message), [reply = std::move(reply), opened](std::optional<QByteArray> answer) {
        std::vector<std::pair<std::string, std::string>> extra;
        if (opened)
            extra.emplace_back("Mcp-Session-Id", *opened);
        reply(std::move(answer), std::move(extra));
    });
}

} // namespace pelto
