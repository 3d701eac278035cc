#pragma once

// Checks shared by the moodboard record tests.

#include "core/coding/Coder.h"

#include <set>
#include <string>

namespace pelto::test {

inline std::set<std::string> keysOf(const Json& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.insert(key);
    return keys;
}

/// The text of the error that strict decoding of `json` throws, or "(no error)".
template <class T> std::string strictFailure(const char* json) {
    try {
        (void)decodeJson<T>(parseJson(json), DecodeMode::strict);
    } catch (const DecodingError& e) {
        return e.text();
    }
    return "(no error)";
}

struct FailureCase {
    const char* json;
    const char* error;
};

} // namespace pelto::test
