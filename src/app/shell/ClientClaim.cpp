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

/// Locks the claim file of `client`; `descriptor` keeps the lock when it was taken.
Lock lock(const std::filesystem::path& folder, std::uint32_t client, int& descriptor) {
    const std::string file = (folder / ("client-" + std::to_string(client) + ".lock")).string();
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Lock::failed;
    // A whole-file lock of its own descriptor: unlike a record lock, no other descriptor of the file
    // closed elsewhere in the process lets it go.
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        descriptor = fd;
        return Lock::taken;
    }
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? Lock::held : Lock::failed;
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
    const std::uint32_t installation = NodeID::defaultClient();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    int descriptor = -1;
    if (lock(folder, installation, descriptor) == Lock::taken)
        return ClientClaim(descriptor, installation);
    // Another process of this profile runs with the installation's number, or its claim cannot be
    // taken at all (a claim file that is no file, a folder that cannot be written, a file system
    // without locks): in both cases another process may run under it, so this one takes another, as
    // the processes before it that ran beside one did.
    settings.sync();
    std::vector<std::uint32_t> beside = besideNumbers(settings);
    for (const std::uint32_t client : beside) {
        if (client == installation)
            continue;
        const Lock outcome = lock(folder, client, descriptor);
        if (outcome == Lock::taken) {
            NodeID::setDefaultClient(client);
            return ClientClaim(descriptor, client);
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
    if (lock(folder, fresh, descriptor) != Lock::taken) {
        // No claim can be taken here. A number no other process can know of is as good as a claimed
        // one: drawn at random for this process alone and written nowhere, where a later process
        // could take it from the list while this one still runs under it.
        std::fprintf(stderr,
                     "Pelto: no client number could be claimed in %s; this process runs under %u, drawn "
                     "for it alone\n",
                     folder.c_str(), fresh);
        return ClientClaim(-1, fresh);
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
    return ClientClaim(descriptor, fresh);
}

ClientClaim::ClientClaim(ClientClaim&& other) noexcept
    : held_(std::exchange(other.held_, -1)), client_(std::exchange(other.client_, 0)) {}

ClientClaim& ClientClaim::operator=(ClientClaim&& other) noexcept {
    if (this != &other) {
        if (held_ >= 0)
            ::close(held_);
        held_ = std::exchange(other.held_, -1);
        client_ = std::exchange(other.client_, 0);
    }
    return *this;
}

ClientClaim::~ClientClaim() {
    if (held_ >= 0)
        ::close(held_);
}

} // namespace pelto
