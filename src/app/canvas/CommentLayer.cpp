#include "app/canvas/CommentLayer.h"

#include "editor/Editor.h"

namespace pelto {

CommentLayer::CommentLayer(Editor& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

bool CommentLayer::closedBy(std::uint64_t) const {
    return false;
}

void CommentLayer::refresh() {
    if (parentWidget() != nullptr) {
        setGeometry(parentWidget()->rect());
    }
    setVisible(editor_.tool() == Tool::comment);
}

} // namespace pelto
