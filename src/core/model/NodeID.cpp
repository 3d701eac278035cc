#include "core/model/NodeID.h"

#include "base/Error.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <sys/random.h>

namespace pelto {

namespace {

void secureRandomBytes(void* out, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(out);
    while (size > 0) {
        const ssize_t n = getrandom(bytes, size, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Error("The system's random number generator is not available.");
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

std::uint64_t secureRandomBelow(std::uint64_t bound) {
    // Rejection sampling keeps the draw uniform.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
    for (;;) {
        std::uint64_t v = 0;
        secureRandomBytes(&v, sizeof v);
        if (v < limit)
            return v % bound;
    }
}

std::atomic<std::uint32_t>& clientSlot() {
    static std::atomic<std::uint32_t> slot{NodeID::randomClient()};
    return slot;
}

} // namespace

std::uint32_t NodeID::randomClient() {
    return static_cast<std::uint32_t>(secureRandomBelow(maxClient)) + 1;
}

std::uint32_t NodeID::defaultClient() {
    return clientSlot().load();
}

void NodeID::setDefaultClient(std::uint32_t client) {
    clientSlot().store(client);
}

std::optional<std::uint32_t> settleDefaultClient(std::optional<std::uint64_t> stored) {
    switch (storedClientAction(stored)) {
    case StoredClientAction::adopt:
        NodeID::setDefaultClient(static_cast<std::uint32_t>(*stored));
        return std::nullopt;
    case StoredClientAction::storeCurrent:
        break;
    }
    return NodeID::defaultClient();
}

std::string makeUID(std::string_view prefix) {
    // The first 8 hex digits of a version-4 UUID are 32 random bits.
    std::array<unsigned char, 4> bytes{};
    secureRandomBytes(bytes.data(), bytes.size());
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(prefix);
    out += ':';
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

} // namespace pelto
