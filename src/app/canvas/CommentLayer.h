#pragma once

// The comment overlay of a canvas: pins of the document's comments, the open comment and the draft,
// shown while the comment tool is active. It is an empty layer for now, with the interface the
// canvas uses; it lets every pointer event through to the canvas.

#include <QWidget>

#include <cstdint>

namespace pelto {

class Editor;

class CommentLayer final : public QWidget {
    Q_OBJECT
public:
    /// The layer over `parent`, the canvas of `editor`.
    CommentLayer(Editor& editor, QWidget* parent);

    /// Whether the event at `timestamp` is the one that just closed the comment window (so the
    /// canvas ignores that click). No comment window exists yet.
    [[nodiscard]] bool closedBy(std::uint64_t timestamp) const;
    /// Rebuilds pins and mode bar; shows the layer with the comment tool and hides it otherwise.
    void refresh();

private:
    Editor& editor_;
};

} // namespace pelto
