// Shared styles: Figma keeps each as a node of its own; they become document styles, never layers.

#include "figimport/FigImporter.h"

#include "core/model/NodeID.h"

namespace pelto {

bool FigImporter::isStyleNode(const KiwiObject& node) {
    const auto styleType = node.string("styleType");
    if (!styleType || *styleType == "NONE")
        return false;
    const auto type = node.string("type");
    if (!type)
        return true;
    return *type != "SYMBOL" && *type != "INSTANCE" && *type != "CANVAS" && *type != "DOCUMENT";
}

void FigImporter::makeStyle(GUID g, const KiwiObject& node) {
    const std::string_view type = node.string("styleType").value_or("");
    StyleKind kind;
    if (type == "FILL")
        kind = StyleKind::paint;
    else if (type == "TEXT")
        kind = StyleKind::text;
    else if (type == "EFFECT")
        kind = StyleKind::effect;
    else if (type == "GRID")
        kind = StyleKind::grid;
    else
        return;
    // Ids are 32 random bits: among thousands of styles two can meet, and the later would replace the
    // earlier. A drawn id already in use is drawn again.
    std::string id = newStyleID_();
    while (doc_.styles.contains(id))
        id = newStyleID_();
    Style style(id, kind, std::string(node.string("name").value_or("Style")));
    style.description = std::string(node.string("styleDescription").value_or(""));
    switch (kind) {
    case StyleKind::paint:
        style.paints = paints(node.objects("fillPaints"));
        break;
    case StyleKind::text:
        textStyle(node, style.text, false);
        break;
    case StyleKind::effect:
        for (const KiwiObject* e : node.objects("effects"))
            if (auto made = effect(*e))
                style.effects.push_back(*made);
        break;
    case StyleKind::grid:
        for (const KiwiObject* grid : node.objects("layoutGrids"))
            style.grids.push_back(layoutGrid(*grid));
        break;
    }
    style.order = static_cast<std::int64_t>(doc_.styles.size());
    doc_.styles.insert_or_assign(id, std::move(style));
    styleMap_[g] = std::move(id);
}

} // namespace pelto
