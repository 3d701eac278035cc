#pragma once

#include "core/coding/CompiledCoder.h"

#include <compare>

namespace pelto {

/// A point in time, as seconds since 1 January 2001 00:00:00 UTC (the reference date of the file
/// format); written in JSON as that number.
struct Date {
    double sinceReferenceDate = 0;

    /// Seconds between 1970-01-01 and 2001-01-01, both UTC.
    static constexpr double referenceDateSinceUnixEpoch = 978307200;

    [[nodiscard]] static constexpr Date fromUnixTime(double seconds) {
        return Date{seconds - referenceDateSinceUnixEpoch};
    }
    [[nodiscard]] constexpr double unixTime() const {
        return sinceReferenceDate + referenceDateSinceUnixEpoch;
    }

    bool operator==(const Date&) const = default;
    auto operator<=>(const Date&) const = default;
};

template <> struct Coder<Date> {
    static Json encode(const Date& value, const Encoder& e);
    static Date decode(const Decoder& d);
    static Date read(JsonPull& p);
    static void write(const Date& value, JsonWriter& w);
};

} // namespace pelto
