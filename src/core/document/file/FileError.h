#pragma once

#include "base/Error.h"

#include <cstdint>
#include <string>
#include <utility>

namespace pelto::DocumentFile {

/// The error of opening a document file. `what()` is the sentence shown to the user. Errors of the
/// JSON parser and of record decoding in a document file become `damaged` with the place they name;
/// those of the archive are `StoredZip::Failure`.
class FileError : public Error {
public:
    enum class Kind {
        newerVersion,    ///< The payload's version is above the current one; `version()` holds it.
        missingDocument, ///< No "document.json", or its top level is not a JSON object.
        damaged,         ///< An entry that is not JSON or does not decode; `place()` says where.
    };

    [[nodiscard]] static FileError newerVersion(std::int64_t version);
    [[nodiscard]] static FileError missingDocument();
    /// "The file is damaged (<place>).", `place` naming the entry and the spot in it, as in
    /// "document.json, line 3, column 12".
    [[nodiscard]] static FileError damaged(std::string place);

    [[nodiscard]] Kind kind() const { return kind_; }
    /// The file's version for `newerVersion`; 0 otherwise.
    [[nodiscard]] std::int64_t version() const { return version_; }
    /// The entry and the spot in it for `damaged`; empty otherwise.
    [[nodiscard]] const std::string& place() const { return place_; }
    [[nodiscard]] std::string errorDescription() const { return what(); }

private:
    FileError(Kind kind, std::int64_t version, const std::string& text, std::string place = {})
        : Error(text), kind_(kind), version_(version), place_(std::move(place)) {}

    Kind kind_;
    std::int64_t version_;
    std::string place_;
};

} // namespace pelto::DocumentFile
