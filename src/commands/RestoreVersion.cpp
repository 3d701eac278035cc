#include "commands/RestoreVersion.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "layout/LayoutEngine.h"

#include <algorithm>

namespace pelto::commands {

void restoreVersion(Editor& editor, const Document& version, const std::string& name) {
    if (EditorInteraction* interaction = editor.interaction()) {
        interaction->endTextEditing(true);
        interaction->endVectorEditing();
    }
    Q_EMIT editor.overlayChanged();

    const std::vector<NodeID>& pages = editor.document().pages();
    const auto found = std::find(pages.begin(), pages.end(), editor.currentPage());
    const std::size_t position = found == pages.end() ? 0 : static_cast<std::size_t>(found - pages.begin());

    editor.perform(name, [&](Document& d) {
        for (const NodeID page : std::vector<NodeID>(d.pages()))
            if (d.contains(page))
                d.remove(page);
        for (const NodeID id : version.allNodeIDs())
            if (const Node* node = version.find(id))
                d.put(*node);
        d.setPages(version.pages());
        d.styles = version.styles;
        d.collections = version.collections;
        d.variables = version.variables;
        for (const auto& [hash, asset] :
             static_cast<const std::map<std::string, ImageAssetPtr>&>(version.images()))
            if (asset && !d.images()->contains(hash))
                (void)d.addImage(asset);
        LayoutEngine::layoutAll(d, editor.layoutContext());
    });

    const std::vector<NodeID>& now = editor.document().pages();
    if (!editor.document().contains(editor.currentPage()) && !now.empty())
        editor.setCurrentPage(now[std::min(position, now.size() - 1)]);
    Q_EMIT editor.repaintAll();
    Q_EMIT editor.pageChanged();
}

} // namespace pelto::commands
