#include "core/coding/JsonPull.h"

#include "core/coding/Utf16.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace pelto {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// The length of the well-formed UTF-8 sequence at `p` (lead byte 0x80 or above), or 0.
std::size_t utf8Length(const unsigned char* p, const unsigned char* end) {
    const unsigned char c = p[0];
    std::size_t length = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F; // no encoded surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F; // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(end - p) < length)
        return 0;
    if (p[1] < lo || p[1] > hi)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return length;
}

} // namespace

void JsonPull::decline() {
    throw PullDecline{};
}

void JsonPull::expect(char c) {
    skipWhitespace();
    if (p_ >= end_ || *p_ != c)
        decline();
    ++p_;
}

void JsonPull::enter() {
    if (++depth_ > maxDepth)
        decline();
    first_ = true;
}

bool JsonPull::takeNull() {
    skipWhitespace();
    if (p_ < end_ && *p_ == 'n') {
        skipLiteral("null");
        return true;
    }
    return false;
}

void JsonPull::skipLiteral(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
        decline();
    p_ += word.size();
}

void JsonPull::beginObject() {
    expect('{');
    enter();
}

bool JsonPull::nextKey(std::string_view& key) {
    skipWhitespace();
    if (p_ >= end_)
        decline();
    if (first_) {
        first_ = false;
    } else if (*p_ == ',') {
        ++p_;
        skipWhitespace();
        if (p_ >= end_ || *p_ != '"')
            decline();
    } else if (*p_ != '}') {
        decline();
    }
    if (*p_ == '}') {
        ++p_;
        --depth_;
        return false;
    }
    if (*p_ != '"')
        decline();
    const char* start = ++p_;
    bool plain = true;
    while (p_ < end_ && *p_ != '"') {
        const auto c = static_cast<unsigned char>(*p_);
        if (c == '\\' || c < 0x20)
            decline();
        plain = plain && c < 0x80;
        ++p_;
    }
    if (p_ >= end_)
        decline();
    key = std::string_view(start, static_cast<std::size_t>(p_ - start));
    ++p_;
    if (!plain) {
        const auto* b = reinterpret_cast<const unsigned char*>(key.data());
        const auto* e = b + key.size();
        while (b < e) {
            if (*b < 0x80) {
                ++b;
                continue;
            }
            const std::size_t n = utf8Length(b, e);
            if (n == 0)
                decline();
            b += n;
        }
    }
    expect(':');
    return true;
}

void JsonPull::beginArray() {
    expect('[');
    enter();
}

bool JsonPull::nextElement() {
    skipWhitespace();
    if (p_ >= end_)
        decline();
    if (first_) {
        first_ = false;
        if (*p_ != ']')
            return true;
    } else if (*p_ == ',') {
        ++p_;
        return true; // a "]" where the element belongs is declined by its reader
    } else if (*p_ != ']') {
        decline();
    }
    ++p_;
    --depth_;
    return false;
}

bool JsonPull::readBool() {
    skipWhitespace();
    if (p_ < end_ && *p_ == 't') {
        skipLiteral("true");
        return true;
    }
    if (p_ < end_ && *p_ == 'f') {
        skipLiteral("false");
        return false;
    }
    decline();
}

std::string_view JsonPull::scanNumber(bool& integral) {
    skipWhitespace();
    const char* start = p_;
    if (p_ < end_ && *p_ == '-')
        ++p_;
    if (p_ >= end_ || !isDigit(*p_))
        decline();
    if (*p_ == '0') {
        ++p_; // no leading zeros
    } else {
        while (p_ < end_ && isDigit(*p_))
            ++p_;
    }
    integral = true;
    if (p_ < end_ && *p_ == '.') {
        integral = false;
        ++p_;
        if (p_ >= end_ || !isDigit(*p_))
            decline();
        while (p_ < end_ && isDigit(*p_))
            ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
        integral = false;
        ++p_;
        if (p_ < end_ && (*p_ == '+' || *p_ == '-'))
            ++p_;
        if (p_ >= end_ || !isDigit(*p_))
            decline();
        while (p_ < end_ && isDigit(*p_))
            ++p_;
    }
    return {start, static_cast<std::size_t>(p_ - start)};
}

double JsonPull::readDouble() {
    bool integral = false;
    const std::string_view text = scanNumber(integral);
    const bool negative = text[0] == '-';
    // Up to 18 digits an integer is exact in 64 bits, and the tree parser converts that integer.
    if (integral && text.size() - (negative ? 1 : 0) <= 18) {
        std::int64_t value = 0;
        for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i)
            value = value * 10 + (text[i] - '0');
        return static_cast<double>(negative ? -value : value);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        decline();
    return value;
}

std::int64_t JsonPull::readInteger(std::int64_t min, std::int64_t max) {
    bool integral = false;
    const std::string_view text = scanNumber(integral);
    const bool negative = text[0] == '-';
    if (!integral || text.size() - (negative ? 1 : 0) > 16)
        decline();
    std::int64_t value = 0;
    for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i)
        value = value * 10 + (text[i] - '0');
    if (negative)
        value = -value;
    if (value >= exactIntegerLimit || value <= -exactIntegerLimit || value < min || value > max)
        decline();
    return value;
}

void JsonPull::scanString(std::string* out) {
    skipWhitespace();
    if (p_ >= end_ || *p_ != '"')
        decline();
    ++p_;
    while (true) {
        const char* run = p_;
        while (p_ < end_) {
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                break;
            ++p_;
        }
        if (out)
            out->append(run, static_cast<std::size_t>(p_ - run));
        if (p_ >= end_)
            decline();
        const auto c = static_cast<unsigned char>(*p_);
        if (c == '"') {
            ++p_;
            return;
        }
        if (c < 0x20)
            decline();
        if (c >= 0x80) {
            const std::size_t n = utf8Length(reinterpret_cast<const unsigned char*>(p_),
                                             reinterpret_cast<const unsigned char*>(end_));
            if (n == 0)
                decline();
            if (out)
                out->append(p_, n);
            p_ += n;
            continue;
        }
        // A backslash.
        if (end_ - p_ < 2)
            decline();
        const char e = p_[1];
        p_ += 2;
        char plain = 0;
        switch (e) {
        case '"':
            plain = '"';
            break;
        case '\\':
            plain = '\\';
            break;
        case '/':
            plain = '/';
            break;
        case 'b':
            plain = '\b';
            break;
        case 'f':
            plain = '\f';
            break;
        case 'n':
            plain = '\n';
            break;
        case 'r':
            plain = '\r';
            break;
        case 't':
            plain = '\t';
            break;
        case 'u':
            break;
        default:
            decline();
        }
        if (e != 'u') {
            if (out)
                out->push_back(plain);
            continue;
        }
        const auto hex4 = [this]() -> std::uint32_t {
            if (end_ - p_ < 4)
                decline();
            std::uint32_t v = 0;
            for (int i = 0; i < 4; ++i) {
                const int h = hexValue(p_[i]);
                if (h < 0)
                    decline();
                v = v * 16 + static_cast<std::uint32_t>(h);
            }
            p_ += 4;
            return v;
        };
        std::uint32_t cp = hex4();
        if (cp >= 0xDC00 && cp <= 0xDFFF)
            decline();
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
                decline();
            p_ += 2;
            const std::uint32_t low = hex4();
            if (low < 0xDC00 || low > 0xDFFF)
                decline();
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        if (out)
            appendUtf8(*out, cp);
    }
}

void JsonPull::readString(std::string& out) {
    scanString(&out);
}

void JsonPull::skipValue() {
    switch (peek()) {
    case '{': {
        beginObject();
        std::string_view key;
        while (nextKey(key))
            skipValue();
        return;
    }
    case '[':
        beginArray();
        while (nextElement())
            skipValue();
        return;
    case '"':
        scanString(nullptr);
        return;
    case 't':
        skipLiteral("true");
        return;
    case 'f':
        skipLiteral("false");
        return;
    case 'n':
        skipLiteral("null");
        return;
    default:
        (void)readDouble(); // the tree parser refuses numbers that overflow a double
        return;
    }
}

std::string_view JsonPull::captureValue() {
    skipWhitespace();
    const char* start = p_;
    skipValue();
    return {start, static_cast<std::size_t>(p_ - start)};
}

void JsonPull::expectEnd() {
    skipWhitespace();
    if (p_ != end_)
        decline();
}

} // namespace pelto
