#include "core/document/file/FileError.h"

namespace pelto::DocumentFile {

FileError FileError::newerVersion(std::int64_t version) {
    return FileError(Kind::newerVersion, version,
                     "This file was saved by a newer version of Pelto (format " + std::to_string(version) +
                         ").");
}

FileError FileError::missingDocument() {
    return FileError(Kind::missingDocument, 0, "The file does not contain a document.");
}

FileError FileError::damaged(std::string place) {
    const std::string text = "The file is damaged (" + place + ").";
    return FileError(Kind::damaged, 0, text, std::move(place));
}

} // namespace pelto::DocumentFile
