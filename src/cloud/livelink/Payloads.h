#pragma once

// The payloads of the state and pointer kinds. A full presence state is JSON with one more key "e",
// the sender's 8-bit epoch; between states, pointer payloads of 2 to 58 bytes carry cursor and view:
//
//   epoch u8 | flags u8 (bit 0 cursor, bit 1 view) | [x y] | [centre x, centre y, zoom, width, height]
//
// every value an IEEE 754 double in big-endian order.

#include "cloud/livelink/Datagram.h"
#include "editor/PresenceState.h"

#include <optional>

namespace pelto::livelink {

struct PointerRecord {
    std::uint8_t epoch = 0;
    std::optional<Point> cursor;
    std::optional<ViewState> view;
    bool operator==(const PointerRecord&) const = default;
};

[[nodiscard]] Bytes pointerPayload(std::uint8_t epoch, const std::optional<Point>& cursor,
                                   const std::optional<ViewState>& view);
/// Nothing unless the length matches the flags exactly and every value is finite. Flag bits other
/// than 0 and 1 are ignored.
[[nodiscard]] std::optional<PointerRecord> readPointer(std::span<const std::uint8_t> payload);

/// The state payload: the presence JSON with "e"; nothing when the state cannot be encoded (a
/// non-finite number).
[[nodiscard]] std::optional<Bytes> stateData(const PresenceState& state, std::uint8_t epoch);

struct DecodedState {
    PresenceState state;
    std::uint8_t epoch = 0; ///< "e", 0 when missing or not a byte
};
/// Nothing when the payload is not a presence state.
[[nodiscard]] std::optional<DecodedState> readState(std::span<const std::uint8_t> payload);

} // namespace pelto::livelink
