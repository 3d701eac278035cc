#pragma once

// What the tests of a shared file's roads with real copies share: driving a copy through its windows
// (the document it shows, its dialogs answered with keys, a layer made and saved, Ctrl+Q) and the
// store the copies share, embedded or a PostgreSQL server of the test's own, that stops answering and
// answers again. Dialogs are found as windows of the copy's process whose type is a dialog: needs
// xdotool and xprop beside the virtual X server.

#include "StoreCopies.h"

#include "cloud/CloudProject.h"
#include "cloud/CloudSharing.h"
#include "cloud/UnsentBatches.h"
#include "cloud/store/PostgresBackend.h"
#include "cloud/store/SqliteBackend.h"
#include "core/document/file/DocumentFile.h"
#include "services/SettingsStore.h"

#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Apart from the copies' own namespace, so that a test's own helper of the same name taking a copy is
// not met by argument-dependent lookup.
namespace pelto::sharedfilecopies {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace storecopies;

// ---- Driving a copy

/// The file of the copy's document in front, as its MCP server names it; empty when it names none.
inline fs::path documentFile(Copy& copy) {
    const Json answer = Json::parse(copy.call("get_basic_info", Json::object()), nullptr, false);
    if (!answer.is_object() || !answer.contains("result"))
        return {};
    const Json info = Json::parse(answer["result"]["content"][0].value("text", ""), nullptr, false);
    if (!info.is_object() || !info.contains("document") || !info["document"]["file"].is_string())
        return {};
    return fs::path(info["document"]["file"].get<std::string>());
}

/// What `program` printed when it ended with status 0 in the copy's environment; none otherwise.
inline std::optional<QString> run(Copy& copy, const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.setProcessEnvironment(copy.environment());
    tool.start(program, arguments);
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput());
}

/// The copy's visible dialog window (an alert or question), if one is up.
inline std::optional<QString> dialogWindow(Copy& copy) {
    const std::optional<QString> windows =
        run(copy, "xdotool", {"search", "--onlyvisible", "--pid", QString::number(copy.processId())});
    if (!windows)
        return std::nullopt;
    for (const QString& line : windows->split('\n')) {
        const QString window = line.trimmed();
        if (window.isEmpty())
            continue;
        const std::optional<QString> type = run(copy, "xprop", {"-id", window, "_NET_WM_WINDOW_TYPE"});
        if (type && type->contains("_NET_WM_WINDOW_TYPE_DIALOG"))
            return window;
    }
    return std::nullopt;
}

/// Waits for a dialog of the copy and answers it with `key` (xdotool's name); false when none came.
inline bool answerDialog(Copy& copy, const std::string& key) {
    std::optional<QString> window;
    if (!spinUntil([&] { return (window = dialogWindow(copy)).has_value(); }))
        return false;
    if (!run(copy, "xdotool",
             {"windowfocus", "--sync", *window, "key", "--clearmodifiers", QString::fromStdString(key)}))
        return false;
    return spinUntil([&] { return !dialogWindow(copy); });
}

/// Starts the copy on `file` and waits until its tab shows it.
inline bool openOn(Copy& copy, const fs::path& file) {
    if (!copy.start({QString::fromStdString(file.string())})) {
        ADD_FAILURE() << copy.output();
        return false;
    }
    return spinUntil([&] { return documentFile(copy) == file; });
}

/// Makes a layer `name` through MCP and saves with Ctrl+S; true once the file at `file` holds it.
inline bool makeAndSave(Copy& copy, const std::string& name, const fs::path& file) {
    return copy.answersWith("create_nodes", rectangle(name), "\"isError\":false") && copy.press("ctrl+s") &&
           spinUntil([&] { return fileHolds(file, name); });
}

inline bool quit(Copy& copy) {
    return copy.press("ctrl+q") && copy.waitForEnd() == 0;
}

inline std::vector<std::uint8_t> bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void write(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/// Whether the file's unsent batches name a layer `name`.
inline bool keepsUnsent(const fs::path& file, const std::string& name) {
    try {
        const auto entry = DocumentFile::entry(UnsentBatches::entryName, bytesOf(file));
        return entry &&
               mentions(Json::parse(std::string(entry->begin(), entry->end()), nullptr, false), name);
    } catch (const std::exception&) {
        return false;
    }
}

// ---- The stores

enum class StoreKind { embedded, postgres };

/// The store the copies share: where a copy's settings point, how the test reads it as an account, and
/// how it stops answering and answers again.
class Store {
public:
    virtual ~Store() = default;
    /// Points `copy`'s settings at the store as `account` ("alice", "bob" or "carol").
    virtual void choose(const Copy& copy, const std::string& account) = 0;
    /// The store as `account` sees it, for the test's own reads and writes.
    virtual std::unique_ptr<CloudSharing> as(const std::string& account) = 0;
    /// The path each copy links as its embedded store (unused on PostgreSQL).
    [[nodiscard]] virtual fs::path embeddedPath() const = 0;
    virtual bool stopAnswering() = 0;
    virtual bool answerAgain() = 0;
};

class EmbeddedStore final : public Store {
public:
    explicit EmbeddedStore(fs::path store) : store_(std::move(store)) {
        fs::create_directories(store_.parent_path());
    }
    void choose(const Copy& copy, const std::string& account) override {
        // The owner's account is the one the test shares from; others make theirs on first use.
        if (account != "alice")
            return;
        SettingsStore settings(copy.settingsFile().string());
        settings.set("PeltoCloudAccount", SettingValue(alice));
        settings.sync();
    }
    std::unique_ptr<CloudSharing> as(const std::string&) override {
        cloud::StoreOptions options;
        options.assetCache = store_.parent_path() / "assets";
        return std::make_unique<CloudSharing>(std::make_shared<cloud::SqliteBackend>(store_, alice, options));
    }
    [[nodiscard]] fs::path embeddedPath() const override { return store_; }
    bool stopAnswering() override {
        lock_ = std::make_unique<StoreLock>(store_);
        return lock_->held();
    }
    bool answerAgain() override {
        const bool held = lock_ && lock_->held();
        lock_.reset();
        return held;
    }

private:
    const std::string alice = "_0a1b2c3d4e5f60718293a4b5c6d7e8f9";
    fs::path store_;
    std::unique_ptr<StoreLock> lock_;
};

/// A PostgreSQL server of the test's own, made by the store tests' script.
class PostgresStore final : public Store {
public:
    explicit PostgresStore(fs::path unused)
        : unused_(std::move(unused)), folder_("/tmp/pelto-roads-" + std::to_string(::getpid())) {}
    ~PostgresStore() override { (void)script("stop"); }
    bool start() { return script("start") && fs::exists(folder_ / "data"); }
    void choose(const Copy& copy, const std::string& account) override {
        SettingsStore settings(copy.settingsFile().string());
        settings.set("PeltoCloud", SettingValue("postgresql:" + conninfo(account)));
        settings.sync();
    }
    std::unique_ptr<CloudSharing> as(const std::string& account) override {
        cloud::StoreOptions options;
        options.assetCache = folder_ / ("assets-" + account);
        return std::make_unique<CloudSharing>(
            std::make_shared<cloud::PostgresBackend>(conninfo(account), options));
    }
    [[nodiscard]] fs::path embeddedPath() const override { return unused_; }
    bool stopAnswering() override { return script("pause"); }
    bool answerAgain() override { return script("resume"); }

private:
    [[nodiscard]] std::string conninfo(const std::string& login) const {
        return "host=" + folder_.string() + " dbname=pelto user=" + login;
    }
    bool script(const char* action) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(PELTO_TEST_POSTGRES_SCRIPT),
                      {QString::fromLatin1(action), QString::fromStdString(folder_.string())});
        const bool ended = process.waitForFinished(stepLimitMs);
        if (!ended || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            if (std::string(action) != "stop")
                ADD_FAILURE() << "test-postgres.sh " << action << ": " << process.readAll().toStdString();
            return false;
        }
        return true;
    }

    fs::path unused_;
    fs::path folder_;
};

/// A store of `kind` under `root`; none when it cannot be had here (no PostgreSQL server starts).
inline std::unique_ptr<Store> storeOf(StoreKind kind, const fs::path& root) {
    if (kind == StoreKind::embedded)
        return std::make_unique<EmbeddedStore>(root / "store" / "cloud.db");
    auto server = std::make_unique<PostgresStore>(root / "unused.db");
    if (!server->start())
        return nullptr;
    return server;
}

} // namespace pelto::sharedfilecopies
