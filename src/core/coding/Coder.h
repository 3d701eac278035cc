#pragma once

// `Coder<T>` turns one type into JSON and back:
//
//     static Json encode(const T&, const Encoder&);
//     static T decode(const Decoder&);
//     static void write(const T&, JsonWriter&);   // optional: the text of `encode`, without a tree
//     static T read(JsonPull&);                    // optional: what `decode` gives in strict mode,
//                                                  // read from the text without a tree
//
// A coder without `write` is written through its tree (`writeValue`); one without `read` is read by
// parsing its value's text into a tree (`readValue`).
//
// This header gives the coders of the basic types and of the standard containers. Records are
// described by a field table (Record.h), enumerations by their case names (Enum.h), and enumerations
// with payloads by `Cases` (Cases.h); each gets its coder from there.

#include "base/Cow.h"
#include "core/coding/Decoder.h"
#include "core/coding/Encoder.h"
#include "core/coding/Enum.h"
#include "core/coding/JsonPull.h"
#include "core/coding/JsonWriter.h"

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace pelto {

template <> struct Coder<bool> {
    static Json encode(bool value, const Encoder&) { return value; }
    static bool decode(const Decoder& d) { return d.decodeBool(); }
    static bool read(JsonPull& p) { return p.readBool(); }
    static void write(bool value, JsonWriter& w) { w.boolean(value); }
};

template <> struct Coder<double> {
    static Json encode(double value, const Encoder& e) { return e.encodeDouble(value); }
    static double decode(const Decoder& d) { return d.decodeDouble(); }
    static double read(JsonPull& p) { return p.readDouble(); }
    static void write(double value, JsonWriter& w) { w.number(value); }
};

template <> struct Coder<float> {
    static Json encode(float value, const Encoder& e) { return e.encodeDouble(value); }
    static float decode(const Decoder& d) { return static_cast<float>(d.decodeDouble()); }
    static float read(JsonPull& p) { return static_cast<float>(p.readDouble()); }
    static void write(float value, JsonWriter& w) { w.number(value); }
};

template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>) struct Coder<I> {
    static Json encode(I value, const Encoder&) { return value; }
    static I decode(const Decoder& d) { return d.decodeInteger<I>(); }
    static I read(JsonPull& p) {
        // Only integers that need no rounding are read here; the rest are left to `decode`.
        constexpr auto lowest = static_cast<std::int64_t>(std::numeric_limits<I>::min());
        constexpr auto highest = sizeof(I) < 8 || std::is_signed_v<I>
                                     ? static_cast<std::int64_t>(std::numeric_limits<I>::max())
                                     : std::numeric_limits<std::int64_t>::max();
        return static_cast<I>(p.readInteger(lowest, highest));
    }
    static void write(I value, JsonWriter& w) {
        if constexpr (std::is_signed_v<I>)
            w.integer(value);
        else
            w.unsignedInteger(value);
    }
};

template <> struct Coder<std::string> {
    static Json encode(const std::string& value, const Encoder&) { return value; }
    static std::string decode(const Decoder& d) { return d.decodeString(); }
    static std::string read(JsonPull& p) { return p.readString(); }
    static void write(const std::string& value, JsonWriter& w) { w.string(value); }
};

[[noreturn]] void throwUnknownCase(const Decoder& d, std::string_view typeName, std::string_view text);

// The decoder is written in the class: clang does not match an out-of-line member of a constrained
// partial specialisation to its declaration.
template <CodedEnum E> struct Coder<E> {
    static Json encode(E value, const Encoder&) { return std::string(toString(value)); }
    static E decode(const Decoder& d) {
        const std::string text = d.decodeString();
        if (auto value = fromString<E>(text))
            return *value;
        throwUnknownCase(d, EnumNames<E>::typeName, text);
    }
    static E read(JsonPull& p) {
        if (auto value = fromString<E>(p.readString()))
            return *value;
        JsonPull::decline();
    }
    static void write(E value, JsonWriter& w) { w.string(toString(value)); }
};

/// Writes `value` as text: through its coder's `write` where it has one, else through the tree its
/// `encode` builds.
template <class T> void writeValue(const T& value, JsonWriter& w) {
    if constexpr (requires { Coder<T>::write(value, w); })
        Coder<T>::write(value, w);
    else
        w.tree(Coder<T>::encode(value, Encoder(w.options())));
}

/// Reads a value as `Coder<T>::decode` reads its tree in strict mode: through the coder's `read`
/// where it has one, else by parsing the value's text into a tree. Throws `PullDecline` wherever
/// the text is not certain to read the same, and any error `decode` throws.
template <class T> T readValue(JsonPull& p);

/// Reads the next value by parsing its text into a tree and decoding that in strict mode: for the
/// forms a coder's `read` leaves to its `decode`.
template <class T> T readThroughTree(JsonPull& p) {
    const Json tree = parseJson(p.captureValue());
    return Coder<T>::decode(Decoder(tree, nullptr, nullptr, nullptr));
}

template <class T> T readValue(JsonPull& p) {
    if constexpr (requires { Coder<T>::read(p); })
        return Coder<T>::read(p);
    else
        return readThroughTree<T>(p);
}

/// An element that may be JSON null. Record fields that are optional are handled by the field table
/// (left out when absent); this coder serves optionals nested in containers.
template <class T> struct Coder<std::optional<T>> {
    static Json encode(const std::optional<T>& value, const Encoder& e) {
        return value ? Coder<T>::encode(*value, e) : Json();
    }
    static std::optional<T> decode(const Decoder& d) {
        if (d.isNull())
            return std::nullopt;
        return Coder<T>::decode(d);
    }
    static std::optional<T> read(JsonPull& p) {
        if (p.takeNull())
            return std::nullopt;
        return readValue<T>(p);
    }
    static void write(const std::optional<T>& value, JsonWriter& w) {
        if (value)
            writeValue(*value, w);
        else
            w.null();
    }
};

template <class T> struct Coder<std::vector<T>> {
    static Json encode(const std::vector<T>& values, const Encoder& e) {
        Json out = Json::array();
        auto& array = out.get_ref<Json::array_t&>();
        array.reserve(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            array.push_back(e.encodeElement(i, values[i]));
        return out;
    }
    static std::vector<T> decode(const Decoder& d) {
        UnkeyedReader reader = d.unkeyed();
        std::vector<T> out;
        out.reserve(reader.count());
        while (!reader.isAtEnd())
            out.push_back(reader.decode<T>());
        return out;
    }
    static std::vector<T> read(JsonPull& p) {
        std::vector<T> out;
        p.beginArray();
        while (p.nextElement())
            out.push_back(readValue<T>(p));
        return out;
    }
    static void write(const std::vector<T>& values, JsonWriter& w) {
        w.beginArray();
        for (const T& value : values)
            writeValue(value, w);
        w.endArray();
    }
};

/// Sets are written as arrays in their sorted order, so equal sets write equal text.
template <class T> struct Coder<std::set<T>> {
    static Json encode(const std::set<T>& values, const Encoder& e) {
        Json out = Json::array();
        std::size_t i = 0;
        for (const T& v : values)
            out.push_back(e.encodeElement(i++, v));
        return out;
    }
    static std::set<T> decode(const Decoder& d) {
        UnkeyedReader reader = d.unkeyed();
        std::set<T> out;
        while (!reader.isAtEnd())
            out.insert(reader.decode<T>());
        return out;
    }
    static std::set<T> read(JsonPull& p) {
        std::set<T> out;
        p.beginArray();
        while (p.nextElement())
            out.insert(readValue<T>(p));
        return out;
    }
    static void write(const std::set<T>& values, JsonWriter& w) {
        w.beginArray();
        for (const T& value : values)
            writeValue(value, w);
        w.endArray();
    }
};

/// Maps keyed by text are JSON objects.
template <class T> struct Coder<std::map<std::string, T>> {
    static Json encode(const std::map<std::string, T>& values, const Encoder& e) {
        Json out = Json::object();
        for (const auto& [key, value] : values)
            out.emplace(key, e.encodeChild(key, value));
        return out;
    }
    static std::map<std::string, T> decode(const Decoder& d) {
        KeyedReader reader = d.keyed();
        std::map<std::string, T> out;
        for (const auto& [key, value] : reader.dictionary()) {
            const CodingPath path = CodingPath::child(d.path(), key);
            DecodeSession* session = d.session();
            const Json* defaults = session ? session->template defaults<T>() : nullptr;
            out.emplace(key, Coder<T>::decode(Decoder(value, defaults, &path, session)));
        }
        return out;
    }
    /// A key given twice is left to the tree, which keeps the last.
    static std::map<std::string, T> read(JsonPull& p) {
        std::map<std::string, T> out;
        p.beginObject();
        std::string_view key;
        while (p.nextKey(key)) {
            std::string name(key);
            if (!out.emplace(std::move(name), readValue<T>(p)).second)
                JsonPull::decline();
        }
        return out;
    }
    /// The map's order is the tree's: both compare keys as bytes.
    static void write(const std::map<std::string, T>& values, JsonWriter& w) {
        w.beginObject();
        for (const auto& [key, value] : values) {
            w.key(key);
            writeValue(value, w);
        }
        w.endObject();
    }
};

// ---- Out-of-line templates ------------------------------------------------------------------------

template <class I> I Decoder::decodeInteger() const {
    static_assert(sizeof(I) <= 8, "128-bit integers have no JSON form here");
    // Swift-style names, because the error texts name the field's integer type that way; a plain
    // 64-bit signed field is the platform word "Int".
    constexpr std::string_view name = [] {
        if constexpr (std::is_signed_v<I>) {
            if constexpr (sizeof(I) == 8)
                return std::string_view("Int");
            else if constexpr (sizeof(I) == 4)
                return std::string_view("Int32");
            else if constexpr (sizeof(I) == 2)
                return std::string_view("Int16");
            else
                return std::string_view("Int8");
        } else {
            if constexpr (sizeof(I) == 8)
                return std::string_view("UInt64");
            else if constexpr (sizeof(I) == 4)
                return std::string_view("UInt32");
            else if constexpr (sizeof(I) == 2)
                return std::string_view("UInt16");
            else
                return std::string_view("UInt8");
        }
    }();
    if constexpr (std::is_signed_v<I>)
        return static_cast<I>(
            decodeSigned(std::numeric_limits<I>::min(), std::numeric_limits<I>::max(), name));
    else
        return static_cast<I>(decodeUnsigned(std::numeric_limits<I>::max(), name));
}

template <class T> const Json* DecodeSession::defaults() {
    if constexpr (requires {
                      { T::schemaDefault() } -> std::convertible_to<T>;
                  }) {
        const void* key = &typeTag<T>;
        auto it = cache_.find(key);
        if (it == cache_.end()) {
            std::optional<Json> tree;
            try {
                // The layer's default must list every field, so defaults are written in full form.
                const EncodeOptions options{NodeForm::full};
                tree = Coder<T>::encode(T::schemaDefault(), Encoder(options));
            } catch (const Error&) {
                tree.reset();
            }
            it = cache_.emplace(key, std::move(tree)).first;
        }
        return it->second ? &*it->second : nullptr;
    } else {
        return nullptr;
    }
}

/// Encodes a value into a tree.
template <class T> [[nodiscard]] Json encodeJson(const T& value, const EncodeOptions& options = {}) {
    return Coder<T>::encode(value, Encoder(options));
}

/// Decodes a value from a tree; tolerant mode fills missing required keys from schema defaults.
template <class T> [[nodiscard]] T decodeJson(const Json& tree, DecodeMode mode = DecodeMode::strict) {
    if (mode == DecodeMode::strict)
        return Coder<T>::decode(Decoder(tree, nullptr, nullptr, nullptr));
    DecodeSession session;
    const Json* defaults = session.defaults<T>();
    return Coder<T>::decode(Decoder(tree, defaults, nullptr, &session));
}

/// A shared value is written as the value it holds.
template <class T> struct Coder<Cow<T>> {
    static Json encode(const Cow<T>& value, const Encoder& e) { return Coder<T>::encode(*value, e); }
    static Cow<T> decode(const Decoder& d) { return Cow<T>(Coder<T>::decode(d)); }
    static Cow<T> read(JsonPull& p) { return Cow<T>(readValue<T>(p)); }
    static void write(const Cow<T>& value, JsonWriter& w) { writeValue(*value, w); }
};

/// The JSON text of a value: the bytes `writeJson(encodeJson(value, options))` gives, written without
/// the tree. Throws `EncodingError` (with its coding path) when a number is not finite.
template <class T> void writeJsonText(const T& value, TextBuffer& out, const EncodeOptions& options = {}) {
    const std::size_t start = out.size();
    try {
        JsonWriter w(out, options);
        writeValue(value, w);
    } catch (const EncodingError&) {
        // The writer keeps no coding path; the tree encoder, on the same value, fails with it.
        out.truncate(start);
        (void)Coder<T>::encode(value, Encoder(options));
        throw;
    }
}

/// The value `decodeJson<T>(parseJson(text))` gives, read without the tree; nothing where the pull
/// reader declines (and wherever `decode` would throw).
template <class T> [[nodiscard]] std::optional<T> readJsonText(std::string_view text) {
    try {
        JsonPull p(text);
        T value = readValue<T>(p);
        p.expectEnd();
        return value;
    } catch (const PullDecline&) {
        return std::nullopt;
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace pelto
