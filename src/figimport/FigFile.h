#pragma once

// A Figma file decoded into what the importer maps onto a document: the Kiwi schema, the root object of
// the message encoded with it, the binary blobs the message refers to, and the image files of a
// ZIP-wrapped file.
//
// Two forms are read: a bare container (bytes beginning "fig-") and a ZIP archive holding the container
// as "canvas.fig" (else the first entry ending ".fig") beside "images/…" files. The container is an
// 8-byte prelude, a 32-bit version and two length-prefixed chunks, each a Zstandard frame or raw
// DEFLATE data: the schema, then the message.

#include "base/Error.h"
#include "figimport/DecodeLimits.h"
#include "figimport/Kiwi.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace pelto {

class FigFile {
public:
    class FigError : public Error {
    public:
        enum class Kind { notFig, noCanvas, missingChunks };
        [[nodiscard]] static FigError notFig() { return {Kind::notFig, "This is not a Figma file."}; }
        [[nodiscard]] static FigError noCanvas() {
            return {Kind::noCanvas, "The Figma file contains no canvas."};
        }
        [[nodiscard]] static FigError missingChunks() {
            return {Kind::missingChunks, "The Figma file is incomplete."};
        }
        [[nodiscard]] Kind kind() const noexcept { return kind_; }

    private:
        FigError(Kind kind, const char* text) : Error(text), kind_(kind) {}
        Kind kind_;
    };

    /// Decodes a whole file. Throws `FigError`, and passes on unchanged the errors of the decoders it
    /// uses (`ZipArchive::ZipError`, `Inflate::Failed`, `Zstd::DecodeError`, `KiwiSchema::KiwiError`,
    /// `DecodeLimits::OutputTooLarge`).
    /// Each decompression (a chunk, an archive entry) may produce at most `outputLimit` bytes.
    explicit FigFile(std::span<const std::uint8_t> data,
                     std::uint64_t outputLimit = DecodeLimits::defaultOutputLimit);

    /// Decompresses one chunk: Zstandard when it starts with the frame magic number, else raw DEFLATE.
    [[nodiscard]] static std::vector<std::uint8_t>
    unpack(std::span<const std::uint8_t> chunk, std::uint64_t outputLimit = DecodeLimits::defaultOutputLimit);
    /// A quick test without decoding: any ZIP archive, or "fig-" and at least four more bytes.
    [[nodiscard]] static bool looksLikeFig(std::span<const std::uint8_t> data) noexcept;

    /// The first eight bytes as UTF-8 (ill-formed sequences replaced).
    [[nodiscard]] const std::string& magic() const noexcept { return magic_; }
    [[nodiscard]] std::uint32_t version() const noexcept { return version_; }
    [[nodiscard]] const KiwiSchema& schema() const noexcept { return *schema_; }
    [[nodiscard]] const KiwiObject& message() const noexcept { return message_.root(); }
    /// One entry per element of the message's "blobs", in order: its "bytes", or empty.
    [[nodiscard]] const std::vector<std::vector<std::uint8_t>>& blobs() const noexcept { return blobs_; }
    /// Image files of a ZIP-wrapped file by lower-cased name after "images/".
    [[nodiscard]] const std::map<std::string, std::vector<std::uint8_t>>& images() const noexcept {
        return images_;
    }

private:
    void readContainer(std::span<const std::uint8_t> container, std::uint64_t outputLimit);

    std::string magic_;
    std::uint32_t version_ = 0;
    std::optional<KiwiSchema> schema_;
    KiwiMessage message_;
    std::vector<std::vector<std::uint8_t>> blobs_;
    std::map<std::string, std::vector<std::uint8_t>> images_;
};

} // namespace pelto
