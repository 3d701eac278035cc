#include "app/windows/ExportFiles.h"

#include "core/document/tree/Document.h"
#include "render/export/ExportFileName.h"
#include "render/export/Exporter.h"

#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace pelto::ExportFiles {
namespace {

using ExportFileName::cleaned;
using ExportFileName::prefix;

/// A suffix that only names a bitmap scale: "@2x", "@0.5x".
bool isScaleMark(std::string_view suffix) {
    if (suffix.size() < 3 || suffix.front() != '@' || suffix.back() != 'x')
        return false;
    const std::string_view number = suffix.substr(1, suffix.size() - 2);
    return std::all_of(number.begin(), number.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) &&
           number.find_first_of("0123456789") != std::string_view::npos;
}

} // namespace

struct RunNames::Taken {
    std::unordered_set<std::string> keys;
};

RunNames::RunNames() : taken_(std::make_unique<Taken>()) {}
RunNames::~RunNames() = default;
RunNames::RunNames(RunNames&&) noexcept = default;
RunNames& RunNames::operator=(RunNames&&) noexcept = default;

std::string RunNames::take(std::string_view layerName, std::string_view suffix, std::string_view extension) {
    std::string base = cleaned(layerName);
    // A name that starts with a dot is a hidden file here: ".." would give "...png".
    base.erase(0,
               base.find_first_not_of('.') == std::string::npos ? base.size() : base.find_first_not_of('.'));
    if (base.empty())
        base = "Untitled";
    base += cleaned(suffix);
    const std::string dotted = "." + cleaned(extension);
    for (int number = 1;; ++number) {
        const std::string tail = number == 1 ? std::string() : " " + std::to_string(number);
        const std::size_t room = maxNameBytes - std::min(maxNameBytes, tail.size() + dotted.size());
        std::string name = std::string(prefix(base, room)) + tail + dotted;
        // Folded case: on a volume that ignores case, "Icon.png" and "icon.png" are one file.
        std::string key =
            QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded().toStdString();
        if (taken_->keys.insert(std::move(key)).second)
            return name;
    }
}

double scale(const ExportSetting& setting, Size size) {
    double value = setting.value;
    if (setting.constraint == ExportConstraint::width && size.width != 0)
        value /= size.width;
    else if (setting.constraint == ExportConstraint::height && size.height != 0)
        value /= size.height;
    // A value that is no number would make no bitmap at all; the smallest scale at least makes one.
    return std::isnan(value) ? minimumScale : std::max(value, minimumScale);
}

std::vector<File> plan(const Document& doc, std::span<const NodeID> layers) {
    std::vector<File> files;
    RunNames names;
    for (const NodeID id : layers) {
        const Node* node = doc.find(id);
        if (node == nullptr)
            continue;
        std::vector<ExportSetting> settings = node->exportSettings.get();
        if (settings.empty())
            settings.emplace_back();
        for (ExportSetting& setting : settings) {
            const std::string_view extension =
                EnumNames<ExportFormat>::names.at(static_cast<std::size_t>(setting.format));
            const bool vector = setting.format == ExportFormat::svg || setting.format == ExportFormat::pdf;
            // A vector file has no scale: a row switched from PNG keeps no "@2x" in its name.
            std::string name = names.take(
                node->name, vector && isScaleMark(setting.suffix) ? "" : setting.suffix, extension);
            const double at = scale(setting, node->size);
            files.push_back({id, std::move(setting), std::move(name), at});
        }
    }
    return files;
}

std::vector<std::uint8_t> contents(const Document& doc, const File& file) {
    switch (file.setting.format) {
    case ExportFormat::pdf:
        return Exporter::pdf(doc, file.node).value_or(std::vector<std::uint8_t>{});
    case ExportFormat::svg: {
        const std::optional<std::string> text =
            Exporter::svg(doc, file.node, SVGExportOptions{.outlineText = true, .includeIDs = false});
        return text ? std::vector<std::uint8_t>(text->begin(), text->end()) : std::vector<std::uint8_t>{};
    }
    case ExportFormat::png:
    case ExportFormat::jpg:
    case ExportFormat::webp:
        break;
    }
    return Exporter::bitmap(doc, file.node, file.scale, file.setting.format, std::nullopt)
        .value_or(std::vector<std::uint8_t>{});
}

std::vector<std::filesystem::path> write(const Document& doc, std::span<const File> files,
                                         const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> written;
    for (const File& file : files) {
        const std::vector<std::uint8_t> bytes = contents(doc, file);
        if (bytes.empty())
            continue;
        const std::filesystem::path target = folder / file.name;
        // A whole new file renamed over the old one: a reader never sees half an export.
        QSaveFile out(QString::fromStdString(target.string()));
        if (!out.open(QIODevice::WriteOnly))
            continue;
        const auto size = static_cast<qint64>(bytes.size());
        if (out.write(reinterpret_cast<const char*>(bytes.data()), size) != size || !out.commit())
            continue;
        written.push_back(target);
    }
    return written;
}

} // namespace pelto::ExportFiles
