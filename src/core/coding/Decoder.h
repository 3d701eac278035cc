#pragma once

// Reading records from a JSON tree, in two modes that share every line of record code:
//
//  - strict: every required key must be present; a missing one is an error.
//  - tolerant: a missing (or null) required key takes its value from the schema default of the
//    record, at every depth. The parent's default subtree under the key is preferred; where it holds
//    no object, the field type's own schema default is used. A present value of the wrong kind
//    still fails: tolerance is for absence only.
//
// A decode is one `Decoder` over the root value; record coders ask it for a `KeyedReader` or an
// `UnkeyedReader` and decode their fields through those, which hand each child a decoder of its own.
//
//     Paint p = decodeJson<Paint>(tree, DecodeMode::tolerant);

#include "core/coding/CodingError.h"
#include "core/coding/CodingPath.h"
#include "core/coding/Json.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pelto {

template <class T> struct Coder;

enum class DecodeMode { strict, tolerant };

/// Schema-default trees built during one tolerant decode, each at most once. One session serves one
/// top-level decode on one thread; parallel decodes make their own.
class DecodeSession {
public:
    /// The encoded schema default of `T`, or null when `T` has none (or it could not be encoded).
    template <class T> [[nodiscard]] const Json* defaults();

private:
    template <class T> static inline const char typeTag = 0;
    // An empty optional marks a type whose tree could not be built, so it is not tried twice.
    std::unordered_map<const void*, std::optional<Json>> cache_;
};

class KeyedReader;
class UnkeyedReader;

[[noreturn]] void throwDecodingError(DecodingErrorKind kind, const CodingPath* path, std::string text);

/// A view of one value being decoded: the value, the default tree for the same place (tolerant mode
/// only) and the path from the root. Borrowed data; lives only as long as the coder call it serves.
class Decoder {
public:
    Decoder(const Json& value, const Json* defaults, const CodingPath* path, DecodeSession* session)
        : value_(&value), defaults_(defaults), path_(path), session_(session) {}

    [[nodiscard]] const Json& value() const { return *value_; }
    [[nodiscard]] const Json* defaults() const { return defaults_; }
    [[nodiscard]] const CodingPath* path() const { return path_; }
    [[nodiscard]] DecodeSession* session() const { return session_; }
    [[nodiscard]] bool isNull() const { return value_->is_null(); }

    /// The value as a JSON object; type mismatch "Expected Dictionary<String, Any>, found ..." otherwise.
    [[nodiscard]] KeyedReader keyed() const;
    /// The value as a JSON array; type mismatch "Expected Array<Any>, found ..." otherwise.
    [[nodiscard]] UnkeyedReader unkeyed() const;

    template <class T> [[nodiscard]] T decode() const { return Coder<T>::decode(*this); }

    /// Throws a `DecodingError` at this decoder's path.
    [[noreturn]] void fail(DecodingErrorKind kind, std::string text) const;
    /// Throws the type mismatch "Expected <expected>, found <kind of the value>".
    [[noreturn]] void failTypeMismatch(std::string_view expected) const;

    // Conversions of the value itself to the basic types.
    [[nodiscard]] bool decodeBool() const;
    [[nodiscard]] double decodeDouble() const;
    [[nodiscard]] std::string decodeString() const;
    /// The integer rule: integral numbers below 2^53 that the type can hold are taken; larger ones
    /// only when the parser kept them exact. Signed types reject fractions; unsigned types truncate
    /// non-negative ones. Failure is data-corrupted "<n> does not fit <type name>".
    template <class I> [[nodiscard]] I decodeInteger() const;

private:
    [[noreturn]] void failDoesNotFit(std::string_view typeName) const;
    [[nodiscard]] std::int64_t decodeSigned(std::int64_t min, std::int64_t max, std::string_view name) const;
    [[nodiscard]] std::uint64_t decodeUnsigned(std::uint64_t max, std::string_view name) const;

    const Json* value_;
    const Json* defaults_;
    const CodingPath* path_;
    DecodeSession* session_;
};

/// The fields of a JSON object, with the object's defaults beside them.
class KeyedReader {
public:
    KeyedReader(const Json::object_t& dict, const Json::object_t* defaults, const Decoder& decoder)
        : dict_(&dict), defaults_(defaults), decoder_(decoder) {}

    /// True when the key is in the object, even with null; the defaults are not consulted.
    [[nodiscard]] bool contains(std::string_view key) const;
    /// The value under the key, or null when it is absent or JSON null.
    [[nodiscard]] const Json* present(std::string_view key) const;
    [[nodiscard]] const Json::object_t& dictionary() const { return *dict_; }
    [[nodiscard]] const Decoder& decoder() const { return decoder_; }

    /// A required field: the present value, else the default under the key, else key-not-found
    /// "No value for "<key>" and no default.".
    template <class T> [[nodiscard]] T decode(std::string_view key) const;
    /// An optional field: absent when the key is missing or null, whatever the default says; a
    /// present value decodes as `decode` would, errors included.
    template <class T> [[nodiscard]] std::optional<T> decodeIfPresent(std::string_view key) const;
    /// A field whose absence means `fallback` in both modes.
    template <class T> [[nodiscard]] T decodeOr(std::string_view key, T fallback) const {
        auto v = decodeIfPresent<T>(key);
        return v ? std::move(*v) : std::move(fallback);
    }

private:
    [[nodiscard]] const Json* defaultFor(std::string_view key) const;
    template <class T> [[nodiscard]] T decodeValue(std::string_view key, const Json& v, const Json* d) const;

    const Json::object_t* dict_;
    const Json::object_t* defaults_;
    Decoder decoder_;
};

/// The elements of a JSON array, read in order.
class UnkeyedReader {
public:
    UnkeyedReader(const Json::array_t& array, const Decoder& decoder) : array_(&array), decoder_(decoder) {}

    [[nodiscard]] std::size_t count() const { return array_->size(); }
    [[nodiscard]] bool isAtEnd() const { return index_ >= array_->size(); }
    [[nodiscard]] std::size_t currentIndex() const { return index_; }

    /// Skips a null element and returns true; false (not advancing) for any other value or at the end.
    bool decodeNil();
    /// The next element, decoded with its type's own schema default; value-not-found
    /// "Unkeyed container is at end" past the last element.
    template <class T> [[nodiscard]] T decode();

private:
    const Json::array_t* array_;
    Decoder decoder_;
    std::size_t index_ = 0;
};

// ---- Templates ------------------------------------------------------------------------------------

template <class T> T KeyedReader::decodeValue(std::string_view key, const Json& v, const Json* d) const {
    const Json* childDefaults = nullptr;
    if (d && d->is_object()) {
        childDefaults = d;
    } else if (DecodeSession* session = decoder_.session()) {
        childDefaults = session->template defaults<T>();
    }
    const CodingPath path = CodingPath::child(decoder_.path(), key);
    return Coder<T>::decode(Decoder(v, childDefaults, &path, decoder_.session()));
}

template <class T> T KeyedReader::decode(std::string_view key) const {
    const Json* d = defaultFor(key);
    const Json* v = present(key);
    if (!v)
        v = d;
    if (!v || v->is_null()) {
        const CodingPath path = CodingPath::child(decoder_.path(), key);
        throwDecodingError(DecodingErrorKind::keyNotFound, &path,
                           "No value for \"" + std::string(key) + "\" and no default.");
    }
    return decodeValue<T>(key, *v, d);
}

template <class T> std::optional<T> KeyedReader::decodeIfPresent(std::string_view key) const {
    const Json* v = present(key);
    if (!v)
        return std::nullopt;
    return decodeValue<T>(key, *v, defaultFor(key));
}

template <class T> T UnkeyedReader::decode() {
    if (isAtEnd())
        decoder_.fail(DecodingErrorKind::valueNotFound, "Unkeyed container is at end");
    const std::size_t index = index_++;
    const CodingPath path = CodingPath::element(decoder_.path(), index);
    DecodeSession* session = decoder_.session();
    const Json* defaults = session ? session->template defaults<T>() : nullptr;
    return Coder<T>::decode(Decoder((*array_)[index], defaults, &path, session));
}

} // namespace pelto
