#pragma once

// A release archive and the application folder it carries. A release is a ZIP archive holding one
// application folder (a folder whose name ends in ".app", with "bin/pelto" and "Info.json" inside)
// and a detached Ed25519 signature of the archive's bytes. The signature is checked against the
// update key built into released builds before a single byte is unpacked; unpacking writes only
// inside its folder (no "..", no absolute names, no writes through links, no link leading out) and
// stops at a size cap. What was unpacked is remembered as a manifest, so the folder can be checked
// again at quit, when it goes into place.
//
//     if (!UpdateArchive::signatureValid(zip, sig, *UpdateArchive::builtInKey()))
//         throw UpdateError::notTrusted();
//     const UpdateArchive::Unpacked unpacked = UpdateArchive::unpack(zip, work / "unpacked");

#include "base/Error.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pelto {

/// Why an update did not install; `what()` is the sentence users see.
class UpdateError : public Error {
public:
    enum class Kind { noPlace, damaged, notTrusted, notNewer, cancelled, download };

    [[nodiscard]] static UpdateError noPlace();
    [[nodiscard]] static UpdateError damaged();
    [[nodiscard]] static UpdateError notTrusted();
    [[nodiscard]] static UpdateError notNewer();
    [[nodiscard]] static UpdateError cancelled();
    /// A failure of the release source or of a file step, with its own sentence.
    [[nodiscard]] static UpdateError download(const std::string& description);

    [[nodiscard]] Kind kind() const { return kind_; }

private:
    UpdateError(Kind kind, const std::string& text) : Error(text), kind_(kind) {}
    Kind kind_;
};

namespace UpdateArchive {

using Key = std::array<std::uint8_t, 32>;

/// An Ed25519 public key written as 64 hexadecimal digits; nothing for any other text.
[[nodiscard]] std::optional<Key> parseKey(std::string_view hex);

/// The update key of a released build (set when the build is configured for release); development
/// builds have none and never update themselves.
[[nodiscard]] std::optional<Key> builtInKey();

/// Whether `signature` (64 bytes) is the key's Ed25519 signature of `archive`.
[[nodiscard]] bool signatureValid(std::span<const std::uint8_t> archive,
                                  std::span<const std::uint8_t> signature, const Key& key);

/// A build number as the bundle writes it: base 10, an optional leading "+" or "-", nothing else.
[[nodiscard]] std::optional<std::int64_t> parseBuild(std::string_view text);

/// The build number in an application folder's "Info.json" ("CFBundleVersion"); nothing when the
/// file, the key or a whole number is missing.
[[nodiscard]] std::optional<std::int64_t> bundleBuild(const std::filesystem::path& app);

struct Limits {
    std::uint64_t totalBytes = std::uint64_t{1} << 30;
    std::uint64_t entries = 100'000;
};

/// What lies in an unpacked folder, by path relative to it: a file's mode and SHA-256, a link's
/// target, or a folder.
using Manifest = std::map<std::string, std::string>;

struct Unpacked {
    std::filesystem::path app;
    Manifest manifest;
};

/// Unpacks `archive` into the folder `into` (removed first when it exists) and answers the one
/// application folder at its top level. Throws `UpdateError` (damaged) for an archive that cannot be
/// read, names outside the folder, a link leading out of it, more than the limits allow, or a top
/// level without exactly one application folder.
[[nodiscard]] Unpacked unpack(std::span<const std::uint8_t> archive, const std::filesystem::path& into,
                              const Limits& limits = {});

/// The manifest of what lies in `folder` now, in the form `unpack` answers.
[[nodiscard]] Manifest manifestOf(const std::filesystem::path& folder);

} // namespace UpdateArchive
} // namespace pelto
