#include "cloud/livelink/SequenceRecords.h"

#include "cloud/livelink/Datagram.h"

namespace pelto::livelink {

std::string SequenceRecords::senderKey(std::uint32_t client, std::string_view publicKey) {
    std::string key = std::to_string(client);
    key += '|';
    key += publicKey;
    return key;
}

bool SequenceRecords::isNew(std::uint8_t kind, std::uint64_t seq, const std::string& sender) {
    if (kind == static_cast<std::uint8_t>(Kind::event)) {
        auto& seen = seenEvents_[sender];
        if (!seen.insert(seq).second)
            return false;
        if (seen.size() > maxEvents) {
            auto cut = seen.begin();
            std::advance(cut, static_cast<std::ptrdiff_t>(seen.size() - keptEvents));
            seen.erase(seen.begin(), cut);
        }
        auto& newest = lastSeq_[sender + "|event"];
        newest = std::max(newest, seq);
        return true;
    }
    const std::string key = sender + "|" + std::to_string(kind);
    const auto it = lastSeq_.find(key);
    if (it != lastSeq_.end() ? it->second >= seq : seq == 0)
        return false;
    if (kind == static_cast<std::uint8_t>(Kind::preview)) {
        const auto event = lastSeq_.find(sender + "|event");
        if (event != lastSeq_.end() && seq < event->second)
            return false;
    }
    lastSeq_[key] = seq;
    return true;
}

std::uint64_t SequenceRecords::last(const std::string& sender, std::string_view suffix) const {
    const auto it = lastSeq_.find(sender + "|" + std::string(suffix));
    return it == lastSeq_.end() ? 0 : it->second;
}

std::uint64_t SequenceRecords::lastPing(const std::string& sender) const {
    return last(sender, "ping");
}

void SequenceRecords::notePing(const std::string& sender, std::uint64_t seq) {
    auto& v = lastSeq_[sender + "|ping"];
    v = std::max(v, seq);
}

void SequenceRecords::forgetOtherKeys(std::uint32_t client, std::string_view currentKey) {
    const std::string prefix = std::to_string(client) + "|";
    const std::string keep = prefix + std::string(currentKey);
    const auto gone = [&](const std::string& k) {
        const bool current = k == keep || (k.size() > keep.size() && k.compare(0, keep.size(), keep) == 0 &&
                                           k[keep.size()] == '|');
        return k.compare(0, prefix.size(), prefix) == 0 && !current;
    };
    std::erase_if(lastSeq_, [&](const auto& e) { return gone(e.first); });
    std::erase_if(seenEvents_, [&](const auto& e) { return gone(e.first); });
}

} // namespace pelto::livelink
