#pragma once

// Enumerations with payloads. The type holds a `std::variant` member `value` whose alternatives are
// the cases in declaration order, and names the cases:
//
//     struct PropValue {
//         std::variant<bool, std::string, NodeID> value;
//         static constexpr std::string_view typeName = "PropValue";
//         static constexpr std::array<std::string_view, 3> caseNames{"bool", "string", "node"};
//         bool operator==(const PropValue&) const = default;
//     };
//
// The JSON form is an object with exactly one key, the case name, whose value is an object with the
// single key "_0" holding the payload: {"bool": {"_0": true}}. A case without payload
// (`std::monostate`) is written {"name": {}}. Keys that name no case are ignored; none or several
// case keys fail with the type mismatch "Invalid number of keys found, expected one.".
// Alternatives may repeat a type; they are told apart by position.

#include "core/coding/Record.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>

namespace pelto {

namespace detail {

/// The {"_0": payload} object of one case.
template <class P> struct CasePayload {
    P value{};
    static constexpr auto codingFields() { return std::tuple{field("_0", &CasePayload::value)}; }
};

template <class V, std::size_t I = 0>
V decodeCase(std::size_t index, const KeyedReader& reader, std::string_view key) {
    if constexpr (I < std::variant_size_v<V>) {
        if (index != I)
            return decodeCase<V, I + 1>(index, reader, key);
        using P = std::variant_alternative_t<I, V>;
        if constexpr (std::is_same_v<P, std::monostate>) {
            (void)reader.decode<Json>(key);
            return V(std::in_place_index<I>);
        } else {
            return V(std::in_place_index<I>, reader.decode<CasePayload<P>>(key).value);
        }
    } else {
        return V{};
    }
}

/// Reads the payload object of case `index` (its JSON null already refused).
template <class V, std::size_t I = 0> V readCase(std::size_t index, JsonPull& p) {
    if constexpr (I < std::variant_size_v<V>) {
        if (index != I)
            return readCase<V, I + 1>(index, p);
        using P = std::variant_alternative_t<I, V>;
        if constexpr (std::is_same_v<P, std::monostate>) {
            p.skipValue();
            return V(std::in_place_index<I>);
        } else {
            return V(std::in_place_index<I>, RecordCoder<CasePayload<P>>::read(p).value);
        }
    } else {
        JsonPull::decline();
    }
}

} // namespace detail

/// A JSON value passed through as it stands (used for payload-less case objects).
template <> struct Coder<Json> {
    static Json encode(const Json& value, const Encoder&) { return value; }
    static Json decode(const Decoder& d) { return d.value(); }
    static void write(const Json& value, JsonWriter& w) { w.tree(value); }
};

template <class T> struct CasesCoder {
    using Variant = decltype(T::value);
    static_assert(std::variant_size_v<Variant> == T::caseNames.size(), "one name per case");

    static Json encode(const T& cases, const Encoder& e) {
        const std::string_view name = T::caseNames[cases.value.index()];
        Json payload = std::visit(
            [&](const auto& p) -> Json {
                using P = std::decay_t<decltype(p)>;
                if constexpr (std::is_same_v<P, std::monostate>)
                    return Json::object();
                else
                    return Json::object({{"_0", e.encodeChild(name, p)}});
            },
            cases.value);
        return Json::object({{std::string(name), std::move(payload)}});
    }

    static void write(const T& cases, JsonWriter& w) {
        const std::string_view name = T::caseNames[cases.value.index()];
        w.beginObject();
        w.key(name);
        w.beginObject();
        std::visit(
            [&](const auto& p) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(p)>, std::monostate>) {
                    w.key("_0");
                    writeValue(p, w);
                }
            },
            cases.value);
        w.endObject();
        w.endObject();
    }

    static T decode(const Decoder& d) {
        const KeyedReader reader = d.keyed();
        std::size_t found = T::caseNames.size();
        std::size_t count = 0;
        for (std::size_t i = 0; i < T::caseNames.size(); ++i) {
            if (reader.contains(T::caseNames[i])) {
                found = i;
                ++count;
            }
        }
        if (count != 1)
            d.fail(DecodingErrorKind::typeMismatch, "Invalid number of keys found, expected one.");
        T out{};
        out.value = detail::decodeCase<Variant>(found, reader, T::caseNames[found]);
        return out;
    }

    /// A second case key, or one given twice, is left to the tree reader.
    static T read(JsonPull& p) {
        std::optional<Variant> value;
        p.beginObject();
        std::string_view key;
        while (p.nextKey(key)) {
            const auto* name = std::find(T::caseNames.begin(), T::caseNames.end(), key);
            if (name == T::caseNames.end()) {
                p.skipValue();
                continue;
            }
            if (value || p.takeNull())
                JsonPull::decline();
            value = detail::readCase<Variant>(static_cast<std::size_t>(name - T::caseNames.begin()), p);
        }
        if (!value)
            JsonPull::decline();
        T out{};
        out.value = std::move(*value);
        return out;
    }
};

/// Enumerations with payloads and no coder declared beside them are coded where they are used.
template <CodedCases T>
requires(!CodedRecord<T>) struct Coder<T> : CasesCoder<T> {
};

} // namespace pelto
