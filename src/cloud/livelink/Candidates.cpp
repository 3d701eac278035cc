#include "cloud/livelink/Candidates.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace pelto::livelink {

// Named rather than anonymous: the library is compiled in batches that share one unit.
namespace candidatesfile {

std::vector<std::string> split(std::string_view text, char mark) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(mark, start), text.size());
        if (end > start)
            parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::optional<long long> decimal(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+')
        piece.remove_prefix(1);
    long long v = 0;
    const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
    if (ec != std::errc() || end != piece.data() + piece.size() || piece.empty())
        return std::nullopt;
    return v;
}

bool isMapped(const in6_addr& a) {
    return IN6_IS_ADDR_V4MAPPED(&a);
}

sockaddr_in6 makeAddress(const in6_addr& address, std::uint16_t port) {
    sockaddr_in6 s{};
    s.sin6_family = AF_INET6;
    s.sin6_port = htons(port);
    s.sin6_addr = address;
    return s;
}

} // namespace candidatesfile
using namespace candidatesfile;

std::optional<PrivateKind> privateKind(std::string_view host) {
    if (host.find(':') != std::string_view::npos) {
        std::string lower(host);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (lower.rfind("fc", 0) != 0 && lower.rfind("fd", 0) != 0)
            return std::nullopt;
        const auto groups = split(lower, ':');
        std::string prefix;
        for (std::size_t i = 0; i < groups.size() && i < 3; ++i)
            prefix += (i ? ":" : "") + groups[i];
        return PrivateKind{PrivateKind::Family::ipv6, prefix};
    }
    std::vector<long long> n;
    for (const auto& piece : split(host, '.'))
        if (const auto v = decimal(piece))
            n.push_back(*v);
    if (n.size() != 4)
        return std::nullopt;
    const bool isPrivate = n[0] == 10 || (n[0] == 100 && n[1] >= 64 && n[1] <= 127) ||
                           (n[0] == 172 && n[1] >= 16 && n[1] <= 31) || (n[0] == 192 && n[1] == 168);
    if (!isPrivate)
        return std::nullopt;
    return PrivateKind{PrivateKind::Family::ipv4,
                       std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2])};
}

std::optional<sockaddr_in6> parseCandidate(std::string_view candidate) {
    const std::size_t mark = candidate.rfind('#');
    if (mark == std::string_view::npos || mark + 1 == candidate.size())
        return std::nullopt;
    const std::string_view portText = candidate.substr(mark + 1);
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (ec != std::errc() || end != portText.data() + portText.size() || port > 65535)
        return std::nullopt;
    std::string host(candidate.substr(0, mark));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    in6_addr a6{};
    if (inet_pton(AF_INET6, host.c_str(), &a6) == 1)
        return makeAddress(a6, static_cast<std::uint16_t>(port));
    in_addr a4{};
    if (inet_pton(AF_INET, host.c_str(), &a4) == 1) {
        in6_addr mapped{};
        mapped.s6_addr[10] = 0xFF;
        mapped.s6_addr[11] = 0xFF;
        std::memcpy(&mapped.s6_addr[12], &a4, 4);
        return makeAddress(mapped, static_cast<std::uint16_t>(port));
    }
    return std::nullopt;
}

std::string hostText(const sockaddr_in6& address) {
    char buffer[INET6_ADDRSTRLEN] = {};
    if (isMapped(address.sin6_addr))
        inet_ntop(AF_INET, &address.sin6_addr.s6_addr[12], buffer, sizeof buffer);
    else
        inet_ntop(AF_INET6, &address.sin6_addr, buffer, sizeof buffer);
    return buffer;
}

std::string candidateText(const sockaddr_in6& address) {
    return hostText(address) + "#" + std::to_string(ntohs(address.sin6_port));
}

AddressKey addressKey(const sockaddr_in6& address) {
    AddressKey key{};
    std::memcpy(key.data(), &address.sin6_addr, 16);
    std::memcpy(key.data() + 16, &address.sin6_port, 2);
    return key;
}

sockaddr_in6 addressFromKey(const AddressKey& key) {
    sockaddr_in6 s{};
    s.sin6_family = AF_INET6;
    std::memcpy(&s.sin6_addr, key.data(), 16);
    std::memcpy(&s.sin6_port, key.data() + 16, 2);
    return s;
}

bool sameAddress(const sockaddr_in6& a, const sockaddr_in6& b) {
    return a.sin6_family == b.sin6_family && a.sin6_port == b.sin6_port &&
           a.sin6_flowinfo == b.sin6_flowinfo && a.sin6_scope_id == b.sin6_scope_id &&
           std::memcmp(&a.sin6_addr, &b.sin6_addr, 16) == 0;
}

bool same(const std::vector<sockaddr_in6>& a, const std::vector<sockaddr_in6>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameAddress);
}

AddressClass classify(const sockaddr_in6& address) {
    if (address.sin6_port == 0)
        return AddressClass::unusable;
    const in6_addr& a = address.sin6_addr;
    if (isMapped(a)) {
        const std::uint8_t* v4 = &a.s6_addr[12];
        if (v4[0] == 127)
            return AddressClass::loopback;
        const bool unspecified = (v4[0] | v4[1] | v4[2] | v4[3]) == 0;
        const bool multicast = (v4[0] & 0xF0) == 0xE0;
        const bool broadcast = (v4[0] & v4[1] & v4[2] & v4[3]) == 0xFF;
        if (unspecified || multicast || broadcast)
            return AddressClass::unusable;
    } else {
        if (IN6_IS_ADDR_LOOPBACK(&a))
            return AddressClass::loopback;
        if (IN6_IS_ADDR_UNSPECIFIED(&a) || IN6_IS_ADDR_MULTICAST(&a))
            return AddressClass::unusable;
    }
    return privateKind(hostText(address)) ? AddressClass::privateNetwork : AddressClass::global;
}

bool isWorthTrying(std::string_view candidate, const std::vector<std::string>& local,
                   const AddressPolicy& policy) {
    const auto address = parseCandidate(candidate);
    if (!address)
        return false;
    switch (classify(*address)) {
    case AddressClass::unusable:
        return false;
    case AddressClass::loopback:
        return policy.loopbackPeers;
    case AddressClass::global:
        return true;
    case AddressClass::privateNetwork:
        break;
    }
    const auto kind = privateKind(hostText(*address));
    return std::any_of(local.begin(), local.end(), [&](const std::string& own) {
        const std::size_t mark = own.rfind('#');
        return mark != std::string::npos && privateKind(std::string_view(own).substr(0, mark)) == kind;
    });
}

std::vector<std::string> localAddresses() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0 || !list)
        return {};
    std::vector<std::string> texts;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & IFF_LOOPBACK) || !entry->ifa_addr)
            continue;
        socklen_t size = 0;
        if (entry->ifa_addr->sa_family == AF_INET) {
            size = sizeof(sockaddr_in);
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            const auto* a6 = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            if (a6->sin6_addr.s6_addr[0] == 0xFE && (a6->sin6_addr.s6_addr[1] & 0xC0) == 0x80)
                continue;
            size = sizeof(sockaddr_in6);
        } else {
            continue;
        }
        char host[1025] = {};
        if (getnameinfo(entry->ifa_addr, size, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        if (std::find(texts.begin(), texts.end(), host) == texts.end())
            texts.emplace_back(host);
    }
    freeifaddrs(list);
    std::vector<std::string> result;
    std::copy_if(texts.begin(), texts.end(), std::back_inserter(result),
                 [](const std::string& t) { return t.find(':') == std::string::npos; });
    int v6 = 0;
    for (const auto& t : texts)
        if (t.find(':') != std::string::npos && v6++ < 3)
            result.push_back(t);
    return result;
}

std::vector<sockaddr_in6> resolve(const std::string& host, const std::string& port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        return {};
    std::vector<sockaddr_in6> result;
    if (found->ai_addr && found->ai_addr->sa_family == AF_INET) {
        const auto* a4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        in6_addr mapped{};
        mapped.s6_addr[10] = 0xFF;
        mapped.s6_addr[11] = 0xFF;
        std::memcpy(&mapped.s6_addr[12], &a4->sin_addr, 4);
        result.push_back(makeAddress(mapped, ntohs(a4->sin_port)));
    }
    freeaddrinfo(found);
    return result;
}

} // namespace pelto::livelink
