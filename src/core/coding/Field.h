#pragma once

// A record's field table: which members it has and under which keys they are stored. The table is
// a plain description, free of the JSON library, so a value header can carry it:
//
//     struct Guide {
//         GuideAxis axis = GuideAxis::x;
//         double offset = 0;
//
//         bool operator==(const Guide&) const = default;
//         static Guide schemaDefault() { return {}; }
//         template <class Self = Guide> static constexpr auto codingFields() {
//             return std::tuple{field("axis", &Self::axis), field("offset", &Self::offset)};
//         }
//     };
//     template <> struct Coder<Guide> : CompiledCoder<Guide> {};
//     extern template struct CompiledCoder<Guide>;
//
// The table is a template naming the record through `Self`, so that the compiler works out its type
// (a tuple of up to sixty-five fields, whose constructors it checks one by one) only in the files
// that walk it; done in every file that includes the record, that was about half the compile time of
// a file that only uses records. Adding a field is one member and one table line. The JSON coding
// that walks the table is in Record.h; it is compiled once per record, in the source file that
// instantiates its `CompiledCoder` (CompiledCoder.h).

#include <concepts>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace pelto {

class Encoder;
class KeyedReader;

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

    /// Writes the field into `out` (a JSON object); with a `reference` record, only when the value
    /// differs from it. Defined in Record.h.
    template <class Object>
    void encode(const R& record, Object& out, const Encoder& e, const R* reference) const;
    /// Reads the field from `reader` into `record`. Defined in Record.h.
    void decode(R& record, const KeyedReader& reader) const;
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

/// An enumeration with payloads (Cases.h): a `std::variant` member `value` and the names of its cases.
template <class T>
concept CodedCases = requires(T t) {
    T::caseNames;
    T::typeName;
    t.value.index();
};

} // namespace pelto
