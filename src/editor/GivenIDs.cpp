#include "editor/GivenIDs.h"

#include "core/document/sync/ClientMove.h"

#include <charconv>

namespace pelto {

void GivenIDs::moved(const ClientMove& move) {
    if (move.ids.empty())
        return;
    ++moves_;
    for (auto& [old, entry] : moved_)
        entry.now = move.id(entry.now);
    // An id a move takes away is never taken away again: the next move takes away only ids drawn
    // under the number this one moved to.
    for (const auto& [old, now] : move.ids)
        moved_.try_emplace(old, Move{now, moves_});
}

void GivenIDs::meet(const std::string& holder) {
    met_.try_emplace(holder, moves_);
}

std::map<NodeID, NodeID> GivenIDs::followedBy(const std::string& holder) const {
    std::map<NodeID, NodeID> out;
    const auto met = met_.find(holder);
    if (met == met_.end())
        return out;
    const auto shown = shown_.find(holder);
    for (const auto& [old, entry] : moved_) {
        if (met->second >= entry.move)
            continue;
        if (shown != shown_.end())
            if (const auto seen = shown->second.find(old);
                seen != shown->second.end() && seen->second >= entry.move)
                continue;
        out.emplace_hint(out.end(), old, entry.now);
    }
    return out;
}

void GivenIDs::shown(const std::string& holder, NodeID id) {
    if (moved_.contains(id))
        shown_[holder][id] = moves_;
}

void GivenIDs::shown(const std::string& holder, std::string_view text) {
    if (moved_.empty())
        return;
    // Answers write ids as the decimal digits of their raw value; any run of digits that is a
    // moved-away id was shown as one.
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
        if (*p < '0' || *p > '9') {
            ++p;
            continue;
        }
        const char* digits = p;
        while (p != end && *p >= '0' && *p <= '9')
            ++p;
        std::uint64_t raw = 0;
        if (std::from_chars(digits, p, raw).ec != std::errc())
            continue;
        shown(holder, NodeID(raw));
    }
}

void GivenIDs::clear() {
    moved_.clear();
    met_.clear();
    shown_.clear();
    moves_ = 0;
}

} // namespace pelto
