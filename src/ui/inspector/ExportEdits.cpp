#include "ui/inspector/ExportEdits.h"

#include "core/document/tree/Document.h"
#include "render/export/ExportFileName.h"
#include "render/export/Exporter.h"
#include "ui/controls/NumberExpression.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace pelto::ExportEdits {

const std::vector<SizeChoice>& sizeChoices() {
    static const std::vector<SizeChoice> choices{
        {"0.5x", ExportConstraint::scale, 0.5}, {"0.75x", ExportConstraint::scale, 0.75},
        {"1x", ExportConstraint::scale, 1},     {"1.5x", ExportConstraint::scale, 1.5},
        {"2x", ExportConstraint::scale, 2},     {"3x", ExportConstraint::scale, 3},
        {"4x", ExportConstraint::scale, 4},     {"512w", ExportConstraint::width, 512},
        {"512h", ExportConstraint::height, 512}};
    return choices;
}

QString sizeText(ExportConstraint constraint, double value) {
    const QString letter = constraint == ExportConstraint::scale   ? QStringLiteral("x")
                           : constraint == ExportConstraint::width ? QStringLiteral("w")
                                                                   : QStringLiteral("h");
    return NumberExpression::format(value, 2) + letter;
}

QString sizeText(const ExportSetting& setting) {
    return sizeText(setting.constraint, setting.value);
}

std::optional<std::pair<ExportConstraint, double>> parseSize(const QString& input) {
    // Spaces and tabs only: a line break is no blank of a one-line field.
    qsizetype start = 0;
    qsizetype end = input.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(input[start])) {
        ++start;
    }
    while (end > start && blank(input[end - 1])) {
        --end;
    }
    QString text = input.mid(start, end - start).toLower();
    ExportConstraint constraint = ExportConstraint::scale;
    if (text.endsWith(u'w')) {
        constraint = ExportConstraint::width;
        text.chop(1);
    } else if (text.endsWith(u'h')) {
        constraint = ExportConstraint::height;
        text.chop(1);
    } else if (text.endsWith(u'x')) {
        text.chop(1);
    }
    const std::optional<NumberExpression::Result> parsed = NumberExpression::parse(text, QString());
    if (!parsed) {
        return std::nullopt;
    }
    const double value = parsed->resolve(1);
    if (!std::isfinite(value) || !(value > 0)) {
        return std::nullopt;
    }
    if (constraint == ExportConstraint::scale) {
        return std::pair{constraint, std::min(value, 64.0)};
    }
    return std::pair{constraint, std::round(value)};
}

void add(Node& node, bool mixed) {
    std::vector<ExportSetting>& list = node.exportSettings.write();
    if (mixed) {
        list = {ExportSetting{}};
        return;
    }
    ExportSetting next;
    if (!list.empty() && list.back().constraint == ExportConstraint::scale) {
        next.value = std::min(list.back().value + 1, 4.0);
        next.suffix = "@" + NumberExpression::format(next.value, 2).toStdString() + "x";
    }
    list.push_back(std::move(next));
}

QString formatTitle(ExportFormat format) {
    return QString::fromStdString(extension(format)).toUpper();
}

std::string extension(ExportFormat format) {
    return std::string(EnumNames<ExportFormat>::names.at(static_cast<std::size_t>(format)));
}

std::vector<Job> jobs(const Document& doc, std::span<const NodeID> ids) {
    std::vector<Job> out;
    std::unordered_set<std::string> used;
    for (const NodeID id : ids) {
        const Node* node = doc.find(id);
        if (node == nullptr || node->exportSettings->empty()) {
            continue;
        }
        std::string name = node->name;
        std::replace(name.begin(), name.end(), ':', '-');
        std::string base = ExportFileName::cleaned(name);
        if (base.empty()) {
            base = "export";
        }
        for (const ExportSetting& setting : node->exportSettings.get()) {
            const std::string stem = base + ExportFileName::cleaned(setting.suffix);
            const std::string dotted = "." + extension(setting.format);
            for (int n = 1;; ++n) {
                const std::string tail = (n == 1 ? std::string() : "-" + std::to_string(n)) + dotted;
                std::string candidate = ExportFileName::fit(stem, tail);
                // Folded case: on a volume that ignores case, "Icon.png" and "icon.png" are one file.
                std::string key = QString::fromStdString(candidate).toCaseFolded().toStdString();
                if (used.insert(std::move(key)).second) {
                    out.push_back({id, setting, std::move(candidate)});
                    break;
                }
            }
        }
    }
    return out;
}

double scale(const ExportSetting& setting, Size size) {
    double value = setting.value;
    if (setting.constraint == ExportConstraint::width) {
        value /= size.width > 0.01 ? size.width : 0.01;
    } else if (setting.constraint == ExportConstraint::height) {
        value /= size.height > 0.01 ? size.height : 0.01;
    }
    if (std::isnan(value)) {
        return 0.01;
    }
    return std::clamp(value, 0.01, 64.0);
}

std::optional<std::vector<std::uint8_t>> data(const Document& doc, const Job& job) {
    const Node* node = doc.find(job.node);
    if (node == nullptr) {
        return std::nullopt;
    }
    switch (job.setting.format) {
    case ExportFormat::svg: {
        const std::optional<std::string> text =
            Exporter::svg(doc, job.node, SVGExportOptions{.outlineText = true, .includeIDs = false});
        if (!text) {
            return std::nullopt;
        }
        return std::vector<std::uint8_t>(text->begin(), text->end());
    }
    case ExportFormat::pdf:
        return Exporter::pdf(doc, job.node);
    case ExportFormat::png:
    case ExportFormat::jpg:
    case ExportFormat::webp:
        break;
    }
    return Exporter::bitmap(doc, job.node, scale(job.setting, node->size), job.setting.format, std::nullopt);
}

double previewScale(Size size) {
    const double m = std::max(size.width, size.height);
    const double s = m <= 1 ? 2 : std::min(512 / m, 2.0);
    return std::max(s, 0.02);
}

} // namespace pelto::ExportEdits
