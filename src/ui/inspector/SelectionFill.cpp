#include "ui/inspector/SelectionFill.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"

#include <QPointer>

namespace pelto {

PaintAccess selectionFillAccess(Editor& editor, int index) {
    // The editor may go before an open paint editor does; the access then reads nothing and writes
    // nowhere.
    QPointer<Editor> guarded(&editor);
    return {.get = [guarded, index]() -> std::optional<Paint> {
                if (!guarded || guarded->selection().empty()) {
                    return std::nullopt;
                }
                const Node* node = guarded->document().find(guarded->selection().front());
                if (!node || std::size_t(index) >= node->fills->size()) {
                    return std::nullopt;
                }
                return (*node->fills)[std::size_t(index)];
            },
            .set =
                [guarded, index](NumberEdit::Phase phase, const PaintAccess::Mutation& mutation) {
                    if (!guarded) {
                        return;
                    }
                    guarded->updateLive(std::nullopt, [&](Node& n) {
                        if (std::size_t(index) < n.fills->size()) {
                            mutation(n.fills.write()[std::size_t(index)]);
                        }
                    });
                    if (phase == NumberEdit::Phase::commit) {
                        guarded->commit("Fill", false);
                    }
                }};
}

} // namespace pelto
