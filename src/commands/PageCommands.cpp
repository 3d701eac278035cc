#include "commands/PageCommands.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"

#include <algorithm>

namespace pelto::commands {

namespace {

std::optional<std::size_t> pagePosition(const Document& doc, NodeID page) {
    const std::vector<NodeID>& pages = doc.pages();
    const auto it = std::find(pages.begin(), pages.end(), page);
    if (it == pages.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - pages.begin());
}

} // namespace

std::optional<NodeID> addPage(Editor& editor) {
    std::optional<NodeID> page;
    editor.perform("Add page",
                   [&](Document& d) { page = d.addPage("Page " + std::to_string(d.pages().size() + 1)); });
    if (page && editor.document().contains(*page))
        editor.setCurrentPage(*page);
    else
        page.reset();
    return page;
}

void deletePage(Editor& editor, NodeID page) {
    const Document& doc = editor.document();
    if (doc.pages().size() <= 1)
        return;
    const std::optional<std::size_t> i = pagePosition(doc, page);
    if (!i)
        return;
    const NodeID neighbour = doc.pages()[*i == 0 ? 1 : *i - 1];
    if (editor.currentPage() == page)
        editor.setCurrentPage(neighbour);
    editor.perform("Delete page", [&](Document& d) { d.remove(page); });
}

std::optional<NodeID> duplicatePage(Editor& editor, NodeID page) {
    const Document& doc = editor.document();
    const Node* source = doc.find(page);
    const std::optional<std::size_t> i = pagePosition(doc, page);
    if (!source || source->kind != NodeKind::page || !i)
        return std::nullopt;
    std::optional<NodeID> copy;
    // A copy of a text past the limit (one a file or a peer brought) is refused, with its reason, and
    // the page is not added.
    const bool done = editor.attempt([&] {
        editor.perform("Duplicate page", [&](Document& d) {
            const Node from = *d.find(page);
            const NodeID made = d.addPage(from.name + " copy");
            std::vector<NodeID> order = d.pages();
            order.erase(std::find(order.begin(), order.end(), made));
            order.insert(order.begin() + static_cast<std::ptrdiff_t>(*i + 1), made);
            d.setPages(std::move(order));
            d.mutate(made, [&](Node& n) {
                n.background = from.background;
                // Whether the colour follows the appearance belongs with the colour itself.
                n.customBackground = from.customBackground;
                n.guides = from.guides;
            });
            for (const NodeID child : *from.children)
                (void)d.cloneSubtree(child, nullptr, made, std::nullopt);
            copy = made;
        });
    });
    if (!done)
        return std::nullopt;
    if (copy && editor.document().contains(*copy))
        editor.setCurrentPage(*copy);
    else
        copy.reset();
    return copy;
}

void movePage(Editor& editor, NodeID page, std::int64_t position) {
    editor.perform("Reorder pages", [&](Document& d) {
        const std::optional<std::size_t> i = pagePosition(d, page);
        if (!i)
            return;
        std::vector<NodeID> order = d.pages();
        order.erase(order.begin() + static_cast<std::ptrdiff_t>(*i));
        std::int64_t target = position > static_cast<std::int64_t>(*i) ? position - 1 : position;
        target = std::clamp<std::int64_t>(target, 0, static_cast<std::int64_t>(order.size()));
        order.insert(order.begin() + target, page);
        d.setPages(std::move(order));
    });
}

void renamePage(Editor& editor, NodeID page, const std::string& name) {
    if (name.empty())
        return;
    const Node* n = editor.document().find(page);
    if (!n || n->kind != NodeKind::page)
        return;
    editor.update("Rename page", std::vector<NodeID>{page}, [&](Node& p) { p.name = name; });
}

void goToPage(Editor& editor, std::int64_t offset) {
    const Document& doc = editor.document();
    const std::optional<std::size_t> i = pagePosition(doc, editor.currentPage());
    if (!i)
        return;
    const std::int64_t target = static_cast<std::int64_t>(*i) + offset;
    if (target < 0 || target >= static_cast<std::int64_t>(doc.pages().size()))
        return;
    editor.setCurrentPage(doc.pages()[static_cast<std::size_t>(target)]);
}

} // namespace pelto::commands
