#pragma once

// The steps that bring the untyped tree of an older payload to the current version before it is
// decoded. Apart from Payload.h, which only the readers of old files need, so that the units
// that build or write payloads do not parse the JSON library.

#include "core/coding/Json.h"

#include <cstdint>
#include <functional>
#include <map>

namespace pelto::DocumentFile {

/// One migration step: edits the untyped tree of a payload in place, or throws to end the read.
using Migration = std::function<void(Json::object_t&)>;

/// Source version → the step that brings a payload of that version one closer to the current one.
/// Built once on first use, read-only afterwards.
[[nodiscard]] const std::map<std::int64_t, Migration>& migrations();

/// Brings an untyped payload tree to the current version: throws `FileError` (newerVersion) for a
/// version above it, runs the step of every source version from the file's up to the last one
/// (a missing or non-numeric "version" counts as 0, so every step runs), then sets "version" to the
/// current version.
void migrate(Json::object_t& tree);

} // namespace pelto::DocumentFile
