#pragma once

// What one person publishes about themselves to the others in a shared document, and the events of
// the direct peer link. The JSON forms are wire vocabulary that every copy must read alike, so the
// readers are strict: a missing required key or a value of the wrong type (a fraction or an
// out-of-range number for an integer, a string for a number) fails the whole record.
//
//     std::string text = encodePresence(state);
//     PresenceState back = decodePresence(text);     // throws DecodingError on any fault

#include "core/document/sync/SyncBatch.h"
#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pelto {

/// The part of the canvas a person sees.
struct ViewState {
    Point center; ///< page point at the middle of the view
    double zoom = 1;
    Size size; ///< the view in view points

    bool operator==(const ViewState&) const = default;
};

/// How to reach a person over the encrypted peer link. The key is trusted only as far as the store
/// of presence records lets nobody but the member write their own record.
struct LiveEndpoint {
    std::string key; ///< Base64 of the key-agreement public key
    std::vector<std::string> candidates;
    std::optional<std::int64_t> v;    ///< link protocol version; absent means 1
    std::optional<std::int64_t> caps; ///< capability bits

    bool operator==(const LiveEndpoint&) const = default;
};

struct PresenceState {
    std::string name;
    std::optional<NodeID> page;
    std::optional<Point> cursor;
    std::vector<NodeID> selection;
    std::optional<ViewState> view;
    std::optional<LiveEndpoint> live;
    /// The client number (or agent id) whose view this person follows.
    std::optional<std::uint32_t> following;
    std::optional<std::string> user;
    std::optional<std::int64_t> profile;

    /// Same page (or neither on a page), or one of the two follows the other. `me` is this state's
    /// client, `them` the other's.
    [[nodiscard]] bool sharesView(const PresenceState& other, std::uint32_t me, std::uint32_t them) const;

    bool operator==(const PresenceState&) const = default;
};

/// One event of the peer link.
struct LiveEvent {
    struct PreviewEnd {
        std::optional<SyncStamp> stamp;
    };
    std::variant<SyncBatch, PreviewEnd> value;
};

/// How a peer is reached: directly, or relayed by the member with that client number.
struct LivePath {
    std::optional<std::uint32_t> member; ///< none: direct
    [[nodiscard]] static LivePath direct() { return {}; }
    [[nodiscard]] static LivePath via(std::uint32_t member) { return {member}; }
    bool operator==(const LivePath&) const = default;
};

// ---- JSON (throw DecodingError on faults; encoding throws EncodingError for non-finite numbers)

[[nodiscard]] std::string encodePresence(const PresenceState& state);
[[nodiscard]] PresenceState decodePresence(std::string_view json);
[[nodiscard]] std::string encodeLiveEvent(const LiveEvent& event);
[[nodiscard]] LiveEvent decodeLiveEvent(std::string_view json);

} // namespace pelto
