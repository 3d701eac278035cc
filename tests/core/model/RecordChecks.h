#pragma once

// Checks every value record of the model shares: the tolerant reading of {} gives the schema
// default (optionals left absent), the key set written, and the text of a decoding failure.

#include "core/coding/Cases.h"
#include "core/coding/Record.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pelto::testing {

/// The keys of a JSON object as written, sorted.
inline std::set<std::string> keysOf(const Json& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.insert(key);
    return keys;
}

/// The short text of the decoding error `tree` raises, or "(no error)".
template <class T> std::string decodeFailure(const Json& tree, DecodeMode mode = DecodeMode::strict) {
    try {
        (void)decodeJson<T>(tree, mode);
    } catch (const DecodingError& e) {
        return e.text();
    }
    return "(no error)";
}

template <class T> std::string decodeFailure(const char* text, DecodeMode mode = DecodeMode::strict) {
    return decodeFailure<T>(parseJson(text), mode);
}

/// The tolerant reading of {} equals the schema default with its optionals dropped (`stripOptionals`
/// clears them on the expected value).
template <class T, class Strip> void expectEmptyObjectReadsAsDefault(Strip stripOptionals) {
    T expected = T::schemaDefault();
    stripOptionals(expected);
    EXPECT_EQ(decodeJson<T>(Json::object(), DecodeMode::tolerant), expected);
}

template <class T> void expectEmptyObjectReadsAsDefault() {
    expectEmptyObjectReadsAsDefault<T>([](T&) {});
}

/// The value survives a write and a strict read unchanged.
template <class T> void expectRoundTrip(const T& value) {
    EXPECT_EQ(decodeJson<T>(encodeJson(value)), value) << writeJson(encodeJson(value));
}

} // namespace pelto::testing
