#pragma once

// The synthetic Figma messages of fixtures/fig-messages.json (made by kiwi/make-vectors.js with the
// reference encoder) wrapped into files the importer reads, and lookups into imported documents.

#include "TestTools.h"

#include "core/document/tree/Document.h"

#include <string>
#include <vector>

namespace pelto::test {

enum class Compression { deflate, zstd };

/// The binary schema of the test schema file.
[[nodiscard]] Bytes figSchema();
/// The encoded message of a scene of fixtures/fig-scenes.js.
[[nodiscard]] Bytes figScene(const std::string& name);
/// The image files of the scenes, by name below "images/".
[[nodiscard]] std::vector<std::pair<std::string, Bytes>> figImages();
[[nodiscard]] Bytes zstdFrame(const Bytes& data);
/// A bare container of the scene.
[[nodiscard]] Bytes figFile(const std::string& scene, Compression compression = Compression::deflate);
/// A container of any message with the test schema.
[[nodiscard]] Bytes figFileOf(const Bytes& message, Compression compression = Compression::deflate);

/// The first layer of that name in document order of ids; fails the test when there is none.
[[nodiscard]] const Node& layerNamed(const Document& doc, const std::string& name);
[[nodiscard]] std::vector<std::string> childNames(const Document& doc, NodeID parent);
[[nodiscard]] std::vector<std::string> pageNames(const Document& doc);

} // namespace pelto::test
