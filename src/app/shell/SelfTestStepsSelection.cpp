// Self-test steps 1 to 15: they select, search, draw under stress, drag guides out of the rulers,
// measure, draw and type, build a component with instances, and write the document to file bytes
// and read it back. Several leave a gesture unfinished for the snapshot; the next step ends it.

#include "app/canvas/CanvasView.h"
#include "app/shell/SelfTestArgs.h"
#include "app/shell/SelfTestSteps.h"
#include "app/windows/ToastView.h"
#include "commands/ComponentCommands.h"
#include "commands/PlaceContent.h"
#include "commands/ViewCommands.h"
#include "core/document/file/DocumentFile.h"
#include "core/model/Node.h"
#include "editor/Editor.h"
#include "interaction/Interaction.h"
#include "ui/foundation/AppIcons.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace pelto::SelfTest {

namespace {

constexpr Modifiers noKeys{};

std::string guideList(const std::optional<Node>& node) {
    std::vector<std::string> entries;
    if (node)
        for (const Guide& g : *node->guides)
            entries.push_back(std::string(g.axis == GuideAxis::x ? "x" : "y") + "=" + decimal(g.offset));
    return quotedList(entries);
}

/// The image icon of the program's own set as PNG bytes; none when it cannot be drawn.
std::optional<std::vector<std::uint8_t>> imageSymbolPNG() {
    const std::optional<QImage> icon = AppIcons::image("images-2", 64, 2, QColor(40, 40, 48));
    if (!icon)
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!icon->save(&buffer, "PNG"))
        return std::nullopt;
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

bool decodesAsPicture(std::span<const std::uint8_t> bytes) {
    return !QImage::fromData(bytes.data(), static_cast<int>(bytes.size())).isNull();
}

} // namespace

void addSelectionSteps(std::vector<Step>& steps, const std::shared_ptr<Context>& c) {
    steps.push_back({"loaded", [] {}});
    steps.push_back({"select-card", [c] {
                         const std::vector<NodeID> layers = c->pageLayers();
                         if (!layers.empty())
                             c->editor().select(layers.front());
                     }});
    steps.push_back({"toast", [c] { ToastView::show("Link copied to clipboard", c->editor()); }});
    steps.push_back({"search-layers", [c] { commands::requestFind(c->editor(), {"r", false}); }});
    steps.push_back({"search-no-results", [c] { commands::requestFind(c->editor(), {"zzz", false}); }});
    steps.push_back({"select-several-layers", [c] {
                         std::vector<NodeID> layers = c->pageLayers();
                         if (layers.size() >= 4)
                             layers.erase(layers.begin(), layers.end() - 3);
                         c->editor().select(layers);
                     }});
    steps.push_back({"stress-draw-frame-zoomed", [c] {
                         Editor& editor = c->editor();
                         Interaction& input = c->interaction();
                         editor.zoom(0.73, Point{400, 300});
                         editor.setTool(Tool::frame);
                         input.mouseDown({700, 520}, noKeys, 1);
                         for (int i = 1; i <= 60; ++i)
                             input.mouseDragged({700.0 + 7 * i, 520.0 + 5 * i}, noKeys);
                         input.mouseUp({1120, 820}, noKeys);
                         std::optional<std::vector<std::uint8_t>> png = imageSymbolPNG();
                         if (!png)
                             return;
                         (void)commands::placeImage(editor, std::move(*png), "image", decodesAsPicture,
                                                    c->toPage({300, 650}));
                     }});
    steps.push_back({"stress-draw-frame-page-change", [c] {
                         Interaction& input = c->interaction();
                         c->editor().zoom(1, Point{400, 300});
                         c->editor().setTool(Tool::frame);
                         input.mouseDown({120, 120}, noKeys, 1);
                         for (int i = 1; i <= 40; ++i)
                             input.mouseDragged({120.0 + 15 * i, 120.0 + 11 * i}, noKeys);
                         input.mouseUp({720, 560}, noKeys);
                     }});
    steps.push_back({"stress-zoom", [c] {
                         for (double zoom : {0.9, 1.4, 2.1, 1.2, 0.55, 1.0}) {
                             c->editor().zoom(zoom, Point{500, 400});
                             c->canvas().layoutNow();
                         }
                         c->editor().setViewport(Viewport{1, {0, 0}});
                     }});
    steps.push_back({"rulers-guide-dragging", [c] {
                         Interaction& input = c->interaction();
                         c->editor().setShowRulers(true);
                         input.mouseDown({600, 10}, noKeys, 1);
                         input.mouseDragged({600, 200}, noKeys);
                         input.mouseDragged({600, 300}, noKeys);
                         input.mouseUp({600, 300}, noKeys);
                         input.mouseDown({10, 400}, noKeys, 1);
                         input.mouseDragged({120, 400}, noKeys);
                         input.mouseDragged({200, 400}, noKeys);
                     }});
    steps.push_back({"measure-with-option", [c] {
                         Editor& editor = c->editor();
                         c->interaction().mouseUp({200, 400}, noKeys);
                         const std::vector<NodeID> layers = c->pageLayers();
                         const std::optional<Node> card =
                             layers.empty() ? std::nullopt : editor.document().node(layers.front());
                         c->print("selftest: page guides " + guideList(editor.pageNode()) + ", card guides " +
                                  guideList(card));
                         editor.select(c->pageLayer("Ring"));
                         c->interaction().mouseMoved({670, 410}, Modifiers{Modifiers::option});
                     }});
    steps.push_back({"draw-rectangle", [c] {
                         Interaction& input = c->interaction();
                         input.mouseMoved({900, 900}, noKeys);
                         c->editor().setShowRulers(false);
                         c->editor().setTool(Tool::rectangle);
                         input.mouseDown({520, 600}, noKeys, 1);
                         input.mouseDragged({640, 660}, noKeys);
                         input.mouseDragged({700, 700}, noKeys);
                         input.mouseUp({700, 700}, noKeys);
                     }});
    steps.push_back({"text-editing", [c] {
                         Interaction& input = c->interaction();
                         c->editor().setTool(Tool::text);
                         input.mouseDown({520, 470}, noKeys, 1);
                         input.mouseUp({520, 470}, noKeys);
                         input.insertText(u"Schnell getippt");
                         input.moveCaret(CaretMove::wordLeft, true);
                     }});
    steps.push_back(
        {"component-and-instances", [c] {
             Editor& editor = c->editor();
             c->interaction().endTextEditing(true);
             const std::vector<NodeID> layers = c->pageLayers();
             if (layers.empty())
                 return;
             const std::vector<NodeID> cardChildren = editor.document().children(layers.front());
             if (cardChildren.empty())
                 return;
             const NodeID button = cardChildren.back();
             editor.select(button);
             commands::createComponent(editor);
             const std::optional<NodeID> first = commands::insertInstance(editor, button, Point{900, 470});
             (void)commands::insertInstance(editor, button, Point{900, 540});
             if (first) {
                 const std::vector<NodeID> inside = editor.document().children(*first);
                 if (!inside.empty())
                     editor.update("Text", std::vector<NodeID>{inside.front()}, [](Node& n) {
                         if (n.text) {
                             TextData text = **n.text;
                             text.replace(0, static_cast<std::int64_t>(text.characters.size()), u"Override");
                             n.text = std::move(text);
                         }
                     });
             }
             editor.update("Fill", std::vector<NodeID>{button}, [](Node& n) {
                 n.fills =
                     std::vector<Paint>{Paint::solid(RGBA::fromHex("2F7BF6").value_or(RGBA::black()), 1)};
                 n.corners = CornerRadii::all(20);
             });
             editor.select(first);
         }});
    steps.push_back({"save-and-reopen", [c] {
                         Editor& editor = c->editor();
                         const Document& doc = editor.document();
                         std::vector<std::uint8_t> bytes;
                         std::optional<Document> reopened;
                         try {
                             bytes = DocumentFile::containerData(doc);
                             reopened = DocumentFile::document(bytes);
                         } catch (const std::exception& error) {
                             c->print(std::string("selftest: file round trip FAILED ") + error.what());
                             return;
                         }
                         bool same = reopened->nodeCount() == doc.nodeCount();
                         for (NodeID id : doc.allNodeIDs())
                             same = same && doc.node(id) == reopened->node(id);
                         c->print(std::string("selftest: file round trip ") + (same ? "OK" : "MISMATCH") +
                                  " (" + std::to_string(bytes.size()) + " bytes, " +
                                  std::to_string(reopened->nodeCount()) + " nodes)");
                         const Viewport kept = editor.viewport();
                         editor.load(std::move(*reopened), std::nullopt);
                         editor.setViewport(kept);
                     }});
}

} // namespace pelto::SelfTest
