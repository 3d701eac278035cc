#pragma once

// One value of the settings store, with the types user settings hold: Booleans, integers, real
// numbers, texts, dates (seconds since 1 January 2001), data, arrays and dictionaries. The type is
// kept through the store, so "is a number" or "is data" can be asked of a stored value.

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace pelto {

struct SettingValue;
using SettingArray = std::vector<SettingValue>;
using SettingDictionary = std::map<std::string, SettingValue>;

/// Seconds since 1 January 2001 00:00:00 UTC.
struct SettingDate {
    double seconds = 0;
    bool operator==(const SettingDate&) const = default;
};

/// Raw bytes (JSON blobs, images).
struct SettingData {
    std::string bytes;
    bool operator==(const SettingData&) const = default;
};

struct SettingValue {
    using Variant = std::variant<bool, std::int64_t, double, std::string, SettingDate, SettingData,
                                 SettingArray, SettingDictionary>;
    Variant value;

    SettingValue() : value(false) {}
    SettingValue(bool v) : value(v) {}
    SettingValue(int v) : value(static_cast<std::int64_t>(v)) {}
    SettingValue(std::int64_t v) : value(v) {}
    SettingValue(double v) : value(v) {}
    SettingValue(std::string v) : value(std::move(v)) {}
    SettingValue(const char* v) : value(std::string(v)) {}
    SettingValue(SettingDate v) : value(v) {}
    SettingValue(SettingData v) : value(std::move(v)) {}
    SettingValue(SettingArray v) : value(std::move(v)) {}
    SettingValue(SettingDictionary v) : value(std::move(v)) {}

    template <class T> [[nodiscard]] const T* as() const { return std::get_if<T>(&value); }
    bool operator==(const SettingValue& other) const { return value == other.value; }
};

} // namespace pelto
