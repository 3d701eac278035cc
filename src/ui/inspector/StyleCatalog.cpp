#include "ui/inspector/StyleCatalog.h"

#include "commands/StyleCommands.h"
#include "editor/Editor.h"
#include "ui/controls/NumberExpression.h"

#include <algorithm>
#include <map>

namespace pelto::StyleCatalog {

std::string leafName(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::vector<Folder> folders(const std::vector<Style>& styles) {
    std::map<std::string, std::vector<Style>> byPath;
    std::vector<std::string> paths;
    for (const Style& style : styles) {
        const std::size_t slash = style.name.rfind('/');
        const std::string path = slash == std::string::npos ? std::string() : style.name.substr(0, slash);
        auto [at, fresh] = byPath.try_emplace(path);
        if (fresh) {
            paths.push_back(path);
        }
        at->second.push_back(style);
    }
    std::stable_sort(paths.begin(), paths.end(),
                     [](const std::string& a, const std::string& b) { return a.empty() && !b.empty(); });
    std::vector<Folder> out;
    for (const std::string& path : paths) {
        out.push_back(Folder{path, std::move(byPath[path])});
    }
    return out;
}

std::vector<Style> filter(const std::vector<Style>& styles, const QString& query) {
    const QStringList words = query.toLower().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return styles;
    }
    std::vector<Style> out;
    for (const Style& style : styles) {
        const QString text = QString::fromStdString(style.name + " " + style.description).toLower();
        if (std::all_of(words.begin(), words.end(), [&text](const QString& w) { return text.contains(w); })) {
            out.push_back(style);
        }
    }
    return out;
}

Style draft(const Editor& editor, StyleSlot slot) {
    Style style(makeUID("S"), styleKind(slot), std::string());
    const Node* source = nullptr;
    for (NodeID id : editor.selection()) {
        const Node* node = editor.document().find(id);
        if (node && commands::supportsStyle(*node, slot)) {
            source = node;
            break;
        }
    }
    switch (slot) {
    case StyleSlot::fill:
    case StyleSlot::stroke: {
        if (source) {
            style.paints = slot == StyleSlot::fill ? source->fills.get() : source->strokes.get();
        }
        if (style.paints.empty()) {
            style.paints.push_back(Paint::solid(RGBA{217.0 / 255, 217.0 / 255, 217.0 / 255, 1}, 1));
        }
        break;
    }
    case StyleSlot::text:
        if (source && source->text) {
            style.text = source->text->get().style;
        }
        break;
    case StyleSlot::effect:
        if (source) {
            style.effects = source->effects.get();
        }
        if (style.effects.empty()) {
            Effect shadow;
            shadow.kind = EffectKind::dropShadow;
            shadow.color = RGBA{0, 0, 0, 0.25};
            shadow.offset = Point{0, 4};
            shadow.radius = 4;
            shadow.spread = 0;
            style.effects.push_back(shadow);
        }
        break;
    case StyleSlot::grid:
        if (source) {
            style.grids = source->layoutGrids.get();
        }
        if (style.grids.empty()) {
            LayoutGrid grid;
            grid.pattern = LayoutGridPattern::grid;
            grid.visible = true;
            grid.color = RGBA{1, 0, 0, 0.1};
            grid.sectionSize = 10;
            grid.alignment = LayoutGridAlignment::stretch;
            grid.count = 5;
            grid.gutter = 20;
            grid.offset = 0;
            style.grids.push_back(grid);
        }
        break;
    }
    return style;
}

QString detail(const Style& style) {
    switch (style.kind) {
    case StyleKind::paint: {
        if (style.paints.empty()) {
            return {};
        }
        const Paint& last = style.paints.back();
        switch (last.kind) {
        case PaintKind::solid:
            return QString::fromStdString(last.color.hex());
        case PaintKind::linearGradient:
            return QStringLiteral("Linear");
        case PaintKind::radialGradient:
            return QStringLiteral("Radial");
        case PaintKind::angularGradient:
            return QStringLiteral("Angular");
        case PaintKind::diamondGradient:
            return QStringLiteral("Diamond");
        case PaintKind::image:
            return QStringLiteral("Image");
        case PaintKind::pattern:
            return QStringLiteral("Pattern");
        }
        return {};
    }
    case StyleKind::text: {
        const LineHeight& lh = style.text.lineHeight;
        QString line = QStringLiteral("Auto");
        if (lh.unit == LineHeightUnit::pixels) {
            line = NumberExpression::format(lh.value, 2);
        } else if (lh.unit == LineHeightUnit::percent) {
            line = NumberExpression::format(lh.value, 2) + u'%';
        }
        return NumberExpression::format(style.text.fontSize, 2) + u'/' + line;
    }
    case StyleKind::effect:
        return style.effects.size() == 1 ? QStringLiteral("1 effect")
                                         : QString::number(style.effects.size()) + QStringLiteral(" effects");
    case StyleKind::grid:
        return style.grids.size() == 1 ? QStringLiteral("1 guide")
                                       : QString::number(style.grids.size()) + QStringLiteral(" guides");
    }
    return {};
}

} // namespace pelto::StyleCatalog
