#include "app/canvas/SelfTestDocument.h"

#include "core/model/Node.h"

#include <string>

namespace pelto::SelfTest {

Document bigDocument() {
    Document doc;
    const NodeID page = doc.pages().front();
    const Paint black = Paint::solid(RGBA{0, 0, 0, 1}, 1);
    const Paint gradient =
        Paint::gradient(PaintKind::linearGradient,
                        {GradientStop(0, RGBA{1, 0.4, 0.2, 1}), GradientStop(1, RGBA{0.3, 0.2, 1, 1})});
    const Effect shadow = [] {
        Effect e;
        e.kind = EffectKind::dropShadow;
        e.color = RGBA{0, 0, 0, 0.2};
        e.offset = Point{0, 8};
        e.radius = 24;
        e.spread = 0;
        return e;
    }();
    for (int i = 0; i < bigDocumentCards; ++i) {
        const NodeID card = doc.create(NodeKind::frame, std::nullopt, page, std::nullopt, [&](Node& n) {
            n.transform = AffineTransform::translation(1000.0 * (i % 40), 1000.0 * (i / 40));
            n.size = {900, 900};
            n.corners = CornerRadii::all(24);
            n.effects = std::vector<Effect>{shadow};
        });
        for (int c = 0; c < bigDocumentChildren; ++c) {
            const double x = 14 + 88.0 * (c % 10);
            const double y = 14 + 88.0 * (c / 10);
            const NodeKind kind = c % 4 == 1   ? NodeKind::ellipse
                                  : c % 4 == 2 ? NodeKind::text
                                               : NodeKind::rectangle;
            doc.create(kind, std::nullopt, card, std::nullopt, [&](Node& n) {
                n.transform = AffineTransform::translation(x, y);
                n.size = {70, 70};
                switch (c % 4) {
                case 0:
                    n.corners = CornerRadii::all(12);
                    n.fills = std::vector<Paint>{
                        Paint::solid(RGBA::fromHSB(((7 * i + 13 * c) % 100) / 100.0, 0.6, 0.9, 1), 1)};
                    break;
                case 1:
                    n.fills = std::vector<Paint>{
                        Paint::solid(RGBA::fromHSB(((i + 3 * c) % 100) / 100.0, 0.5, 0.8, 1), 1)};
                    n.strokes = std::vector<Paint>{black};
                    n.stroke.weight = 2;
                    break;
                case 2: {
                    TextStyle style;
                    style.fontSize = 16;
                    const std::string label = "Layer " + std::to_string(c);
                    n.text = TextData(std::u16string(label.begin(), label.end()), style);
                    n.transform = AffineTransform::translation(x, y + 20);
                    n.size = {70, 20};
                    break;
                }
                default:
                    n.fills = std::vector<Paint>{gradient};
                    n.opacity = 0.9;
                    break;
                }
            });
        }
    }
    (void)doc.takeChanges();
    return doc;
}

} // namespace pelto::SelfTest
