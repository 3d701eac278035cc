#include "core/coding/Decoder.h"
#include "core/coding/Coder.h"
#include "core/coding/JsonPull.h"

#include <cmath>
#include <limits>

namespace pelto {

namespace {

constexpr auto twoTo53 = static_cast<double>(exactIntegerLimit);

} // namespace

void throwDecodingError(DecodingErrorKind kind, const CodingPath* path, std::string text) {
    throw DecodingError(kind, describe(path), std::move(text));
}

void Decoder::fail(DecodingErrorKind kind, std::string text) const {
    throwDecodingError(kind, path_, std::move(text));
}

void Decoder::failTypeMismatch(std::string_view expected) const {
    fail(DecodingErrorKind::typeMismatch,
         "Expected " + std::string(expected) + ", found " + std::string(jsonTypeName(*value_)));
}

KeyedReader Decoder::keyed() const {
    if (!value_->is_object())
        failTypeMismatch("Dictionary<String, Any>");
    const Json::object_t* defaults =
        defaults_ && defaults_->is_object() ? &defaults_->get_ref<const Json::object_t&>() : nullptr;
    return KeyedReader(value_->get_ref<const Json::object_t&>(), defaults, *this);
}

UnkeyedReader Decoder::unkeyed() const {
    if (!value_->is_array())
        failTypeMismatch("Array<Any>");
    return UnkeyedReader(value_->get_ref<const Json::array_t&>(), *this);
}

bool Decoder::decodeBool() const {
    if (!value_->is_boolean())
        failTypeMismatch("Bool");
    return value_->get<bool>();
}

double Decoder::decodeDouble() const {
    if (!value_->is_number())
        failTypeMismatch("Double");
    return value_->get<double>();
}

std::string Decoder::decodeString() const {
    if (!value_->is_string())
        failTypeMismatch("String");
    return value_->get<std::string>();
}

void Decoder::failDoesNotFit(std::string_view typeName) const {
    fail(DecodingErrorKind::dataCorrupted, value_->dump() + " does not fit " + std::string(typeName));
}

std::int64_t Decoder::decodeSigned(std::int64_t min, std::int64_t max, std::string_view name) const {
    if (!value_->is_number())
        failTypeMismatch("Double");
    const double x = value_->get<double>();
    if (std::trunc(x) == x && std::fabs(x) < twoTo53 && x >= static_cast<double>(min) &&
        x <= static_cast<double>(max))
        return static_cast<std::int64_t>(x);
    // Beyond 2^53 the double is rounded; the parser's exact integer decides.
    std::int64_t v = 0;
    if (value_->is_number_integer()) {
        v = value_->get<std::int64_t>();
    } else if (value_->is_number_unsigned()) {
        const auto u = value_->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            failDoesNotFit(name);
        v = static_cast<std::int64_t>(u);
    } else {
        failDoesNotFit(name); // A fraction, or a float too large for any exact integer reading.
    }
    if (v < min || v > max || static_cast<double>(v) != x)
        failDoesNotFit(name);
    return v;
}

std::uint64_t Decoder::decodeUnsigned(std::uint64_t max, std::string_view name) const {
    if (!value_->is_number())
        failTypeMismatch("Double");
    const double x = value_->get<double>();
    if (std::trunc(x) == x && std::fabs(x) < twoTo53 && x >= 0 && x <= static_cast<double>(max))
        return static_cast<std::uint64_t>(x);
    if (x < 0)
        failDoesNotFit(name);
    std::uint64_t v = 0;
    if (value_->is_number_unsigned()) {
        v = value_->get<std::uint64_t>();
    } else if (value_->is_number_integer()) {
        v = static_cast<std::uint64_t>(value_->get<std::int64_t>());
    } else {
        // A non-negative fraction truncates; floats at or past 2^64 have no unsigned reading.
        if (x >= 18446744073709551616.0)
            failDoesNotFit(name);
        v = static_cast<std::uint64_t>(x);
    }
    if (v > max)
        failDoesNotFit(name);
    return v;
}

bool KeyedReader::contains(std::string_view key) const {
    return dict_->find(key) != dict_->end();
}

const Json* KeyedReader::present(std::string_view key) const {
    const auto it = dict_->find(key);
    if (it == dict_->end() || it->second.is_null())
        return nullptr;
    return &it->second;
}

const Json* KeyedReader::defaultFor(std::string_view key) const {
    if (!defaults_)
        return nullptr;
    const auto it = defaults_->find(key);
    return it == defaults_->end() || it->second.is_null() ? nullptr : &it->second;
}

bool UnkeyedReader::decodeNil() {
    if (isAtEnd() || !(*array_)[index_].is_null())
        return false;
    ++index_;
    return true;
}

void throwUnknownCase(const Decoder& d, std::string_view typeName, std::string_view text) {
    d.fail(DecodingErrorKind::dataCorrupted,
           "\"" + std::string(text) + "\" is not a case of " + std::string(typeName) + ".");
}

} // namespace pelto
