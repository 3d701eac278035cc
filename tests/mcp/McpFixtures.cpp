#include "McpTestSupport.h"

#include "core/model/TextData.h"

namespace pelto::test {

Document fixtureDocument() {
    Document doc;
    doc.setClientID(7);
    doc.name = "Fixture";
    const NodeID page = doc.pages().front();
    const NodeID card = doc.create(NodeKind::frame, "Card", page, std::nullopt, [](Node& n) {
        n.size = {320, 200};
        n.fills = Cow<std::vector<Paint>>(std::vector<Paint>{Paint::solid(RGBA{1, 1, 1, 1}, 1)});
        n.corners = CornerRadii::all(16);
        n.layout.mode = LayoutMode::vertical;
        n.layout.gap = 12;
        n.clipsContent = true;
    });
    doc.create(NodeKind::text, "Title", card, std::nullopt, [](Node& n) {
        n.text = Cow<TextData>(TextData(u"Hello agents", {}));
        n.size = {120, 20};
    });
    doc.create(NodeKind::rectangle, "Banner", card, std::nullopt, [](Node& n) {
        n.size = {272, 120};
        n.fills = Cow<std::vector<Paint>>(std::vector<Paint>{Paint::solid(RGBA{1, 0, 0, 1}, 0.5)});
        n.sizingH = SizingMode::fill;
    });
    doc.create(NodeKind::ellipse, "Dot", page, std::nullopt, [](Node& n) {
        n.setX(400);
        n.size = {40, 40};
        n.visible = false;
    });
    const NodeID second = doc.addPage("Second");
    doc.create(NodeKind::star, "Star", second, std::nullopt, [](Node& n) { n.size = {50, 50}; });
    (void)doc.takeChanges();
    return doc;
}

} // namespace pelto::test
