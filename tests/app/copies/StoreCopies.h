#pragma once

// Copies of the real program on one machine and one embedded sharing store, each a process with a home
// of its own, under a virtual X server: what the tests of copies sharing a store use. A copy is driven
// through its MCP server, its launches and the keys xdotool types into its window; another program's
// write transaction stands for a store that is locked. Needs Xvfb and xdotool (`whyUnavailable`).

#include "CopiesHarness.h"

#include "cloud/CloudProject.h"
#include "cloud/CloudSharing.h"
#include "cloud/store/SqliteBackend.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/tree/Document.h"
#include "mcp/AccessToken.h"
#include "services/SettingsStore.h"
#include "services/UserProfile.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pelto::storecopies {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr int stepLimitMs = 90000; // a bound for a broken step, never a pace

/// Runs the event loop until `done` holds; false when `limitMs` passed first.
inline bool spinUntil(const std::function<bool()>& done, int limitMs = stepLimitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

/// A virtual X server on a display nobody uses; gone with this object.
class VirtualDisplay {
public:
    bool start() {
        // The server picks a free display itself and says which: a number chosen here could be
        // taken by a test starting beside this one before its server made its lock.
        server_.start(QStringLiteral("Xvfb"),
                      {"-displayfd", "1", "-screen", "0",
                       QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), "-nolisten", "tcp"});
        if (!server_.waitForStarted(10000))
            return false;
        QByteArray said;
        if (!spinUntil(
                [&] {
                    said += server_.readAllStandardOutput();
                    return said.contains('\n') || server_.state() == QProcess::NotRunning;
                },
                20000) ||
            server_.state() != QProcess::Running)
            return false;
        bool number = false;
        const int n = said.left(said.indexOf('\n')).trimmed().toInt(&number);
        if (!number)
            return false;
        name = ":" + std::to_string(n);
        return true;
    }
    ~VirtualDisplay() {
        if (server_.state() == QProcess::NotRunning)
            return;
        server_.terminate();
        if (!server_.waitForFinished(10000))
            server_.kill();
        server_.waitForFinished(5000);
    }
    std::string name;
    /// The screen's size in pixels, as `start` makes it.
    QSize screen{1600, 1000};

private:
    QProcess server_;
};

/// Another program's open write transaction on the store file: SQLite's writers wait on it, readers
/// go on.
class StoreLock {
public:
    explicit StoreLock(const fs::path& store) {
        if (sqlite3_open_v2(store.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            held_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~StoreLock() { release(); }
    [[nodiscard]] bool held() const { return held_; }
    void release() {
        if (held_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        held_ = false;
        if (db_)
            sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

/// One copy of the program: its home, its MCP port, and once started its process.
class Copy {
public:
    Copy(const fs::path& root, const fs::path& store, std::uint16_t port, std::string display)
        : root_(root), port_(port), display_(std::move(display)) {
        for (const char* folder : {"config/Pelto", "data/pelto/cloud", "cache", "runtime", "work"})
            fs::create_directories(root_ / folder);
        fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        // One store for both: each home's store is a link to it (SQLite follows the link).
        fs::create_symlink(store, root_ / "data" / "pelto" / "cloud" / "cloud.db");
        SettingsStore settings(settingsFile().string());
        // Nobody fills in the welcome sheet of a first start here; the person has been through it once.
        UserProfile(settings, std::nullopt).setOnboardingDone(true);
        settings.set("PeltoMCPPort", SettingValue(static_cast<std::int64_t>(port_)));
        settings.sync();
    }
    /// A second process of `profile`'s profile: the same home, settings and files, on `display`, with
    /// its MCP server on `port` once `claimPort` wrote it there; with a runtime folder of its own when
    /// `ownRuntime` (another session's), else the first one's.
    Copy(const Copy& profile, std::uint16_t port, std::string display, bool ownRuntime)
        : root_(profile.root_), port_(port), display_(std::move(display)) {
        if (ownRuntime) {
            runtime_ = root_ / ("runtime-" + std::to_string(port_));
            fs::create_directories(*runtime_);
            fs::permissions(*runtime_, fs::perms::owner_all, fs::perm_options::replace);
        }
    }
    ~Copy() { stop(); }

    /// Makes this copy's port the profile's MCP port, where the process started next listens; one
    /// already running keeps its own.
    void claimPort() {
        SettingsStore settings(settingsFile().string());
        settings.set("PeltoMCPPort", SettingValue(static_cast<std::int64_t>(port_)));
        settings.sync();
    }

    [[nodiscard]] fs::path settingsFile() const { return root_ / "config" / "Pelto" / "Pelto.conf"; }
    [[nodiscard]] fs::path dataHome() const { return root_ / "data"; }
    [[nodiscard]] fs::path work() const { return root_ / "work"; }

    [[nodiscard]] QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const auto set = [&](const char* name, const fs::path& value) {
            env.insert(QString::fromLatin1(name), QString::fromStdString(value.string()));
        };
        set("HOME", root_);
        set("XDG_CONFIG_HOME", root_ / "config");
        set("XDG_DATA_HOME", root_ / "data");
        set("XDG_CACHE_HOME", root_ / "cache");
        set("XDG_RUNTIME_DIR", root_ / "runtime");
        if (runtime_)
            set("XDG_RUNTIME_DIR", *runtime_);
        set("PELTO_AUTOSAVE_DIR", root_ / "autosave");
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display_));
        for (const char* name : {"PELTO_CLOUD", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        for (const auto& [name, value] : extraEnvironment)
            env.insert(name, value);
        return env;
    }
    /// Variables the program and the tools run for this copy see besides the home's
    /// (QT_SCALE_FACTOR, say).
    std::vector<std::pair<QString, QString>> extraEnvironment;

    /// From its next start, the program and its launches run in the network namespace `name`, as on
    /// a computer of its own: the live link ignores loopback, so copies meet over it only from
    /// namespaces joined by a network (`namespacedcopiestest::Network`). Its MCP server is reached in
    /// there; `ip netns exec` becomes the program, so the process id stays the program's.
    void runIn(std::string name) { namespace_ = std::move(name); }
    /// From its next start, the program runs on one processor of those this test may use, as on a
    /// one-core computer: its pools of workers are one thread each.
    void runOnOneProcessor() { oneProcessor_ = true; }

    /// Starts the program; true once its MCP server answers.
    bool start(const QStringList& arguments) {
        token_.reset();
        process_.setProcessEnvironment(environment());
        process_.setWorkingDirectory(QString::fromStdString(work().string()));
        process_.setProcessChannelMode(QProcess::MergedChannels);
        startProgram(process_, arguments);
        const std::string tokenFile = (root_ / "config" / "pelto" / "mcp-token").string();
        return spinUntil([&] {
                   if (process_.state() == QProcess::NotRunning)
                       return true;
                   if (!token_)
                       token_ = AccessToken::load(tokenFile);
                   return token_ && !call("get_basic_info", Json::object()).empty();
               }) &&
               running();
    }
    [[nodiscard]] bool running() const { return process_.state() == QProcess::Running; }
    /// The running program's process id (0 when none), by which its windows and open files are found.
    [[nodiscard]] qint64 processId() const { return process_.processId(); }
    [[nodiscard]] std::string output() {
        return std::exchange(printed_, {}) + process_.readAll().toStdString();
    }

    /// A later launch with `arguments` in this copy's home: it hands them to the running copy and ends.
    int launchAgain(const QStringList& arguments) {
        QProcess launch;
        launch.setProcessEnvironment(environment());
        launch.setProcessChannelMode(QProcess::MergedChannels);
        startProgram(launch, arguments);
        const bool ended = spinUntil([&] { return launch.state() == QProcess::NotRunning; });
        if (!ended) {
            launch.kill();
            launch.waitForFinished(5000);
            return -1;
        }
        return launch.exitStatus() == QProcess::NormalExit ? launch.exitCode() : -1;
    }

    /// Types `keys` (xdotool's names) into this copy's window, as a person at the keyboard would.
    /// The program's windows come and go (a sheet just closed may still be listed, a busy window
    /// manager unmaps it late): a window the search found may be gone by the time it is focused, and
    /// then focusing it fails before any key is typed. So the found windows are tried in the search's
    /// order, and the search is made again while the program runs, until one took the keys.
    bool press(const std::string& keys) {
        const QString pid = QString::number(process_.processId());
        QElapsedTimer clock;
        clock.start();
        while (process_.state() == QProcess::Running && clock.elapsed() < stepLimitMs) {
            QProcess find;
            find.setProcessEnvironment(environment());
            find.start(QStringLiteral("xdotool"), {"search", "--sync", "--onlyvisible", "--pid", pid});
            if (!find.waitForFinished(30000))
                return false;
            for (const QString& line : QString::fromUtf8(find.readAllStandardOutput()).split('\n')) {
                const QString window = line.trimmed();
                if (window.isEmpty())
                    continue;
                QProcess type;
                type.setProcessEnvironment(environment());
                type.start(QStringLiteral("xdotool"), {"windowfocus", "--sync", window, "key", "--clearmodifiers",
                                                       QString::fromStdString(keys)});
                if (type.waitForFinished(30000) && type.exitCode() == 0)
                    return true;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return false;
    }

    /// One tools call on this copy's MCP server; the response's body, empty when none came.
    std::string call(const std::string& tool, const Json& arguments) {
        const int fd = namespace_ ? namespacedcopiestest::socketIn(*namespace_)
                                  : ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port_);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            if (fd >= 0)
                ::close(fd);
            return {};
        }
        return namespacedcopiestest::exchangeToolCall(fd, port_, token_, ++id_, tool, arguments);
    }

    /// Calls `tool` until its answer holds `text` (the copy may still be catching up).
    bool answersWith(const std::string& tool, const Json& arguments, const std::string& text) {
        std::string last;
        const bool found = spinUntil([&] {
            last = call(tool, arguments);
            return last.find(text) != std::string::npos;
        });
        if (!found)
            ADD_FAILURE() << "never answered " << tool << " with \"" << text << "\"; last: " << last;
        return found;
    }

    /// Waits for the program to end by itself; its exit status, or -1 when it crashed or did not end.
    /// Starts the program without waiting for an MCP server (a developer mode may open none).
    void launch(const QStringList& arguments) {
        process_.setProcessEnvironment(environment());
        process_.setWorkingDirectory(QString::fromStdString(work().string()));
        process_.setProcessChannelMode(QProcess::MergedChannels);
        startProgram(process_, arguments);
        process_.waitForStarted(stepLimitMs);
    }
    /// True once the program printed `text`; what it printed stays readable through `output`.
    bool printed(const std::string& text) {
        return spinUntil([&] {
                   printed_ += process_.readAll().toStdString();
                   return printed_.find(text) != std::string::npos || !running();
               }) &&
               printed_.find(text) != std::string::npos;
    }
    int waitForEnd() {
        if (!spinUntil([&] { return process_.state() == QProcess::NotRunning; }))
            return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    /// Ends the program at once, as a crash or `kill -9` would.
    void kill() {
        process_.kill();
        process_.waitForFinished(10000);
    }
    /// Ends the copy as a session's end does (SIGTERM); its exit status, or -1.
    int stop() {
        if (process_.state() == QProcess::NotRunning)
            return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
        process_.terminate();
        if (!process_.waitForFinished(20000)) {
            process_.kill();
            process_.waitForFinished(5000);
            return -1;
        }
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

private:
    void startProgram(QProcess& process, const QStringList& arguments) const {
        if (oneProcessor_) {
            cpu_set_t all;
            CPU_ZERO(&all);
            int first = 0;
            if (sched_getaffinity(0, sizeof all, &all) == 0)
                while (first < CPU_SETSIZE - 1 && !CPU_ISSET(first, &all))
                    ++first;
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(first, &one);
            // Set in the child between fork and exec: the program counts its processors as it starts.
            process.setChildProcessModifier([one] { (void)sched_setaffinity(0, sizeof one, &one); });
        }
        if (namespace_)
            process.start(QStringLiteral("ip"), QStringList{"netns", "exec", QString::fromStdString(*namespace_),
                                                            QStringLiteral(PELTO_EXECUTABLE)} +
                                                    arguments);
        else
            process.start(QStringLiteral(PELTO_EXECUTABLE), arguments);
    }

    std::optional<std::string> namespace_;
    bool oneProcessor_ = false;
    std::string printed_;
    fs::path root_;
    std::uint16_t port_;
    std::string display_;
    QProcess process_;
    std::optional<std::string> token_;
    int id_ = 0;
    std::optional<fs::path> runtime_;
};

inline Json rectangle(const std::string& name) {
    return {{"nodes", Json::array({{{"type", "rectangle"},
                                    {"name", name},
                                    {"x", 0},
                                    {"y", 0},
                                    {"width", 40},
                                    {"height", 40},
                                    {"fill", "#3366FF"}}})}};
}

/// Whether a batch's JSON carries `name`; layer values travel as base64 text inside it.
inline bool mentions(const Json& value, const std::string& name) {
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        return text.find(name) != std::string::npos ||
               QByteArray::fromBase64(QByteArray::fromStdString(text)).toStdString().find(name) !=
                   std::string::npos;
    }
    if (value.is_structured())
        for (const Json& inner : value)
            if (mentions(inner, name))
                return true;
    return false;
}

/// Whether a batch in the owner's zone of `ref` names a layer `name`, as `store` holds it now.
inline bool zoneHolds(cloud::Backend& store, const CloudProjectRef& ref, const std::string& name) {
    const cloud::ZoneChanges changes = store.fetchZoneChanges(
        cloud::Scope::privateDatabase, CloudSharing::zoneID(ref), std::nullopt, 1000);
    for (const cloud::Record& r : changes.changed)
        if (const auto* data = r.get<cloud::Bytes>("data"); r.recordType == "Batch" && data)
            if (mentions(Json::parse(data->data, nullptr, false), name))
                return true;
    return false;
}

inline bool fileHolds(const fs::path& file, const std::string& name) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    try {
        const Document document = DocumentFile::document(bytes);
        for (const NodeID page : document.pages())
            for (const NodeID id : document.children(page))
                if (document.node(id)->name == name)
                    return true;
    } catch (const std::exception&) {
    }
    return false;
}

/// Claims `port` for this test process among the test processes of the machine, or answers false when
/// another holds it. A port found free may still be the one another test checked a moment ago and is
/// about to give its copy (and a pair left in TIME_WAIT moves a test on to its neighbour's pair), so
/// each pair is claimed by a lock on a file of its own, held until this process ends; the descriptor is
/// closed on exec, so the copies started here do not keep the claim alive.
inline bool claimForThisProcess(int port) {
    static std::mutex guard;
    static std::set<int> claimed;
    const std::lock_guard lock(guard);
    if (claimed.count(port) != 0)
        return true;
    const fs::path folder = fs::temp_directory_path() / "pelto-test-ports";
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit, ignored);
    const int fd = ::open((folder / std::to_string(port)).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0)
        return true; // nowhere to coordinate: the bind check alone decides, as before
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    claimed.insert(port); // the descriptor stays open, holding the claim, until the process ends
    return true;
}

/// The first of two free neighbouring ports below the kernel's range for outgoing connections. Each
/// program here gives its port up when it ends and takes it again when it starts, and in between any
/// connection made on the machine could be handed a port from that range.
inline std::uint16_t twoFreePorts() {
    int ephemeralLow = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeralLow;
    const auto isFree = [](int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        return bound;
    };
    const int low = std::min(20000, ephemeralLow / 2), span = ephemeralLow - low - 1;
    for (int tried = 0, port = low + (::getpid() * 2) % span; tried < span; tried += 2, port += 2) {
        if (port + 1 >= ephemeralLow)
            port = low;
        if (claimForThisProcess(port) && isFree(port) && isFree(port + 1))
            return static_cast<std::uint16_t>(port);
    }
    return 0;
}

/// An empty document at `file` that the account `account` shares from the store at `store` under
/// `title`, remembered as that account's shared project in `owner`'s settings. Holds the link that lets
/// anyone with it look, and tells whether a batch in the store carries a layer name.
class SharedFile {
public:
    SharedFile(const fs::path& store, const std::string& account, const Copy& owner, const fs::path& file,
               const std::string& title = "Plans")
        : ref_(CloudProjectRef::newOwned(title)), file_(file) {
        const std::vector<std::uint8_t> bytes = DocumentFile::containerData(Document{});
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        cloud::StoreOptions options;
        options.assetCache = store.parent_path() / "assets";
        sharing_ =
            std::make_unique<CloudSharing>(std::make_shared<cloud::SqliteBackend>(store, account, options));
        cloud::Share share = sharing_->createProject(ref_, bytes);
        share.publicPermission = cloud::SharePermission::readOnly;
        link_ = sharing_->backend().saveShare(share).url;
        SettingsStore settings(owner.settingsFile().string());
        settings.set("PeltoCloudAccount", SettingValue(account));
        CloudProjectStore(settings, owner.dataHome()).remember(ref_, file);
        settings.sync();
    }

    [[nodiscard]] const std::string& link() const { return link_; }
    [[nodiscard]] const CloudProjectRef& ref() const { return ref_; }
    [[nodiscard]] CloudSharing& sharing() { return *sharing_; }

    /// Whether a batch in the store names a layer `name`.
    [[nodiscard]] bool storeHolds(const std::string& name) {
        return zoneHolds(sharing_->backend(), ref_, name);
    }

private:
    CloudProjectRef ref_;
    fs::path file_;
    std::unique_ptr<CloudSharing> sharing_;
    std::string link_;
};

/// A folder of the test's own with one embedded store in it, the account that owns what the test shares
/// there, and the first of two free ports for two copies' MCP servers (0 when none were free).
struct StoreFolder {
    StoreFolder() { fs::create_directories(store.parent_path()); }

    QTemporaryDir folder;
    fs::path root = folder.path().toStdString();
    fs::path store = root / "store" / "cloud.db";
    std::string alice = "_0a1b2c3d4e5f60718293a4b5c6d7e8f9";
    std::uint16_t port = twoFreePorts();
};

inline std::string whyUnavailable() {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return std::string(tool) + " is not installed (scripts/install-deps.sh installs it)";
    return {};
}

} // namespace pelto::storecopies
