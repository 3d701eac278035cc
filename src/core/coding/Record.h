#pragma once

// The JSON coding of records described by a field table (Field.h): compact and full, strict and
// tolerant, derived from the table. Include it where a coder is compiled (the source file that
// instantiates a record's `CompiledCoder`) or where a table is walked field by field; value headers
// include the light Field.h and CompiledCoder.h instead.
//
// The text form (`write`) walks the same table in the order the tree keeps its keys, ascending by
// bytes, so both give the same bytes.
//
// Equality is the defaulted member-wise one: doubles compare numerically (NaN unequal to itself, -0
// equal to 0) and maps and sets by content. A `std::optional` member is written only when it holds
// a value and read only when present.

#include "core/coding/Coder.h"
#include "core/coding/CompiledCoder.h"
#include "core/coding/Field.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace pelto {

template <class R, class M>
template <class Object>
void Field<R, M>::encode(const R& record, Object& out, const Encoder& e, const R* reference) const {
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

template <class R, class M> void Field<R, M>::decode(R& record, const KeyedReader& reader) const {
    if constexpr (isOptional) {
        record.*member = reader.decodeIfPresent<typename M::value_type>(name);
    } else if (rule == FieldRule::emptyWhenMissing) {
        record.*member = reader.decodeOr<M>(name, M{});
    } else {
        record.*member = reader.decode<M>(name);
    }
}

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

/// The positions of a record's fields in its table, ordered by key as the tree orders them (bytes
/// ascending), worked out at compile time.
template <CodedRecord R> constexpr auto sortedFieldOrder() {
    constexpr auto fields = R::codingFields();
    constexpr std::size_t count = std::tuple_size_v<decltype(fields)>;
    const std::array<std::string_view, count> names =
        std::apply([](const auto&... f) { return std::array<std::string_view, count>{f.name...}; }, fields);
    std::array<std::size_t, count> order{};
    for (std::size_t i = 0; i < count; ++i)
        order[i] = i;
    for (std::size_t i = 1; i < count; ++i) // insertion sort: stable, and tables are short
        for (std::size_t j = i; j > 0 && names[order[j]] < names[order[j - 1]]; --j)
            std::swap(order[j], order[j - 1]);
    for (std::size_t i = 1; i < count; ++i)
        if (names[order[i]] == names[order[i - 1]])
            throw "a field table names a key twice"; // not a constant expression: fails the build
    return order;
}

/// Calls `visit(field)` for every field of `R`'s table in key order (`sortedFieldOrder`).
template <CodedRecord R, class Visit> void forEachFieldInKeyOrder(const Visit& visit) {
    static constexpr auto fields = R::codingFields();
    static constexpr auto order = sortedFieldOrder<R>();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (visit(std::get<order[I]>(fields)), ...);
    }
    (std::make_index_sequence<order.size()>{});
}

/// Writes one field as `Field::encode` adds it to a tree: an optional only when it holds a value, any
/// other field unless it equals the `reference` record's.
template <class R, class M>
void writeField(const Field<R, M>& f, const R& record, JsonWriter& w, const R* reference) {
    const M& value = record.*(f.member);
    if constexpr (Field<R, M>::isOptional) {
        if (!value)
            return;
        w.key(f.name);
        writeValue(*value, w);
    } else {
        if (reference && value == reference->*(f.member))
            return;
        w.key(f.name);
        writeValue(value, w);
    }
}

/// The text of `encodeFields`: the same keys, in the tree's order.
template <CodedRecord R> void writeFields(const R& record, JsonWriter& w, const R* reference = nullptr) {
    w.beginObject();
    forEachFieldInKeyOrder<R>([&](const auto& f) { writeField(f, record, w, reference); });
    w.endObject();
}

/// Finds a key's field in a record's table. Reading a large file looks up every key of every layer,
/// so the names are grouped by length and a key is compared only with the few names of its own length,
/// byte by byte (a binary search called the library's compare several times a key).
template <CodedRecord R> struct FieldIndex {
    static constexpr auto fields = R::codingFields();
    static constexpr std::size_t count = std::tuple_size_v<decltype(fields)>;
    static constexpr std::array<std::string_view, count> names =
        std::apply([](const auto&... f) { return std::array<std::string_view, count>{f.name...}; }, fields);
    static constexpr std::size_t longest = [] {
        std::size_t out = 0;
        for (std::string_view name : names)
            out = std::max(out, name.size());
        return out;
    }();
    // Table positions ordered by name length; the names of length n are at [start[n], start[n + 1]).
    static constexpr std::array<std::size_t, count> byLength = [] {
        std::array<std::size_t, count> out{};
        std::size_t next = 0;
        for (std::size_t length = 0; length <= longest; ++length)
            for (std::size_t i = 0; i < count; ++i)
                if (names[i].size() == length)
                    out[next++] = i;
        return out;
    }();
    static constexpr std::array<std::size_t, longest + 2> start = [] {
        std::array<std::size_t, longest + 2> out{};
        for (std::string_view name : names)
            ++out[name.size() + 1];
        for (std::size_t length = 1; length < out.size(); ++length)
            out[length] += out[length - 1];
        return out;
    }();

    /// The table position of the field stored under `key`, or `count` when none is.
    static constexpr std::size_t find(std::string_view key) {
        if (key.size() > longest)
            return count;
        for (std::size_t k = start[key.size()]; k < start[key.size() + 1]; ++k) {
            const std::string_view name = names[byLength[k]];
            std::size_t i = 0;
            while (i < key.size() && name[i] == key[i])
                ++i;
            if (i == key.size())
                return byLength[k];
        }
        return count;
    }
};

/// Calls `visit(field)` for the field at table position `index`.
template <CodedRecord R, class Visit> void visitField(std::size_t index, const Visit& visit) {
    static constexpr auto fields = R::codingFields();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (void)((index == I ? (visit(std::get<I>(fields)), true) : false) || ...);
    }
    (std::make_index_sequence<std::tuple_size_v<decltype(fields)>>{});
}

/// Reads a present, non-null field value from the text.
template <class R, class M> void readField(const Field<R, M>& f, R& record, JsonPull& p) {
    if constexpr (Field<R, M>::isOptional)
        record.*(f.member) = readValue<typename M::value_type>(p);
    else
        record.*(f.member) = readValue<M>(p);
}

/// What `Field::decode` makes of a key that is missing or null.
template <class R, class M> void settleAbsentField(const Field<R, M>& f, R& record) {
    if constexpr (Field<R, M>::isOptional)
        record.*(f.member) = std::nullopt;
    else if (f.rule == FieldRule::emptyWhenMissing)
        record.*(f.member) = M{};
    else
        JsonPull::decline(); // strict reading fails on it; the tree reader says how
}

/// Which fields of `R`'s table an object gave, by table position.
template <CodedRecord R> using PresentFields = std::array<bool, FieldIndex<R>::count>;

/// The key loop of reading an object of `R` from the text: calls `read(field)` for each key of the
/// table that holds a value other than null, with the reader at that value, and returns which ones
/// did. Unknown keys are stepped over; a key given twice is declined (the tree keeps the last one); a
/// null counts as missing, as the tree decoder takes it.
template <CodedRecord R, class Read> PresentFields<R> readPresentFields(JsonPull& p, const Read& read) {
    using Index = FieldIndex<R>;
    std::array<bool, Index::count> seen{};
    PresentFields<R> present{};
    p.beginObject();
    std::string_view key;
    while (p.nextKey(key)) {
        const std::size_t i = Index::find(key);
        if (i == Index::count) {
            p.skipValue();
            continue;
        }
        if (seen[i])
            JsonPull::decline();
        seen[i] = true;
        if (p.takeNull())
            continue;
        present[i] = true;
        visitField<R>(i, read);
    }
    return present;
}

/// Reads an object into `record` as `decodeFields` reads its tree in strict mode.
template <CodedRecord R> void readFields(R& record, JsonPull& p) {
    const PresentFields<R> present = readPresentFields<R>(p, [&](const auto& f) { readField(f, record, p); });
    std::size_t i = 0;
    std::apply([&](const auto&... f) { ((present[i++] ? void() : settleAbsentField(f, record)), ...); },
               FieldIndex<R>::fields);
}

/// The coding of a record with a field table: one key per field.
template <CodedRecord R> struct RecordCoder {
    static Json encode(const R& record, const Encoder& e) { return encodeFields(record, e); }
    static void write(const R& record, JsonWriter& w) { writeFields(record, w); }
    static R decode(const Decoder& d) {
        const KeyedReader reader = d.keyed();
        R record{};
        decodeFields(record, reader);
        return record;
    }
    static R read(JsonPull& p) {
        R record{};
        readFields(record, p);
        return record;
    }
};

/// Records with a field table and no coder declared beside them (small records local to one source
/// file) are coded where they are used.
template <CodedRecord R> struct Coder<R> : RecordCoder<R> {};

/// The coding of an enumeration with payloads; defined in Cases.h.
template <class T> struct CasesCoder;

template <class T> Json CompiledCoder<T>::encode(const T& value, const Encoder& e) {
    if constexpr (CodedRecord<T>)
        return RecordCoder<T>::encode(value, e);
    else
        return CasesCoder<T>::encode(value, e);
}

template <class T> void CompiledCoder<T>::write(const T& value, JsonWriter& w) {
    if constexpr (CodedRecord<T>)
        RecordCoder<T>::write(value, w);
    else
        CasesCoder<T>::write(value, w);
}

template <class T> T CompiledCoder<T>::decode(const Decoder& d) {
    if constexpr (CodedRecord<T>)
        return RecordCoder<T>::decode(d);
    else
        return CasesCoder<T>::decode(d);
}

template <class T> T CompiledCoder<T>::read(JsonPull& p) {
    if constexpr (CodedRecord<T>)
        return RecordCoder<T>::read(p);
    else
        return CasesCoder<T>::read(p);
}

} // namespace pelto
