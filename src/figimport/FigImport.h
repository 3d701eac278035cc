#pragma once

// The entry to the Figma importer: the bytes of a ".fig", ".jam" or ".deck" file in, a new document
// and a report of what came over out. Synchronous and self-contained; run it on any thread.
//
//     auto [document, report] = FigImport::importFile(bytes, "Design system");
//
// Errors of the container and its decoders propagate unchanged (each an `Error` with a sentence for
// the user); nothing is kept from a failed import.

#include "core/document/tree/Document.h"

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace pelto::FigImport {

/// "fig", "jam" and "deck": the lower-case extensions, without dot, of files the importer reads.
[[nodiscard]] const std::set<std::string>& fileExtensions();

struct Report {
    /// Layers of the finished document, pages and instance contents included.
    std::int64_t nodes = 0;
    /// Pages made from the file's canvases (not the fallback "Page 1").
    std::int64_t pages = 0;
    /// Distinct images added.
    std::int64_t images = 0;
    /// Image paints dropped because their image was missing or unreadable.
    std::int64_t missingImages = 0;
    std::int64_t styles = 0;
    /// Figma instances turned into layers, those whose component was missing included.
    std::int64_t instances = 0;
    /// Node types without a layer kind of their own, imported as frames, with their counts; a node
    /// without a type counts under "".
    std::map<std::string, std::int64_t> unsupportedTypes;
    /// Damage in the layer tree that the import worked around (a layer listed under itself, a layer
    /// listed twice), one sentence each, in the order met.
    std::vector<std::string> problems;
    bool operator==(const Report&) const = default;
};

struct Result {
    Document document;
    Report report;
};

/// Decodes the file and maps it onto a new document named `name`. Throws the container's and
/// decoders' errors (`FigFile::FigError` and those it passes on).
[[nodiscard]] Result importFile(std::span<const std::uint8_t> data, const std::string& name);

/// The same without the report.
[[nodiscard]] Document document(std::span<const std::uint8_t> data, const std::string& name);

} // namespace pelto::FigImport
