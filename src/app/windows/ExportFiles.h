#pragma once

// Exporting layers to files in one folder: which files one run writes (every export setting of every
// layer, a layer without settings as a PNG at scale 1), their names and bitmap scales, and the
// writing itself.
//
// File names come from layer names and setting suffixes, which are the document's text, not the
// person's choice of file: they are cleaned ("/" becomes "-", control characters go, an empty name is
// "Untitled"), kept within the 255 bytes a file name may have, and made unique within the run
// (" 2", " 3", … before the extension, compared without case, as some volumes do), so two layers of
// one name never overwrite each other's files.
//
//     const auto files = ExportFiles::plan(doc, layers);
//     ExportFiles::write(doc, files, folder);

#include "core/model/ExportSetting.h"
#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

class Document;

namespace ExportFiles {

/// The longest file name, in bytes, that common file systems take.
inline constexpr std::size_t maxNameBytes = 255;
/// The smallest bitmap scale an export is made at.
inline constexpr double minimumScale = 0.01;

/// The names of one run's files, handed out in order.
class RunNames {
public:
    RunNames();
    ~RunNames();
    RunNames(RunNames&&) noexcept;
    RunNames& operator=(RunNames&&) noexcept;

    /// The file name of `layerName` with `suffix` as a file of `extension`, free in this run.
    [[nodiscard]] std::string take(std::string_view layerName, std::string_view suffix,
                                   std::string_view extension);

private:
    struct Taken;
    std::unique_ptr<Taken> taken_;
};

/// One file of an export run.
struct File {
    NodeID node;
    ExportSetting setting;
    std::string name;
    /// Pixels per unit of a bitmap format (vector formats ignore it).
    double scale = 1;
};

/// The bitmap scale of `setting` for a layer of `size`: the value for `scale`; value ÷ width for
/// `width`, value ÷ height for `height` (the value itself when that side is 0); at least 0.01.
[[nodiscard]] double scale(const ExportSetting& setting, Size size);

/// The files of exporting `layers` in order (ids not in `doc` are left out).
[[nodiscard]] std::vector<File> plan(const Document& doc, std::span<const NodeID> layers);

/// Renders and writes each file into `folder`, replacing a file of the same name; a file whose render
/// or write fails is skipped. Answers the paths written.
std::vector<std::filesystem::path> write(const Document& doc, std::span<const File> files,
                                         const std::filesystem::path& folder);

/// The bytes of one file: PDF, SVG (outlined text, no ids) or an encoded bitmap without background;
/// empty when the render fails.
[[nodiscard]] std::vector<std::uint8_t> contents(const Document& doc, const File& file);

} // namespace ExportFiles
} // namespace pelto
