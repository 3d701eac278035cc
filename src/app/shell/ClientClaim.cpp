#include "app/shell/ClientClaim.h"

#include "core/model/NodeID.h"
#include "services/SettingsStore.h"

#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pelto {

namespace {

constexpr const char* besideKey = "PeltoClientIDsBeside";

enum class Lock { taken, held, failed };

/// What holds a claim: a locked descriptor, or, on a file system that refuses locks, a mark file that
/// names its holder.
struct Hold {
    int descriptor = -1;
    std::string mark;
};

std::string readAll(const std::string& file) {
    std::string text;
    if (std::FILE* f = std::fopen(file.c_str(), "rbe")) {
        char buffer[256];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < 4096)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

/// This boot of the computer: a mark written before it names a process that is gone.
std::string bootID() {
    std::string id = readAll("/proc/sys/kernel/random/boot_id");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id;
}

/// When the process `pid` started, in clock ticks since boot; empty for none running.
std::string startOf(long pid) {
    const std::string stat = readAll("/proc/" + std::to_string(pid) + "/stat");
    // The name in parentheses may hold spaces and parentheses: the fields count from the last ")".
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return {};
    std::size_t at = close + 1;
    for (int field = 3; field < 22 && at != std::string::npos; ++field)
        at = stat.find(' ', at + 1);
    if (at == std::string::npos)
        return {};
    const std::size_t end = stat.find(' ', at + 1);
    return stat.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

/// What a mark of this process says: the boot, the process and when it started.
std::string holderText() {
    const long pid = static_cast<long>(::getpid());
    return bootID() + ' ' + std::to_string(pid) + ' ' + startOf(pid) + '\n';
}

/// Whether the holder a mark names still runs. A mark that cannot be read is taken for held.
bool holderRuns(const std::string& text) {
    char boot[64] = {0}, start[32] = {0};
    long pid = 0;
    if (std::sscanf(text.c_str(), "%63s %ld %31s", boot, &pid, start) != 3 || pid <= 0)
        return true;
    return boot == bootID() && startOf(pid) == start;
}

/// On a file system that refuses locks: the number is held by whoever made its mark, a file made
/// whole beside it and linked to its name, which fails while the name exists. A mark whose holder no
/// longer runs (the process ended without removing it, the computer restarted) is taken over.
Lock mark(const std::filesystem::path& folder, std::uint32_t client, Hold& hold) {
    const std::string file = (folder / ("client-" + std::to_string(client) + ".mark")).string();
    const std::string mine = holderText();
    const std::string made = file + ".new-" + std::to_string(::getpid());
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Made anew, never through a link planted at its name; one left by a process of this number
        // that was killed goes first.
        ::unlink(made.c_str());
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return Lock::failed;
        const bool written = ::write(fd, mine.data(), mine.size()) == static_cast<ssize_t>(mine.size());
        ::close(fd);
        const int linked = written ? ::link(made.c_str(), file.c_str()) : -1;
        const int linkError = errno;
        ::unlink(made.c_str());
        if (linked == 0) {
            hold.mark = file;
            return Lock::taken;
        }
        if (!written || linkError != EEXIST)
            return Lock::failed;
        const std::string there = readAll(file);
        if (holderRuns(there))
            return Lock::held;
        // Moved aside before it is removed, and removed only when it is still the stale one: a
        // process that took it over meanwhile keeps its own.
        const std::string aside = file + ".stale-" + std::to_string(::getpid());
        if (::rename(file.c_str(), aside.c_str()) != 0)
            continue;
        const bool stale = readAll(aside) == there;
        if (!stale)
            (void)::link(aside.c_str(), file.c_str());
        ::unlink(aside.c_str());
        if (!stale)
            return Lock::held;
    }
    return Lock::held;
}

/// Claims the number `client`: locks its claim file, or, where the file system refuses locks, marks it.
Lock lock(const std::filesystem::path& folder, std::uint32_t client, Hold& hold, bool locksRefused) {
    const std::string file = (folder / ("client-" + std::to_string(client) + ".lock")).string();
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Lock::failed;
    // A whole-file lock of its own descriptor: unlike a record lock, no other descriptor of the file
    // closed elsewhere in the process lets it go.
    int result = -1;
    errno = ENOLCK;
    if (!locksRefused) {
        do {
            result = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (result != 0 && errno == EINTR);
    }
    if (result == 0) {
        hold.descriptor = fd;
        return Lock::taken;
    }
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        return Lock::held;
    // The claim file is there, but no lock can be had on this file system.
    if (error == ENOLCK || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS)
        return mark(folder, client, hold);
    return Lock::failed;
}

std::vector<std::uint32_t> besideNumbers(const SettingsStore& settings) {
    std::vector<std::uint32_t> numbers;
    if (const std::optional<SettingArray> list = settings.array(besideKey))
        for (const SettingValue& value : *list)
            if (const std::int64_t* n = value.as<std::int64_t>();
                n && NodeID::isValidClient(std::uint64_t(*n)))
                numbers.push_back(static_cast<std::uint32_t>(*n));
    return numbers;
}

} // namespace

std::filesystem::path ClientClaim::defaultFolder() {
    return std::filesystem::path(
               QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString()) /
           "pelto";
}

ClientClaim ClientClaim::take(SettingsStore& settings, const std::filesystem::path& folder) {
    return take(settings, folder, false);
}

ClientClaim ClientClaim::take(SettingsStore& settings, const std::filesystem::path& folder, bool locksRefused) {
    const std::uint32_t installation = NodeID::defaultClient();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    Hold hold;
    if (lock(folder, installation, hold, locksRefused) == Lock::taken)
        return ClientClaim(std::move(hold.mark), hold.descriptor, installation);
    // Another process of this profile runs with the installation's number, or its claim cannot be
    // taken at all (a claim file that is no file, a folder that cannot be written): in both cases
    // another process may run under it, so this one takes another, as the processes before it that
    // ran beside one did.
    settings.sync();
    std::vector<std::uint32_t> beside = besideNumbers(settings);
    for (const std::uint32_t client : beside) {
        if (client == installation)
            continue;
        const Lock outcome = lock(folder, client, hold, locksRefused);
        if (outcome == Lock::taken) {
            NodeID::setDefaultClient(client);
            return ClientClaim(std::move(hold.mark), hold.descriptor, client);
        }
        if (outcome == Lock::failed)
            break;
    }
    std::uint32_t fresh = 0;
    do {
        fresh = NodeID::randomClient();
    } while (fresh == installation || std::find(beside.begin(), beside.end(), fresh) != beside.end());
    NodeID::setDefaultClient(fresh);
    // Taken before it is written down, so that a process starting at the same moment cannot claim it
    // from the list first.
    if (lock(folder, fresh, hold, locksRefused) != Lock::taken) {
        // No claim can be taken here. A number no other process can know of is as good as a claimed
        // one: drawn at random for this process alone and written nowhere, where a later process
        // could take it from the list while this one still runs under it.
        std::fprintf(stderr,
                     "Pelto: no client number could be claimed in %s; this process runs under %u, drawn "
                     "for it alone\n",
                     folder.c_str(), fresh);
        return ClientClaim({}, -1, fresh);
    }
    // Another process may have added its own meanwhile: add to the list as it stands now.
    settings.sync();
    beside = besideNumbers(settings);
    beside.push_back(fresh);
    SettingArray list;
    for (const std::uint32_t client : beside)
        list.emplace_back(static_cast<std::int64_t>(client));
    settings.set(besideKey, SettingValue(std::move(list)));
    settings.sync();
    return ClientClaim(std::move(hold.mark), hold.descriptor, fresh);
}

ClientClaim::ClientClaim(ClientClaim&& other) noexcept
    : held_(std::exchange(other.held_, -1)), mark_(std::exchange(other.mark_, {})),
      client_(std::exchange(other.client_, 0)) {}

ClientClaim& ClientClaim::operator=(ClientClaim&& other) noexcept {
    if (this != &other) {
        release();
        held_ = std::exchange(other.held_, -1);
        mark_ = std::exchange(other.mark_, {});
        client_ = std::exchange(other.client_, 0);
    }
    return *this;
}

ClientClaim::~ClientClaim() {
    release();
}

void ClientClaim::release() {
    if (held_ >= 0)
        ::close(std::exchange(held_, -1));
    if (!mark_.empty())
        ::unlink(std::exchange(mark_, {}).c_str());
}

} // namespace pelto
