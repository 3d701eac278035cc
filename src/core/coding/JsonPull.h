#pragma once

// Reading JSON text value by value, without building a tree. Coders read records straight from it
// (their `read` entry, beside `decode`), which is what makes large files cheap to open.
//
// The reader is a quick road, never the authority: wherever it is not certain to read exactly what
// the tree parser and the strict decoder would (an escaped key, a number outside the plain ranges,
// a key given twice, a value of the wrong kind, nesting past `maxDepth`, any syntax fault), it
// throws `PullDecline`, and the caller reads the same text through the tree instead, whose result
// or error message is the one that counts.
//
//     JsonPull pull(text);
//     pull.beginObject();
//     std::string_view key;
//     while (pull.nextKey(key))
//         key == "x" ? (void)(x = pull.readDouble()) : pull.skipValue();
//     pull.expectEnd();

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pelto {

/// Integer fields hold only integers of smaller magnitude than this, which a double (the tree's and
/// the file's number) holds exactly; both readers refuse the rest.
inline constexpr std::int64_t exactIntegerLimit = std::int64_t{1} << 53;

/// The pull reader gives up on its text; the caller reads it through the tree instead. Not an
/// `Error`: it never reaches a user.
struct PullDecline {};

class JsonPull {
public:
    /// Containers nested deeper than this are left to the tree reader.
    static constexpr int maxDepth = 256;

    explicit JsonPull(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    [[noreturn]] static void decline();

    /// The next byte that is not white space, without taking it; '\0' at the end of the text.
    [[nodiscard]] char peek() {
        skipWhitespace();
        return p_ < end_ ? *p_ : '\0';
    }

    /// Takes a `null` and returns true; false (taking nothing) for any other value.
    bool takeNull();

    /// Takes the "{" of an object; declines on any other value.
    void beginObject();
    /// The next key of the current object (taking it and its ":"), or false once the object is
    /// closed. Keys with escapes are declined.
    bool nextKey(std::string_view& key);
    /// Takes the "[" of an array; declines on any other value.
    void beginArray();
    /// True when another element of the current array follows, false once the array is closed.
    bool nextElement();

    bool readBool();
    /// A number read as the tree parser reads it: an integer as the double nearest it (so -0 is 0),
    /// any other form rounded once. Declines where the double would overflow or underflow.
    double readDouble();
    /// An integer written without fraction or exponent, between `min` and `max` and below 2^53 in
    /// size; declines on any other number.
    std::int64_t readInteger(std::int64_t min, std::int64_t max);
    /// A string, unescaped; declines on bytes that are not UTF-8, control characters and bad escapes.
    void readString(std::string& out);
    [[nodiscard]] std::string readString() {
        std::string out;
        readString(out);
        return out;
    }

    /// Steps over one value of any kind, checking it as the tree parser would.
    void skipValue();
    /// Steps over one value and returns its text.
    std::string_view captureValue();

    /// Declines unless only white space is left.
    void expectEnd();

private:
    void skipWhitespace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }
    void expect(char c);
    void enter();
    /// Steps over a number and returns its text; `integral` tells whether it had no fraction or exponent.
    std::string_view scanNumber(bool& integral);
    void scanString(std::string* out);
    void skipLiteral(std::string_view word);

    const char* p_;
    const char* end_;
    int depth_ = 0;
    // Whether the container just opened has not yet given an element or key.
    bool first_ = false;
};

} // namespace pelto
