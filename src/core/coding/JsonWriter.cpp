#include "core/coding/JsonWriter.h"

#include "core/coding/CodingError.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace pelto {

namespace {

// What each byte of a string needs: 0 copied as it stands, 1 a two-character escape, 2 a \u00XX
// escape, 3 the lead of a multi-byte UTF-8 sequence (or a stray byte) that must be checked.
constexpr std::array<std::uint8_t, 256> byteClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 0x20; ++c)
        classes[c] = 2;
    for (int c : {0x08, 0x09, 0x0A, 0x0C, 0x0D, 0x22, 0x5C})
        classes[c] = 1;
    for (int c = 0x80; c < 0x100; ++c)
        classes[c] = 3;
    return classes;
}();

char shortEscape(unsigned char c) {
    switch (c) {
    case 0x08:
        return 'b';
    case 0x09:
        return 't';
    case 0x0A:
        return 'n';
    case 0x0C:
        return 'f';
    case 0x0D:
        return 'r';
    default:
        return static_cast<char>(c); // the quote and the backslash stand for themselves
    }
}

bool continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

/// The length of the well-formed UTF-8 sequence at `text[i]` (a lead byte of 0x80 or above), or 0
/// when it is not one: no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t sequenceLength(std::string_view text, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(i);
    const std::size_t left = text.size() - i;
    if (lead >= 0xC2 && lead <= 0xDF)
        return left >= 2 && continuation(at(i + 1)) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3)
            return 0;
        const unsigned char second = at(i + 1);
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return second >= low && second <= high && continuation(at(i + 2)) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4)
            return 0;
        const unsigned char second = at(i + 1);
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return second >= low && second <= high && continuation(at(i + 2)) && continuation(at(i + 3)) ? 4 : 0;
    }
    return 0;
}

} // namespace

void TextBuffer::reserve(std::size_t capacity) {
    if (capacity <= capacity_)
        return;
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0)
        std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
}

JsonWriter::JsonWriter(TextBuffer& buffer, const EncodeOptions& options)
    : buffer_(&buffer), options_(options) {
    attach(buffer);
}

void JsonWriter::attach(TextBuffer& buffer) {
    buffer_ = &buffer;
    cursor_ = buffer.data_.get() + buffer.size_;
    end_ = buffer.data_.get() + buffer.capacity_;
}

void JsonWriter::flush() {
    if (buffer_->data_)
        buffer_->size_ = static_cast<std::size_t>(cursor_ - buffer_->data_.get());
}

void JsonWriter::continueIn(TextBuffer& next) {
    flush();
    attach(next);
}

void JsonWriter::grow(std::size_t bytes) {
    flush();
    const std::size_t needed = buffer_->size_ + bytes;
    buffer_->reserve(std::max({needed, buffer_->capacity_ * 2, std::size_t{4096}}));
    attach(*buffer_);
}

void JsonWriter::open(char bracket) {
    separate();
    put(bracket);
}

void JsonWriter::close(char bracket) {
    put(bracket);
    needsComma_ = true;
}

void JsonWriter::key(std::string_view name) {
    separate();
    writeQuoted(name);
    put(':');
}

void JsonWriter::null() {
    separate();
    ensure(4);
    std::memcpy(cursor_, "null", 4);
    cursor_ += 4;
    needsComma_ = true;
}

void JsonWriter::boolean(bool value) {
    separate();
    ensure(5);
    std::memcpy(cursor_, value ? "true" : "false", value ? 4 : 5);
    cursor_ += value ? 4 : 5;
    needsComma_ = true;
}

void JsonWriter::integer(std::int64_t value) {
    separate();
    ensure(24);
    cursor_ = std::to_chars(cursor_, end_, value).ptr;
    needsComma_ = true;
}

void JsonWriter::unsignedInteger(std::uint64_t value) {
    separate();
    ensure(24);
    cursor_ = std::to_chars(cursor_, end_, value).ptr;
    needsComma_ = true;
}

void JsonWriter::number(double value) {
    if (!std::isfinite(value)) {
        const char* text = std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
        throw EncodingError("", std::string("Cannot write the number ") + text +
                                    ": JSON has no form for values that are not finite.");
    }
    // The same split as the tree's numbers (Encoder::encodeDouble): whole numbers as integers.
    if (std::trunc(value) == value && std::fabs(value) < 9007199254740992.0) {
        integer(static_cast<std::int64_t>(value));
        return;
    }
    separate();
    ensure(64);
    cursor_ = nlohmann::detail::to_chars(cursor_, end_, value);
    needsComma_ = true;
}

void JsonWriter::string(std::string_view text) {
    separate();
    writeQuoted(text);
    needsComma_ = true;
}

void JsonWriter::writeQuoted(std::string_view text) {
    // Every byte becomes at most six ("\u001f"), plus the quotes.
    ensure(text.size() * 6 + 2);
    char* const start = cursor_;
    *cursor_++ = '"';
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    std::size_t copied = 0; // bytes before this index are written
    while (i < text.size()) {
        const std::uint8_t kind = byteClasses[bytes[i]];
        if (kind == 0) {
            ++i;
            continue;
        }
        if (kind == 3) {
            const std::size_t length = sequenceLength(text, i);
            if (length == 0) {
                // Bytes that are not UTF-8: the tree writer's replacement rules decide where each
                // U+FFFD goes, so let it write this string.
                cursor_ = start;
                const std::string replaced = writeJson(Json(std::string(text)));
                ensure(replaced.size());
                std::memcpy(cursor_, replaced.data(), replaced.size());
                cursor_ += replaced.size();
                return;
            }
            i += length;
            continue;
        }
        std::memcpy(cursor_, text.data() + copied, i - copied);
        cursor_ += i - copied;
        const unsigned char c = bytes[i];
        if (kind == 1) {
            *cursor_++ = '\\';
            *cursor_++ = shortEscape(c);
        } else {
            static constexpr char hex[] = "0123456789abcdef";
            std::memcpy(cursor_, "\\u00", 4);
            cursor_[4] = hex[c >> 4];
            cursor_[5] = hex[c & 0xF];
            cursor_ += 6;
        }
        copied = ++i;
    }
    std::memcpy(cursor_, text.data() + copied, text.size() - copied);
    cursor_ += text.size() - copied;
    *cursor_++ = '"';
}

void JsonWriter::tree(const Json& value) {
    const std::string text = writeJson(value);
    separate();
    ensure(text.size());
    std::memcpy(cursor_, text.data(), text.size());
    cursor_ += text.size();
    needsComma_ = true;
}

} // namespace pelto
