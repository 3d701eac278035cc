#pragma once

// One client number per running process of a profile. Layer ids and the names of the batches a
// shared document sends are made from the client number; two processes of one profile that made them
// from the same number would name different layers and different batches alike, and the store keeps
// only the first of each name. The installation's number ("PeltoClientID") goes to the first process
// that claims it; a process started beside it (on another display, with a switch that does not hand
// over, from another runtime folder) claims one of the numbers kept for such processes under
// "PeltoClientIDsBeside", or a fresh one it adds there. Numbers are reused so that a zone binds a few
// numbers to the account, not one per start.
//
// A claim is a lock on a file named after the number in the profile's folder, held by an open
// descriptor for the process's life: the system lets it go however the process ends. On a file system
// that refuses locks, a claim is a mark file beside it instead, made whole and linked to its name (which
// fails while the name exists), naming the boot, the process and its start; removed when the claim
// ends, and taken over once the process it names no longer runs (killed, or the computer restarted).
// Where no claim can be taken there (a folder that cannot be written, a claim file that is no file), no
// number is known to be free, the installation's least of all: the process runs under a number drawn
// at random for it alone and written nowhere.
//
//     AppLaunch::settleClientNumber(settings);
//     const ClientClaim claim = ClientClaim::take(settings, ClientClaim::defaultFolder());

#include <cstdint>
#include <filesystem>
#include <string>

namespace pelto {

class SettingsStore;

class ClientClaim {
public:
    /// Where the profile keeps its claims: "pelto" in the user's configuration folder.
    [[nodiscard]] static std::filesystem::path defaultFolder();

    /// Claims, after `AppLaunch::settleClientNumber`, the first number no running process of the
    /// profile holds, and makes it `NodeID::defaultClient()`. Where the installation's number cannot be
    /// claimed it goes on to the others; where none can, it makes a fresh random number, claimed by
    /// no file, the default.
    [[nodiscard]] static ClientClaim take(SettingsStore& settings, const std::filesystem::path& folder);
    /// As `take`, with `locksRefused` as on a file system that refuses every lock.
    [[nodiscard]] static ClientClaim take(SettingsStore& settings, const std::filesystem::path& folder,
                                          bool locksRefused);

    ClientClaim() = default;
    ClientClaim(ClientClaim&& other) noexcept;
    ClientClaim& operator=(ClientClaim&& other) noexcept;
    ClientClaim(const ClientClaim&) = delete;
    ClientClaim& operator=(const ClientClaim&) = delete;
    ~ClientClaim();

    /// The number this process runs under; 0 for a claim that was never taken.
    [[nodiscard]] std::uint32_t client() const { return client_; }
    /// Whether a lock or a mark in the profile's folder holds the number (false for one drawn for
    /// this process alone).
    [[nodiscard]] bool locked() const { return held_ >= 0 || !mark_.empty(); }

private:
    ClientClaim(std::string mark, int descriptor, std::uint32_t client)
        : held_(descriptor), mark_(std::move(mark)), client_(client) {}
    void release();

    int held_ = -1;
    std::string mark_;
    std::uint32_t client_ = 0;
};

} // namespace pelto
