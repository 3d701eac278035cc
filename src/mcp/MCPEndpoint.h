#pragma once

// The JSON-RPC 2.0 endpoint of the MCP server: parses one POST body (a message or a batch), answers
// initialize, ping, tools/list, tools/call and the empty resource and prompt lists, and replies once
// with the encoded answer, or with none for notifications and client responses.

#include "core/coding/Json.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

class QByteArray;

namespace pelto {

class MCPHost;
class MCPToolbox;

class MCPEndpoint final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* latestVersion = "2025-11-25";

    explicit MCPEndpoint(MCPHost* host, QObject* parent = nullptr);

    [[nodiscard]] MCPToolbox& toolbox() { return *toolbox_; }
    void handle(const QByteArray& body, std::function<void(std::optional<QByteArray>)> reply);
    /// The same for a body already read (nothing: it is not JSON). The arguments of a tool call are
    /// moved out of it, never copied: a large one would hold the window.
    void handle(std::optional<Json> parsed, std::function<void(std::optional<QByteArray>)> reply);

    [[nodiscard]] static Json error(const Json& id, int code, const std::string& message);
    [[nodiscard]] static QByteArray encode(const Json& value);
    /// The version an initialize request is answered with.
    [[nodiscard]] static std::string negotiatedVersion(const std::string& requested);
    [[nodiscard]] static const std::string& instructions();

private:
    void handleMessage(Json& message, std::function<void(std::optional<Json>)> reply);

    QPointer<MCPHost> host_;
    MCPToolbox* toolbox_;
};

} // namespace pelto
