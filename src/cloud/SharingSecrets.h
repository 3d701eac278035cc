#pragma once

// Where the sharing account's password is kept: the desktop's Secret Service (org.freedesktop.secrets
// over D-Bus) when one answers, else a file only the user can read. Never the settings, never a log.
//
//     auto keeper = SharingSecrets::keeper(dataHome);
//     keeper->write("alice@db.example.org", password);

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace pelto {

class SecretKeeper {
public:
    virtual ~SecretKeeper() = default;
    [[nodiscard]] virtual std::optional<std::string> read(const std::string& account) = 0;
    /// False when the secret could not be kept.
    virtual bool write(const std::string& account, const std::string& secret) = 0;
    virtual bool remove(const std::string& account) = 0;
};

/// One file of account-to-secret entries, readable and writable by the user alone (0600) in a folder
/// only the user may enter (0700); replaced whole on each change, never left half written. A file
/// that others may read is not trusted: it reads as empty.
class SecretFile final : public SecretKeeper {
public:
    explicit SecretFile(std::filesystem::path file) : file_(std::move(file)) {}
    std::optional<std::string> read(const std::string& account) override;
    bool write(const std::string& account, const std::string& secret) override;
    bool remove(const std::string& account) override;
    [[nodiscard]] const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
};

/// The desktop's Secret Service on the session bus. Items carry the attributes "application" =
/// "Pelto" and "account"; new ones go to the default collection. A locked keyring that would need a
/// prompt counts as failing (the caller falls back to the file).
class SecretService final : public SecretKeeper {
public:
    /// None when no Secret Service answers on the session bus.
    [[nodiscard]] static std::unique_ptr<SecretService> connect();
    ~SecretService() override;
    std::optional<std::string> read(const std::string& account) override;
    bool write(const std::string& account, const std::string& secret) override;
    bool remove(const std::string& account) override;

private:
    explicit SecretService(std::string session) : session_(std::move(session)) {}
    std::string session_;
};

/// The Secret Service first, the file as the fallback: a read asks both, a write that the service
/// refuses goes to the file, and a secret written to one is removed from the other.
class SecretChain final : public SecretKeeper {
public:
    SecretChain(std::unique_ptr<SecretKeeper> first, std::unique_ptr<SecretKeeper> fallback)
        : first_(std::move(first)), fallback_(std::move(fallback)) {}
    std::optional<std::string> read(const std::string& account) override;
    bool write(const std::string& account, const std::string& secret) override;
    bool remove(const std::string& account) override;

private:
    std::unique_ptr<SecretKeeper> first_;
    std::unique_ptr<SecretKeeper> fallback_;
};

namespace SharingSecrets {
/// The file fallback inside `dataHome`.
[[nodiscard]] std::filesystem::path fileIn(const std::filesystem::path& dataHome);
/// The Secret Service when it answers, with the file behind it; the file alone otherwise.
[[nodiscard]] std::unique_ptr<SecretKeeper> keeper(const std::filesystem::path& dataHome);
} // namespace SharingSecrets

} // namespace pelto
