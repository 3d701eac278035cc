#include "ui/palette/SearchCatalog.h"

#include "commands/ComponentCommands.h"
#include "editor/Editor.h"
#include "render/export/Exporter.h"
#include "ui/foundation/PanelEditing.h"
#include "ui/foundation/Sym.h"
#include "ui/left/AssetsView.h"
#include "ui/paint/ImageOptions.h"

#include <QPointer>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace pelto::SearchCatalog {
namespace {

std::string decimal(NodeID id) {
    return std::to_string(id.raw);
}

std::string serviceName(MoodboardService service) {
    switch (service) {
    case MoodboardService::arena:
        return "Are.na";
    case MoodboardService::pinterest:
        return "Pinterest";
    case MoodboardService::folder:
        return "Folder";
    case MoodboardService::photos:
        return "Photos";
    }
    return {};
}

/// The pictures of the moodboard frames below `id` on `page`, depth first.
void visit(Editor& editor, const Document& doc, NodeID page, NodeID id, std::vector<SearchItem>& out) {
    const Node* node = doc.find(id);
    if (node == nullptr)
        return;
    if (!node->moodboard) {
        const bool walks = node->kind == NodeKind::page || node->kind == NodeKind::group ||
                           node->kind == NodeKind::section || isFrameLike(node->kind);
        if (!walks)
            return;
        for (const NodeID child : doc.children(id))
            visit(editor, doc, page, child, out);
        return;
    }
    const MoodboardSource& source = **node->moodboard;
    const QPointer<Editor> target(&editor);
    const auto held = std::make_shared<const Document>(doc);
    for (const NodeID childID : doc.children(id)) {
        const Node* child = doc.find(childID);
        if (child == nullptr)
            continue;
        const std::vector<Paint>& fills = *child->fills;
        const auto image = std::find_if(fills.begin(), fills.end(),
                                        [](const Paint& p) { return p.kind == PaintKind::image; });
        if (image == fills.end() || !image->imageHash)
            continue;
        SearchItem item;
        item.id = "mb-" + decimal(childID);
        item.tab = SearchTab::moodboards;
        item.group = node->name.empty() ? source.title : node->name;
        item.title = child->name;
        item.detail = serviceName(source.link.service);
        // The picture of the row: the shared thumbnail of the image as the document held it when the
        // list was made.
        item.image = [held, hash = *image->imageHash]() -> std::optional<QImage> {
            return ImageThumbs::shared().thumb(hash, *held);
        };
        item.run = [target, page, childID] {
            if (!target)
                return;
            if (target->currentPage() != page)
                target->setCurrentPage(page);
            target->select(std::optional<NodeID>(childID));
            target->zoomToSelection();
        };
        out.push_back(std::move(item));
    }
}

/// The component drawn small: its own rectangle at a scale taken from its size. Content reaching far
/// outside it (a child 12,000 points away) is cut at its edges; drawn whole, it would shrink the
/// component to a blank speck.
std::optional<QImage> componentThumbnail(const Document& doc, NodeID id) {
    const Node* node = doc.find(id);
    if (!node)
        return std::nullopt;
    const double scale = thumbnailScale(node->size.width, node->size.height);
    Document copy = doc;
    if (isFrameLike(node->kind) && !node->clipsContent) {
        copy.mutate(id, [](Node& n) { n.clipsContent = true; });
        (void)copy.takeChanges();
    }
    const BitmapPtr bitmap = Exporter::image(copy, id, scale);
    if (!bitmap)
        return std::nullopt;
    QImage image(bitmap->width(), bitmap->height(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < bitmap->height(); ++y)
        std::memcpy(image.scanLine(y), bitmap->row32(y), static_cast<std::size_t>(bitmap->width()) * 4);
    return image;
}

} // namespace

double thumbnailScale(double width, double height) {
    const double m = std::max(width, height);
    if (!(m > 1))
        return 2;
    return std::min(64 / m, 2.0);
}

std::vector<SearchItem> items(Editor& editor, std::vector<SearchItem> actions,
                              std::vector<SearchItem> settings) {
    std::vector<SearchItem> out;
    const Document& doc = editor.document();
    const QPointer<Editor> target(&editor);
    int position = 0;
    for (const NodeID page : doc.pages()) {
        ++position;
        const Node* node = doc.find(page);
        if (node == nullptr)
            continue;
        SearchItem item;
        item.id = "page-" + decimal(page);
        item.tab = SearchTab::pages;
        item.group = "Pages";
        item.title = node->name.empty() ? "Page " + std::to_string(position) : node->name;
        item.detail = page == editor.currentPage() ? "Current" : "";
        item.icon = std::string(Sym::page);
        item.run = [target, page] {
            if (target)
                target->setCurrentPage(page);
        };
        out.push_back(std::move(item));
    }
    for (const AssetsSnapshot::Item& component : AssetsSnapshot::make(editor).items) {
        SearchItem item;
        item.id = "asset-" + decimal(component.id);
        item.tab = SearchTab::assets;
        item.group = component.group.empty() ? "Components" : component.group;
        item.title = component.name;
        item.detail = "Insert";
        item.icon = std::string(Sym::component);
        const NodeID id = component.id;
        item.image = [target, id]() -> std::optional<QImage> {
            if (!target)
                return std::nullopt;
            return componentThumbnail(target->document(), id);
        };
        item.run = [target, id] {
            if (target)
                (void)commands::insertInstance(*target, id);
        };
        item.drag = PeltoDrag::componentText(id);
        out.push_back(std::move(item));
    }
    for (const NodeID page : doc.pages())
        visit(editor, doc, page, page, out);
    std::move(actions.begin(), actions.end(), std::back_inserter(out));
    std::move(settings.begin(), settings.end(), std::back_inserter(out));
    return out;
}

} // namespace pelto::SearchCatalog
