#pragma once

// One running application per user. The first launch becomes the primary: it holds a lock file in the
// user's runtime folder ($XDG_RUNTIME_DIR, private to the user) and listens on a local socket beside
// it. A later plain launch (files and links only, no switches) hands its arguments to the primary and
// ends, so there is one window and one MCP server on its port. A lock left behind by a primary that
// died is taken over, and so is its socket file.
//
// The wire: one message from the launch, a 4-byte big-endian length and then the arguments in UTF-8,
// each ending in a line feed; the primary answers the single byte '1' once it has taken them. A
// message longer than `maxMessageBytes` is not read: the connection closes without the answer.
//
//     auto primary = SingleInstance::Primary::create(runtime);    // nothing: another one runs
//     QObject::connect(primary.get(), &SingleInstance::Primary::received, ...);
//     SingleInstance::handOver(runtime, {"/home/me/Logo.pelt"}, 2000);   // in the later launch

#include <QObject>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;
class QLockFile;

namespace pelto::SingleInstance {

inline constexpr std::size_t maxMessageBytes = std::size_t{1} << 20;

/// The runtime folder: $XDG_RUNTIME_DIR, else Qt's runtime location.
[[nodiscard]] std::filesystem::path runtimeFolder();
[[nodiscard]] std::filesystem::path socketPath(const std::filesystem::path& runtime);
[[nodiscard]] std::filesystem::path lockPath(const std::filesystem::path& runtime);

/// Whether a launch with these arguments (the program path first) should go to a running instance:
/// it names files or links only, no switch.
[[nodiscard]] bool handsOver(const std::vector<std::string>& args);

/// What a launch sends: each file made absolute against the launch's own working folder (the
/// primary's is another); links ("scheme://...") as they are.
[[nodiscard]] std::vector<std::string> absoluteArguments(const std::vector<std::string>& arguments);

/// Sends `arguments` to the primary listening in `runtime` and waits up to `timeoutMs` for its answer;
/// true when it took them. Needs no Qt application object: a launch that hands over never starts one.
[[nodiscard]] bool handOver(const std::filesystem::path& runtime, const std::vector<std::string>& arguments,
                            int timeoutMs);

class Primary final : public QObject {
    Q_OBJECT
public:
    /// The primary of `runtime`, listening; nothing when another process holds the lock or the socket
    /// cannot be made.
    [[nodiscard]] static std::unique_ptr<Primary> create(const std::filesystem::path& runtime);
    ~Primary() override;

Q_SIGNALS:
    /// A later launch handed over its arguments (absolute files and links, possibly none).
    void received(const std::vector<std::string>& arguments);

private:
    Primary(std::unique_ptr<QLockFile> lock, QLocalServer* server);
    void accept();

    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_;
};

} // namespace pelto::SingleInstance
