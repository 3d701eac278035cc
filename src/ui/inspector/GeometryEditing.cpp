#include "ui/inspector/GeometryEditing.h"

#include "editor/Editor.h"

namespace pelto {

void GeometryEditing::applyLive(Editor& editor, const std::string& name, NumberEdit::Phase phase,
                                const std::function<void(Node&)>& change) {
    editor.updateLive(std::nullopt, change);
    if (phase == NumberEdit::Phase::commit) {
        editor.commit(name, false);
    }
}

void GeometryEditing::unbind(Node& node, std::initializer_list<std::string_view> keys) {
    bool any = false;
    for (std::string_view key : keys) {
        any = any || node.bindings->count(std::string(key)) > 0;
    }
    if (!any) {
        return;
    }
    auto& map = node.bindings.write();
    for (std::string_view key : keys) {
        map.erase(std::string(key));
    }
}

} // namespace pelto
