#include "commands/svg/InsertSVG.h"

#include "commands/CommandFrame.h"
#include "commands/svg/SVGImport.h"
#include "editor/Editor.h"
#include "interaction/HitTesting.h"

#include <cmath>

namespace pelto::commands {

std::optional<NodeID> placeImportedSVG(Document& document, const SVGImport::ImportedSVG& imported,
                                       NodeID container, Point pagePoint, const std::string& name) {
    const Node* frame = imported.document.find(imported.frame);
    const Size size = frame ? frame->size : Size{};
    const Point center = document.absoluteTransform(container).inverted().apply(pagePoint);
    const auto placeRoot = [&](Node& copy, const Node& source) {
        if (source.id != imported.frame)
            return;
        copy.transform = AffineTransform::translation(std::round(center.x - size.width / 2),
                                                      std::round(center.y - size.height / 2));
        copy.name = name;
    };
    const std::optional<Document::Clone> clone =
        document.cloneSubtree(imported.frame, &imported.document, container, std::nullopt, placeRoot);
    return clone ? std::optional<NodeID>(clone->root) : std::nullopt;
}

std::optional<NodeID> insertSVG(Editor& editor, std::string_view text, const std::string& name,
                                std::optional<Point> at, const SVGImport::Limits& limits) {
    const std::optional<SVGImport::ImportedSVG> imported = SVGImport::importSVG(text, limits);
    const Viewport& viewport = editor.viewport();
    const Point point = at ? *at
                           : Point{viewport.origin.x + editor.viewSize().width * 0.5 / viewport.zoom,
                                   viewport.origin.y + editor.viewSize().height * 0.5 / viewport.zoom};
    const NodeID container = hits::dropContainer(editor, point);
    std::optional<NodeID> frame;
    step(editor, "Paste SVG", EditMode::step, [&](Document& document) {
        if (imported)
            frame = placeImportedSVG(document, *imported, container, point, name);
    });
    if (!frame || !editor.document().contains(*frame))
        return std::nullopt;
    editor.select(*frame);
    return frame;
}

} // namespace pelto::commands
