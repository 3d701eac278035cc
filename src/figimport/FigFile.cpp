#include "figimport/FigFile.h"

#include "core/document/file/ZipRecords.h"
#include "figimport/Inflate.h"
#include "figimport/ZipArchive.h"
#include "figimport/Zstd.h"

#include <cctype>

namespace pelto {

namespace {

constexpr std::string_view prelude = "fig-";
constexpr std::string_view imagesFolder = "images/";

bool startsWithPrelude(std::span<const std::uint8_t> data) {
    return data.size() >= 4 && std::equal(prelude.begin(), prelude.end(), data.begin());
}

std::string lowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The canvas entry: "canvas.fig", else the first name in byte order that ends in ".fig" (exactly).
std::optional<std::string> canvasEntry(const std::vector<std::string>& names) {
    for (const auto& name : names)
        if (name == "canvas.fig")
            return name;
    for (const auto& name : names)
        if (name.ends_with(".fig"))
            return name;
    return std::nullopt;
}

} // namespace

bool FigFile::looksLikeFig(std::span<const std::uint8_t> data) noexcept {
    return ZipArchive::isZip(data) || (data.size() >= 8 && startsWithPrelude(data));
}

std::vector<std::uint8_t> FigFile::unpack(std::span<const std::uint8_t> chunk, std::uint64_t outputLimit) {
    if (Zstd::isZstd(chunk))
        return Zstd::decompress(chunk, outputLimit);
    return Inflate::decompress(chunk, 0, outputLimit);
}

FigFile::FigFile(std::span<const std::uint8_t> data, std::uint64_t outputLimit) {
    if (!ZipArchive::isZip(data)) {
        readContainer(data, outputLimit);
        return;
    }
    const ZipArchive archive(data);
    const std::vector<std::string> names = archive.names();
    const auto canvas = canvasEntry(names);
    if (!canvas)
        throw FigError::noCanvas();
    const auto container = archive.read(*canvas, outputLimit);
    if (!container)
        throw FigError::noCanvas();
    for (const auto& name : names) {
        if (!name.starts_with(imagesFolder) || name.ends_with('/'))
            continue;
        // A damaged image is left out; the layers that use it count it as missing.
        try {
            if (auto bytes = archive.read(name, outputLimit))
                images_.insert_or_assign(lowercased(std::string_view(name).substr(imagesFolder.size())),
                                         std::move(*bytes));
        } catch (const Error&) {
        }
    }
    readContainer(*container, outputLimit);
}

void FigFile::readContainer(std::span<const std::uint8_t> container, std::uint64_t outputLimit) {
    if (container.size() < 12 || !startsWithPrelude(container))
        throw FigError::notFig();
    magic_ = zip::decodeName(container.first(8));
    version_ = zip::read32(container, 8);

    std::vector<std::span<const std::uint8_t>> chunks;
    std::uint64_t at = 12;
    while (zip::inRange(container, at, 4) && chunks.size() < 2) {
        const std::uint32_t length = zip::read32(container, at);
        if (!zip::inRange(container, at + 4, length))
            throw FigError::missingChunks();
        chunks.push_back(container.subspan(at + 4, length));
        at += 4 + std::uint64_t{length};
    }
    if (chunks.size() != 2)
        throw FigError::missingChunks();

    schema_.emplace(unpack(chunks[0], outputLimit));
    message_ = schema_->decode(unpack(chunks[1], outputLimit), "Message");
    const auto blobs = message_.root().objects("blobs");
    blobs_.reserve(blobs.size());
    for (const KiwiObject* blob : blobs) {
        const KiwiValue* bytes = (*blob)["bytes"];
        const KiwiValue::Bytes* b = bytes ? bytes->asBytes() : nullptr;
        blobs_.push_back(b ? *b : std::vector<std::uint8_t>{});
    }
}

} // namespace pelto
