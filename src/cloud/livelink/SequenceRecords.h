#pragma once

// The de-duplication records of a link: the newest accepted sequence number per sender and stream, and
// the event numbers accepted per sender. A sender is named by its client number and its public key
// text ("12|<key>"), so a peer that opens a new link (new key, counter from 1) starts fresh streams
// and is not mistaken for a replay.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace pelto::livelink {

class SequenceRecords {
public:
    /// The most event numbers kept per sender; beyond it only the `keptEvents` highest stay.
    static constexpr std::size_t maxEvents = 512;
    static constexpr std::size_t keptEvents = 256;

    [[nodiscard]] static std::string senderKey(std::uint32_t client, std::string_view publicKey);

    /// Whether a datagram of a de-duplicated kind is new; records it when it is. Events may come in
    /// any order but only once; every other kind is a stream where only newer numbers count, and a
    /// preview older than the sender's latest event is stale.
    [[nodiscard]] bool isNew(std::uint8_t kind, std::uint64_t seq, const std::string& sender);

    /// The newest ping number counted from a sender (0 when none) and raising it.
    [[nodiscard]] std::uint64_t lastPing(const std::string& sender) const;
    void notePing(const std::string& sender, std::uint64_t seq);

    /// The value under `sender|suffix`, absent counting as 0.
    [[nodiscard]] std::uint64_t last(const std::string& sender, std::string_view suffix) const;

    /// Drops every record of `client` whose key is not the given current key text.
    void forgetOtherKeys(std::uint32_t client, std::string_view currentKey);

    [[nodiscard]] const std::map<std::string, std::uint64_t>& lastSeq() const { return lastSeq_; }
    [[nodiscard]] const std::map<std::string, std::set<std::uint64_t>>& seenEvents() const {
        return seenEvents_;
    }

private:
    std::map<std::string, std::uint64_t> lastSeq_;
    std::map<std::string, std::set<std::uint64_t>> seenEvents_;
};

} // namespace pelto::livelink
