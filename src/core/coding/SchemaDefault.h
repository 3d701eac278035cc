#pragma once

// The developer check behind schema defaults: which record types reachable from a value provide no
// `schemaDefault()`, and so cannot fill a key that an older file lacks.

#include "base/Cow.h"
#include "core/coding/Field.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <typeinfo>
#include <variant>
#include <vector>

namespace pelto {

/// The plain name of a type, without namespaces ("Paint").
[[nodiscard]] std::string plainTypeName(const std::type_info& type);

namespace detail {

// Every overload is declared before any body, so nested containers find each other.
template <class T> void collectWithoutDefault(const T& value, std::set<std::string>& out);
template <class T> void collectWithoutDefault(const std::vector<T>& values, std::set<std::string>& out);
template <class T> void collectWithoutDefault(const std::optional<T>& value, std::set<std::string>& out);
template <class K, class T>
void collectWithoutDefault(const std::map<K, T>& values, std::set<std::string>& out);
template <class T> void collectWithoutDefault(const Cow<T>& value, std::set<std::string>& out);

template <class T> void collectWithoutDefault(const std::vector<T>& values, std::set<std::string>& out) {
    for (const T& v : values)
        collectWithoutDefault(v, out);
}

template <class T> void collectWithoutDefault(const std::optional<T>& value, std::set<std::string>& out) {
    if (value)
        collectWithoutDefault(*value, out);
}

template <class K, class T>
void collectWithoutDefault(const std::map<K, T>& values, std::set<std::string>& out) {
    for (const auto& [key, v] : values) {
        collectWithoutDefault(key, out);
        collectWithoutDefault(v, out);
    }
}

template <class T> void collectWithoutDefault(const Cow<T>& value, std::set<std::string>& out) {
    collectWithoutDefault(*value, out);
}

template <class T> void collectWithoutDefault(const T& value, std::set<std::string>& out) {
    if constexpr (CodedRecord<T>) {
        if constexpr (!HasSchemaDefault<T>)
            out.insert(plainTypeName(typeid(T)));
        std::apply([&](const auto&... f) { (collectWithoutDefault(value.*(f.member), out), ...); },
                   T::codingFields());
    } else if constexpr (CodedCases<T>) {
        std::visit([&](const auto& payload) { collectWithoutDefault(payload, out); }, value.value);
    } else if constexpr (IsOptional<T>::value) {
        // Another kind of optional the coders accept (a boxed one).
        if (value)
            collectWithoutDefault(*value, out);
    }
    // Numbers, texts, identifiers, geometry, enumerations and sets hold no records.
}

} // namespace detail

/// The names of the record types reachable from `value` that have no schema default, each once.
template <class T> [[nodiscard]] std::set<std::string> structsWithoutSchemaDefault(const T& value) {
    std::set<std::string> out;
    detail::collectWithoutDefault(value, out);
    return out;
}

} // namespace pelto
