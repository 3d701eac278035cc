#pragma once

// Records described once by a field table, from which their JSON coding (compact and full, strict
// and tolerant) and the walk of the schema-default check are derived:
//
//     struct Guide {
//         GuideAxis axis = GuideAxis::x;
//         double offset = 0;
//
//         bool operator==(const Guide&) const = default;
//         static Guide schemaDefault() { return {}; }
//         static constexpr auto codingFields() {
//             return std::tuple{field("axis", &Guide::axis), field("offset", &Guide::offset)};
//         }
//     };
//
// Adding a field is one member and one table line. Equality is the defaulted member-wise one:
// doubles compare numerically (NaN unequal to itself, -0 equal to 0) and maps and sets by content.
// A `std::optional` member is written only when it holds a value and read only when present.

#include "core/coding/Coder.h"

#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace pelto {

/// What reading does when a field's key is missing.
enum class FieldRule {
    required,         ///< Strict: an error. Tolerant: the schema default's value.
    emptyWhenMissing, ///< Both modes: the member type's empty value (an empty list or map, 0, false).
};

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

template <class R, class M> struct Field {
    std::string_view name;
    M R::*member;
    FieldRule rule = FieldRule::required;

    static constexpr bool isOptional = IsOptional<M>::value;

    /// Writes the field into `out`; with a `reference` record, only when the value differs from it.
    void encode(const R& record, Json::object_t& out, const Encoder& e, const R* reference) const {
        const M& value = record.*member;
        if constexpr (isOptional) {
            if (value)
                out.emplace(name, e.encodeChild(name, *value));
        } else {
            if (reference && value == reference->*member)
                return;
            out.emplace(name, e.encodeChild(name, value));
        }
    }

    void decode(R& record, const KeyedReader& reader) const {
        if constexpr (isOptional) {
            record.*member = reader.decodeIfPresent<typename M::value_type>(name);
        } else if (rule == FieldRule::emptyWhenMissing) {
            record.*member = reader.decodeOr<M>(name, M{});
        } else {
            record.*member = reader.decode<M>(name);
        }
    }
};

template <class R, class M>
[[nodiscard]] constexpr Field<R, M> field(std::string_view name, M R::*member,
                                          FieldRule rule = FieldRule::required) {
    return Field<R, M>{name, member, rule};
}

template <class T>
concept CodedRecord = requires {
    T::codingFields();
};

template <class T>
concept HasSchemaDefault = requires {
    { T::schemaDefault() } -> std::convertible_to<T>;
};

/// Writes every field of a record (a compact form when `reference` is given: only the fields that
/// differ from it, plus the optional fields that are present).
template <CodedRecord R>
[[nodiscard]] Json encodeFields(const R& record, const Encoder& e, const R* reference = nullptr) {
    Json out = Json::object();
    auto& object = out.get_ref<Json::object_t&>();
    std::apply([&](const auto&... f) { (f.encode(record, object, e, reference), ...); }, R::codingFields());
    return out;
}

/// Reads every field of the table into `record`, leaving members the table does not name untouched.
template <CodedRecord R> void decodeFields(R& record, const KeyedReader& reader) {
    std::apply([&](const auto&... f) { (f.decode(record, reader), ...); }, R::codingFields());
}

/// Records with a field table and no coder of their own: one key per field.
template <CodedRecord R> struct Coder<R> {
    static Json encode(const R& record, const Encoder& e) { return encodeFields(record, e); }
    static R decode(const Decoder& d) {
        const KeyedReader reader = d.keyed();
        R record{};
        decodeFields(record, reader);
        return record;
    }
};

} // namespace pelto
