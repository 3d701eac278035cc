#pragma once

// What the transport's files share: the wall clock, and which store answers are worth trying again.
// Internal to the transport.

#include "cloud/store/CloudTypes.h"

#include <chrono>

namespace pelto::transport {

inline double wallClock() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

/// Whether a store answer, for a whole call or for one record of it, is a moment's trouble (the
/// network, a busy or overloaded store) that the same call answers otherwise later: the record is
/// written again, not given up.
inline bool worthTryingAgain(cloud::CloudErrorCode code) {
    switch (code) {
    case cloud::CloudErrorCode::networkUnavailable:
    case cloud::CloudErrorCode::networkFailure:
    case cloud::CloudErrorCode::serviceUnavailable:
    case cloud::CloudErrorCode::requestRateLimited:
    case cloud::CloudErrorCode::zoneBusy:
        return true;
    default:
        return false;
    }
}

} // namespace pelto::transport
