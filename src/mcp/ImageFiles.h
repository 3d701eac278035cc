#pragma once

// Image files that agents name in image paints ({"type": "image", "path": …}). A path from an agent
// may name anything: a FIFO or a device that never ends, a huge file, a file on a slow mount, a file
// that is no image. So the files a call names are read before the call runs, on a worker thread, and
// only when they are regular files under `maxBytes` whose bytes decode as an image; the paint reader
// then takes the bytes from what was read and never touches the file system on the main thread.

#include "core/coding/Json.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pelto::ImageFiles {

/// The largest image file read: 32 MiB.
inline constexpr std::int64_t maxBytes = std::int64_t{32} << 20;

/// The key under which the dispatcher hands the files read to the tool body.
inline constexpr const char* argumentKey = "_imageFiles";

/// The paths ("path", else "file") of the image paints anywhere in the arguments, each once, in the
/// order met. Walks without recursion, so any nesting is safe.
[[nodiscard]] std::vector<std::string> pathsIn(const Json& arguments);

/// "~" and "~/…" expanded to the home folder.
[[nodiscard]] std::string expandedPath(const std::string& path);

/// Why the bytes are no image the renderer can draw, or nothing when they are one.
[[nodiscard]] std::optional<std::string> imageProblem(std::span<const std::uint8_t> bytes);

/// Reads one file: {"bytes": binary} or {"error": the reason}. Never blocks on a FIFO or device.
/// Safe on any thread.
[[nodiscard]] Json read(const std::string& path);

/// Reads the files on a worker thread, then calls `done` on the main thread with the object
/// path → `read(path)`. `done` guards whatever it captures.
void load(std::vector<std::string> paths, std::function<void(Json)> done);

} // namespace pelto::ImageFiles
