#pragma once

// Writing "document.json" as text straight from the payload's records, without building a JSON tree:
// the bytes are those of the tree written compactly (`writeJson(encodeJson(payload))`), key for key.
// The layer list, nearly all of a large document, is written in runs of layers on several threads
// and spliced in; the buffers stay with the process between writes, since autosave writes the same
// large document again every few seconds.

#include "core/document/file/Payload.h"

#include <string>

namespace pelto::DocumentFile {

/// The compact text of `payload`. Any number of threads may write at once; each write takes buffers
/// of its own from a shared pool and gives them back. Throws `EncodingError`, with the coding path of
/// the first number that is not finite, as the tree encoder would.
[[nodiscard]] std::string writePayloadText(const Payload& payload);

} // namespace pelto::DocumentFile
