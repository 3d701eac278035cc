#pragma once

#include "base/Error.h"
#include "core/coding/CodingPath.h"

#include <cstddef>
#include <string>

namespace pelto {

/// The four ways a decode can fail. The texts are part of the behaviour (they reach logs and tests).
enum class DecodingErrorKind {
    typeMismatch,  ///< A container or value of the wrong JSON kind: "Expected Bool, found String".
    keyNotFound,   ///< A required key with no value and no default: "No value for "opacity" and no default."
    valueNotFound, ///< Reading past the end of an array: "Unkeyed container is at end".
    dataCorrupted, ///< A value of the right kind that the type refuses: "300 does not fit UInt8".
};

class DecodingError : public Error {
public:
    DecodingError(DecodingErrorKind kind, std::string codingPath, std::string text);

    [[nodiscard]] DecodingErrorKind kind() const { return kind_; }
    /// Keys from the root to the failing value, joined by "/".
    [[nodiscard]] const std::string& codingPath() const { return codingPath_; }
    /// The short description alone, without the path.
    [[nodiscard]] const std::string& text() const { return text_; }

private:
    DecodingErrorKind kind_;
    std::string codingPath_;
    std::string text_;
};

/// Text that is not JSON. Where the parser stopped is kept apart from the sentence, so a reader of a
/// file can name the place in its own words: the 1-based line and the column in bytes on that line of
/// the last byte read.
class JSONParseError : public DecodingError {
public:
    /// What is wrong at the place: the text stops being JSON, or it nests past the readers' bound.
    enum class Fault { syntax, tooDeep };

    JSONParseError(std::size_t line, std::size_t column, std::string text, Fault fault = Fault::syntax);

    [[nodiscard]] std::size_t line() const { return line_; }
    [[nodiscard]] std::size_t column() const { return column_; }
    [[nodiscard]] Fault fault() const { return fault_; }

private:
    std::size_t line_;
    std::size_t column_;
    Fault fault_;
};

/// A value that has no JSON form (a NaN or infinite number). Writing fails as a whole rather than
/// storing something a reader would take for another value.
class EncodingError : public Error {
public:
    EncodingError(std::string codingPath, std::string text);

    [[nodiscard]] const std::string& codingPath() const { return codingPath_; }

private:
    std::string codingPath_;
};

} // namespace pelto
