#include "app/windows/ExportFiles.h"

#include "core/document/tree/Document.h"
#include "render/export/Exporter.h"

#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace pelto::ExportFiles {
namespace {

/// `text` fit for a file name: "/" (the folder separator) becomes "-", and the control characters of
/// both ASCII (C0, DEL) and Latin-1 (C1, U+0080…U+009F) are dropped.
std::string cleaned(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            continue;
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                ++i;
                continue;
            }
        }
        out.push_back(byte == '/' ? '-' : text[i]);
    }
    return out;
}

/// The longest start of `text` of at most `bytes` bytes that does not split a UTF-8 character.
std::string_view prefix(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes)
        return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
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
            std::string name = names.take(node->name, setting.suffix, extension);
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
