#pragma once

// The export section's rules as plain functions: the size text and the parser of typed sizes, the
// setting "+" appends, the files one run writes (names made unique within the run, cleaned so that a
// name from a shared document never leaves the chosen folder), each file's bytes, and the scale of
// the live preview.

#include "core/model/ExportSetting.h"
#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pelto {

class Document;
struct Node;

namespace ExportEdits {

/// The size menu's entries: label, constraint and value; a separator stands before "512w".
struct SizeChoice {
    const char* label;
    ExportConstraint constraint;
    double value;
};
[[nodiscard]] const std::vector<SizeChoice>& sizeChoices();

/// "2x", "0.5x", "512w", "256h": the value with at most two decimals and the constraint's letter.
[[nodiscard]] QString sizeText(ExportConstraint constraint, double value);
[[nodiscard]] QString sizeText(const ExportSetting& setting);

/// A typed size: "2x", "512w", "256h" or a bare scale; relative entries act on 1. Nothing for text
/// that is no number, or a number that is not finite and above 0. Scales are capped at 64; widths and
/// heights rounded (after the test above, so "0.4w" gives width 0).
[[nodiscard]] std::optional<std::pair<ExportConstraint, double>> parseSize(const QString& text);

/// "+" on one layer: for a mixed selection the list becomes one png 1x; otherwise a setting follows
/// the last: the next scale up to 4 with the suffix "@<n>x" after a scale, else png 1x.
void add(Node& node, bool mixed);

/// The upper-case format name shown in the format menu.
[[nodiscard]] QString formatTitle(ExportFormat format);
[[nodiscard]] std::string extension(ExportFormat format);

/// One planned file.
struct Job {
    NodeID node;
    ExportSetting setting;
    std::string fileName;
    bool operator==(const Job&) const = default;
};
/// The files of exporting `ids` in order: one per setting of each layer that has settings. A name is
/// the layer's name (":" and "/" as "-", control characters dropped, "export" when empty), the
/// suffix (cleaned alike) and the extension; a clash, ignoring case, adds "-2", "-3", ... before the
/// extension. Names stay within 255 bytes.
[[nodiscard]] std::vector<Job> jobs(const Document& doc, std::span<const NodeID> ids);
/// The bitmap scale of a setting on a layer of `size`: the value, or value ÷ width or height (a side
/// of 0.01 or less counts as 0.01), clamped to 0.01...64.
[[nodiscard]] double scale(const ExportSetting& setting, Size size);
/// The encoded file, or nothing when the layer is missing or the exporter gives nothing.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> data(const Document& doc, const Job& job);

/// The preview's scale for a layer of `size`: 2 up to 1 point, else min(512 / longer side, 2), at
/// least 0.02.
[[nodiscard]] double previewScale(Size size);

} // namespace ExportEdits
} // namespace pelto
