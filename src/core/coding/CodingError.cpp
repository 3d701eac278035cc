#include "core/coding/CodingError.h"

#include <utility>

namespace pelto {

namespace {

std::string withPath(const std::string& path, const std::string& text) {
    return path.empty() ? text : text + " (at " + path + ")";
}

} // namespace

DecodingError::DecodingError(DecodingErrorKind kind, std::string codingPath, std::string text)
    : Error(withPath(codingPath, text)), kind_(kind), codingPath_(std::move(codingPath)),
      text_(std::move(text)) {}

JSONParseError::JSONParseError(std::size_t line, std::size_t column, std::string text, Fault fault)
    : DecodingError(DecodingErrorKind::dataCorrupted, "", std::move(text)), line_(line), column_(column),
      fault_(fault) {}

EncodingError::EncodingError(std::string codingPath, std::string text)
    : Error(withPath(codingPath, text)), codingPath_(std::move(codingPath)) {}

} // namespace pelto
