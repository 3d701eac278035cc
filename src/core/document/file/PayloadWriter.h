#pragma once

// Writing "document.json" as text straight from the payload's records, without building a JSON tree:
// the bytes are those of the tree written compactly (`writeJson(encodeJson(payload))`), key for key.
// The layer list, nearly all of a large document, is written in runs of layers on several threads
// and spliced in; the buffers stay with the process between writes, since autosave writes the same
// large document again every few seconds.

#include "core/document/file/Payload.h"

#include <string>
#include <utility>
#include <vector>

namespace pelto::DocumentFile {

/// The two lists that make most of a large payload, borrowed from where they are kept (a document's
/// layer table and sync state) instead of copied into a `Payload`.
struct PayloadRefs {
    /// The layers in payload order.
    std::vector<const Node*> nodes;
    /// Layer id in decimal → the stamps of its field groups, sorted by key as text.
    std::vector<std::pair<std::string, const std::map<std::string, SyncStamp>*>> syncStamps;
};

/// The compact text of `payload`. Any number of threads may write at once; each write takes buffers
/// of its own from a shared pool and gives them back. Throws `EncodingError`, with the coding path of
/// the first number that is not finite, as the tree encoder would.
[[nodiscard]] std::string writePayloadText(const Payload& payload);

/// The compact text of `payload` with its "nodes" and "syncStamps" taken from `refs` (the payload's
/// own two lists are not read). Throws as `writePayloadText(payload)`; the coding path of an error in
/// a layer is found by encoding a payload that holds copies of the borrowed lists.
[[nodiscard]] std::string writePayloadText(const Payload& payload, const PayloadRefs& refs);

} // namespace pelto::DocumentFile
