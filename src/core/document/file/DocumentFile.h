#pragma once

// The document file. A document is stored as one container, a ZIP archive of stored entries:
//
//     mimetype                  "application/vnd.pelto"
//     document.json             the payload (Payload.h), compact
//     <extras>                  entries other parts keep in the file ("cloud.json", "unsent.json"), in
//                               their order
//     images/<hash>             each used image, ascending by hash,
//     previews/<hash>           each directly followed by its stored preview when it has one
//
// The folder form holds the same files in a folder. Reading runs the payload decoder (three roads)
// and assembles the document through its write path; writing builds the payload from the document.
//
// Image names come from files and become keys and, in the folder form, paths. Only names of the
// exact form the writer makes (`ImageAsset::isWellFormedHash`) are read, and an image whose bytes do
// not hash to its name is dropped, so a file can neither reach outside its folder nor make other
// bytes stand for a known image.

#include "base/Error.h"
#include "core/document/file/FileError.h"
#include "core/document/file/Payload.h"
#include "core/document/file/PayloadDecoder.h"
#include "core/document/tree/Document.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace pelto::DocumentFile {

/// The extension of new document files, without its dot.
inline constexpr std::string_view fileExtension = "pelt";
/// Older extensions that are still opened, without their dots.
[[nodiscard]] const std::set<std::string>& legacyExtensions();
inline constexpr std::string_view mimeType = "application/vnd.pelto";
/// The entry (in the folder form, the file) that holds the payload.
inline constexpr std::string_view payloadEntryName = "document.json";

/// Whether `extension` (without its dot, in any letter case) names a document file.
[[nodiscard]] bool isDocumentExtension(std::string_view extension);

/// An error of the file system while reading or writing the folder form.
class FileSystemError : public Error {
public:
    FileSystemError(const std::string& action, const std::filesystem::path& path, std::error_code code);

    [[nodiscard]] std::error_code code() const { return code_; }

private:
    std::error_code code_;
};

// ---- The payload of a document

/// The payload of a document: every layer reachable from a listed page (pages in order, each
/// followed by its descendants), styles and variables sorted by id, comments by first message date,
/// id counters, and the stamps of stored layers only. Layers under no listed page are not written.
[[nodiscard]] Payload payload(const Document& document);

/// The bytes of "document.json" for a document. Throws `EncodingError` when a number is not finite.
[[nodiscard]] std::string encode(const Document& document, bool pretty = false);

/// Builds a document from a decoded payload and the images read beside it: every layer is put
/// through the write path, the tree is made consistent with the layers' parent fields (a parent
/// cycle is broken), sibling and page keys are repaired, id counters and sync state restored, and
/// a page "Page 1" added when no listed page is stored. The page list keeps each id once, and a
/// listed page has no parent. A branch left on no page (cut off by a cycle or under a parent that
/// is not stored) goes back under a layer whose children list names it, else on the first page, so
/// that the next save keeps it; repairs are logged. The change log is left empty.
[[nodiscard]] Document assemble(Payload payload, std::map<std::string, ImageAssetPtr> images);

/// Reads "document.json" bytes (any road) and assembles the document. Throws `FileError`
/// (newerVersion, missingDocument, and damaged for text that is not JSON or does not decode, naming
/// the line and column or the coding path), or a migration step's error.
[[nodiscard]] Document decode(std::string_view payloadBytes, std::map<std::string, ImageAssetPtr> images);

/// Diagnostics: the document the fast road alone gives, or nothing.
[[nodiscard]] std::optional<Document> decodeInParallel(std::string_view payloadBytes);

/// The hashes named by an image paint among the fills and strokes of any stored layer or among the
/// paints of any style.
[[nodiscard]] std::set<std::string> usedImages(const Document& document);

/// Developer check: the names of the record types reachable from the document's payload that have no
/// schema default, sorted.
[[nodiscard]] std::vector<std::string> typesWithoutDefaults(const Document& document);

// ---- The container

/// One entry a caller adds to the container.
struct ExtraEntry {
    std::string name;
    std::vector<std::uint8_t> data;
};

/// The container bytes of a document with `extras` after the payload. Only used images with a
/// well-formed hash are written. Throws `EncodingError` or `StoredZip::Failure` (tooLarge).
[[nodiscard]] std::vector<std::uint8_t> containerData(const Document& document,
                                                      std::span<const ExtraEntry> extras = {});

/// Opens a container. Bytes that do not begin with a ZIP local header fail with `missingDocument`
/// (the platform's serialized package form is not read here). Throws `FileError`,
/// `StoredZip::Failure` or the payload decoder's errors.
[[nodiscard]] Document document(std::span<const std::uint8_t> container);

/// The bytes of one entry of a container, or nothing (not a container, damaged, no such entry).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> entry(std::string_view name,
                                                             std::span<const std::uint8_t> container);

/// A copy of the container with the entry `name` set to `data`, or removed when `data` is nothing.
/// "mimetype" and "document.json" stay at the head unchanged; the other entries follow in name
/// order and the set entry comes last. `name` must be neither of those two (std::invalid_argument).
/// Throws `FileError` (missingDocument), `StoredZip::Failure`.
[[nodiscard]] std::vector<std::uint8_t> settingEntry(std::string_view name,
                                                     std::optional<std::span<const std::uint8_t>> data,
                                                     std::span<const std::uint8_t> container);

// ---- The folder form

/// Opens a document folder; the document takes the folder's name without its extension. Files in
/// "images" and "previews" whose names are not content hashes are ignored, as are files that are
/// not regular files. Throws `FileError` (missingDocument), `FileSystemError` or the payload
/// decoder's errors.
[[nodiscard]] Document read(const std::filesystem::path& folder);

/// Writes the folder form: a fresh folder is filled beside the target and then swapped in, so a
/// failed write leaves the target as it was. Throws `FileSystemError` or `EncodingError`.
void write(const Document& document, const std::filesystem::path& folder);

} // namespace pelto::DocumentFile
