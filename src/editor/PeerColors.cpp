#include "editor/PeerColors.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <vector>

namespace pelto::PeerColors {

namespace {

// The key in canonical composition (NFC) as UTF-32, so that comparison is by Unicode scalar value
// and canonically equivalent spellings compare equal.
std::u32string normalised(const std::string& key) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(key);
    if (U_SUCCESS(status))
        text = nfc->normalize(text, status);
    std::u32string out;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        out.push_back(static_cast<char32_t>(c));
        i += U16_LENGTH(c);
    }
    return out;
}

struct Ordered {
    std::u32string sortKey;
    std::string key;
    bool operator<(const Ordered& o) const {
        return sortKey != o.sortKey ? sortKey < o.sortKey : key < o.key;
    }
};

} // namespace

std::string key(const std::optional<std::string>& user, std::uint32_t client) {
    if (user && !user->empty())
        return *user;
    return "client:" + std::to_string(client);
}

int preferred(const std::string& key) {
    if (key.empty())
        return 5;
    std::uint32_t hash = 0x811C9DC5u;
    for (const unsigned char byte : key) {
        hash ^= byte;
        hash *= 0x01000193u;
    }
    return static_cast<int>(hash % count);
}

std::map<std::string, int> assign(const std::set<std::string>& keys) {
    std::vector<std::vector<Ordered>> groups(count);
    for (const std::string& k : keys)
        groups[static_cast<std::size_t>(preferred(k))].push_back({normalised(k), k});
    std::map<std::string, int> out;
    std::vector<bool> taken(count, false);
    std::vector<Ordered> aside;
    for (int slot = 0; slot < count; ++slot) {
        auto& group = groups[static_cast<std::size_t>(slot)];
        if (group.empty())
            continue;
        std::sort(group.begin(), group.end());
        out[group.front().key] = slot;
        taken[static_cast<std::size_t>(slot)] = true;
        aside.insert(aside.end(), group.begin() + 1, group.end());
    }
    std::sort(aside.begin(), aside.end());
    for (const Ordered& o : aside) {
        const int own = preferred(o.key);
        int slot = own;
        for (int step = 1; step < count; ++step) {
            const int candidate = (own + step) % count;
            if (!taken[static_cast<std::size_t>(candidate)]) {
                slot = candidate;
                taken[static_cast<std::size_t>(candidate)] = true;
                break;
            }
        }
        out[o.key] = slot;
    }
    return out;
}

} // namespace pelto::PeerColors
