#pragma once

#include "base/Error.h"

#include <cstdint>
#include <string>

namespace pelto::DocumentFile {

/// The error of opening a document file. `what()` is the sentence shown to the user. Errors of the
/// JSON parser and of record decoding pass through as `DecodingError`, those of the archive as
/// `StoredZip::Failure`.
class FileError : public Error {
public:
    enum class Kind {
        newerVersion,    ///< The payload's version is above the current one; `version()` holds it.
        missingDocument, ///< No "document.json", or its top level is not a JSON object.
    };

    [[nodiscard]] static FileError newerVersion(std::int64_t version);
    [[nodiscard]] static FileError missingDocument();

    [[nodiscard]] Kind kind() const { return kind_; }
    /// The file's version for `newerVersion`; 0 otherwise.
    [[nodiscard]] std::int64_t version() const { return version_; }
    [[nodiscard]] std::string errorDescription() const { return what(); }

private:
    FileError(Kind kind, std::int64_t version, const std::string& text)
        : Error(text), kind_(kind), version_(version) {}

    Kind kind_;
    std::int64_t version_;
};

} // namespace pelto::DocumentFile
