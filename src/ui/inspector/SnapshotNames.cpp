#include "ui/inspector/SnapshotNames.h"

#include "core/document/styles/Styles.h"
#include "core/document/tree/Document.h"
#include "ui/inspector/DesignSnapshot.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace pelto {
namespace {

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

const Variable* variable(const Document& doc, const std::string& id) {
    const auto it = doc.variables->find(id);
    return it == doc.variables->end() ? nullptr : &it->second;
}

std::string paintDetail(const Paint& paint) {
    switch (paint.kind) {
    case PaintKind::solid:
        return paint.color.hex();
    case PaintKind::linearGradient:
        return "Linear";
    case PaintKind::radialGradient:
        return "Radial";
    case PaintKind::angularGradient:
        return "Angular";
    case PaintKind::diamondGradient:
        return "Diamond";
    case PaintKind::image:
        return "Image";
    case PaintKind::pattern:
        return "Pattern";
    }
    return {};
}

std::string counted(std::size_t n, const char* one, const char* many) {
    return n == 1 ? std::string("1 ") + one : std::to_string(n) + " " + many;
}

} // namespace

std::string formatNumber(double value, int precision) {
    if (!std::isfinite(value)) {
        return "0";
    }
    const double scale = std::pow(10.0, precision);
    double rounded = std::round(value * scale) / scale;
    if (rounded == 0) {
        rounded = 0; // no "-0"
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", precision, rounded);
    std::string text = buffer;
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') {
            text.pop_back();
        }
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    return text == "-0" ? "0" : text;
}

namespace SnapshotNames {

std::string leaf(std::string_view name) {
    if (name.find('/') == std::string_view::npos) {
        return std::string(trimmed(name));
    }
    std::string_view last;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view piece = trimmed(name.substr(start, end - start));
        if (!piece.empty()) {
            last = piece;
        }
        start = end + 1;
    }
    return last.empty() ? std::string(name) : std::string(last);
}

std::string styleName(const Document& doc, const Mixed<std::optional<std::string>>& style) {
    const auto& value = style.value();
    if (!value || !*value) {
        return {};
    }
    const auto it = doc.styles->find(**value);
    return it == doc.styles->end() ? "Style" : it->second.name;
}

std::map<std::string, std::string> boundNames(const Document& doc,
                                              const std::map<std::string, std::string>& ids) {
    std::map<std::string, std::string> names;
    for (const auto& [key, id] : ids) {
        const Variable* v = variable(doc, id);
        names.emplace(key, v ? v->name : "Token");
    }
    return names;
}

std::map<std::string, std::string> variableLeaves(const Document& doc, const std::set<std::string>& ids) {
    std::map<std::string, std::string> names;
    for (const std::string& id : ids) {
        const Variable* v = variable(doc, id);
        names.emplace(id, v ? leaf(v->name) : "Token");
    }
    return names;
}

} // namespace SnapshotNames

DesignSnapshot::Modes DesignSnapshot::makeModes(const Document& doc, const std::vector<NodeID>& ids,
                                                NodeID currentPage) {
    Modes modes;
    std::vector<NodeID> consulted;
    if (ids.empty()) {
        consulted.push_back(currentPage);
    } else {
        consulted.assign(ids.begin(),
                         ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), modesLimit)));
    }
    for (const VariableCollection& c : doc.collections.get()) {
        if (c.modes.size() < 2) {
            continue;
        }
        Modes::Collection entry{c.id, c.name, c.modes, {}};
        for (NodeID id : consulted) {
            std::optional<std::string> mode;
            if (const Node* node = doc.find(id)) {
                if (const auto it = node->explicitModes->find(c.id); it != node->explicitModes->end()) {
                    mode = it->second;
                }
            }
            entry.explicitMode.add(mode);
        }
        modes.collections.push_back(std::move(entry));
    }
    return modes;
}

DesignSnapshot::Page DesignSnapshot::makePage(const Document& doc, NodeID currentPage) {
    Page page;
    page.id = currentPage;
    if (const Node* node = doc.find(currentPage)) {
        page.background = node->background;
        page.followsAppearance = node->followsAppearance();
    }
    page.variableCount = static_cast<std::int64_t>(doc.variables->size());
    page.collectionCount = static_cast<std::int64_t>(doc.collections.get().size());
    for (StyleKind kind : {StyleKind::paint, StyleKind::text, StyleKind::effect, StyleKind::grid}) {
        for (const Style& style : styles(doc, kind)) {
            Page::StyleItem item{style.id, style.name, kind, std::nullopt, {}};
            switch (kind) {
            case StyleKind::paint:
                if (!style.paints.empty()) {
                    item.swatch = style.paints.back();
                    item.detail = paintDetail(style.paints.back());
                }
                break;
            case StyleKind::text: {
                const LineHeight& lh = style.text.lineHeight;
                item.detail =
                    formatNumber(style.text.fontSize, 2) + "/" +
                    (lh.unit == LineHeightUnit::auto_ ? std::string("Auto") : formatNumber(lh.value, 2));
                break;
            }
            case StyleKind::effect:
                item.detail = counted(style.effects.size(), "effect", "effects");
                break;
            case StyleKind::grid:
                item.detail = counted(style.grids.size(), "guide", "guides");
                break;
            }
            page.styles.push_back(std::move(item));
        }
    }
    return page;
}

} // namespace pelto
