#pragma once

// Checks every value record of the model shares: the tolerant reading of {} gives the schema
// default (optionals left absent), the key set written, and the text of a decoding failure.

#include "core/coding/Cases.h"
#include "core/coding/Record.h"
#include "core/coding/SchemaDefault.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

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

/// A JSON text and the text of the decoding error it must raise.
struct FailureCase {
    const char* json;
    const char* error;
};

/// A JSON text, the mode it is read in, and the text of the decoding error it must raise.
struct ModeFailureCase {
    const char* json;
    DecodeMode mode;
    const char* error;
};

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

/// The value survives a write and a strict read unchanged, and every record it holds can be
/// filled from a schema default.
template <class T> void expectRoundTrip(const T& value) {
    EXPECT_EQ(decodeJson<T>(encodeJson(value)), value) << writeJson(encodeJson(value));
    EXPECT_EQ(structsWithoutSchemaDefault(value), std::set<std::string>{});
}

/// The enumeration's cases, in declaration order, are stored as exactly `names`; a name in another
/// letter case or an unknown one reads as nothing, and fails to decode.
template <CodedEnum E> void expectCaseNames(const std::vector<std::string>& names) {
    const auto cases = allCases<E>();
    ASSERT_EQ(cases.size(), names.size()) << EnumNames<E>::typeName;
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(toString(cases[i]), names[i]) << EnumNames<E>::typeName;
        EXPECT_EQ(fromString<E>(names[i]), cases[i]) << names[i];
        EXPECT_EQ(encodeJson(cases[i]), Json(names[i]));
        EXPECT_EQ(decodeJson<E>(Json(names[i])), cases[i]);
        std::string capitalised = names[i];
        capitalised[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capitalised[0])));
        EXPECT_FALSE(fromString<E>(capitalised)) << capitalised;
        EXPECT_EQ(decodeFailure<E>(Json(capitalised)),
                  "\"" + capitalised + "\" is not a case of " + std::string(EnumNames<E>::typeName) + ".");
    }
    EXPECT_FALSE(fromString<E>(""));
}

} // namespace pelto::testing
