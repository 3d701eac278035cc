#include "editor/PeerColors.h"

#include "base/Utf8Text.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <vector>

namespace pelto::PeerColors {

namespace {

// The key's first `sortedCodePoints` code points in canonical composition (NFC) as UTF-32, so that
// comparison is by Unicode scalar value and canonically equivalent spellings compare equal.
std::u32string normalised(const std::string& key) {
    const std::string_view kept = utf8Prefix(key, sortedCodePoints);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(kept.data(), static_cast<int32_t>(kept.size())));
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
    const Measure* measure;
    const std::string* key;
    bool operator<(const Ordered& o) const {
        return measure->sortKey != o.measure->sortKey ? measure->sortKey < o.measure->sortKey : *key < *o.key;
    }
};

std::map<std::string, int> assignMeasured(const std::vector<Ordered>& keys) {
    std::vector<std::vector<Ordered>> groups(count);
    for (const Ordered& k : keys)
        groups[static_cast<std::size_t>(k.measure->preferred)].push_back(k);
    std::map<std::string, int> out;
    std::vector<bool> taken(count, false);
    std::vector<Ordered> aside;
    for (int slot = 0; slot < count; ++slot) {
        auto& group = groups[static_cast<std::size_t>(slot)];
        if (group.empty())
            continue;
        std::sort(group.begin(), group.end());
        out[*group.front().key] = slot;
        taken[static_cast<std::size_t>(slot)] = true;
        aside.insert(aside.end(), group.begin() + 1, group.end());
    }
    std::sort(aside.begin(), aside.end());
    for (const Ordered& o : aside) {
        const int own = o.measure->preferred;
        int slot = own;
        for (int step = 1; step < count; ++step) {
            const int candidate = (own + step) % count;
            if (!taken[static_cast<std::size_t>(candidate)]) {
                slot = candidate;
                taken[static_cast<std::size_t>(candidate)] = true;
                break;
            }
        }
        out[*o.key] = slot;
    }
    return out;
}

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

Measure measure(const std::string& key) {
    return {preferred(key), normalised(key)};
}

std::map<std::string, int> assign(const std::set<std::string>& keys) {
    return Measured().assign(keys);
}

std::map<std::string, int> Measured::assign(const std::set<std::string>& keys) {
    std::erase_if(known_, [&](const auto& entry) { return !keys.contains(entry.first); });
    std::vector<Ordered> ordered;
    ordered.reserve(keys.size());
    for (const std::string& k : keys) {
        auto it = known_.find(k);
        if (it == known_.end()) {
            it = known_.emplace(k, measure(k)).first;
            ++measurements_;
        }
        ordered.push_back({&it->second, &it->first});
    }
    return assignMeasured(ordered);
}

} // namespace pelto::PeerColors
