#pragma once

// The comment samples of the inspector's developer gallery: a thread with replies, the composer of a
// new comment, three pins, and a thread whose agent works, has answered, or has stopped. The thread
// samples change the document (a draft, a posted comment, replies, and for the answered one a frame
// with a button) and, for the working and stopped ones, the record of agent activity.

#include <QWidget>

#include <memory>
#include <string_view>

namespace pelto {

class CommentActivity;
class Editor;

namespace CommentGallery {

/// The sample `name` or none for a name that is not one of these. The windows come uncarded, for a
/// card 320 points wide; the pins come on their own canvas-coloured frame.
[[nodiscard]] std::unique_ptr<QWidget> view(std::string_view name, Editor& editor, CommentActivity& activity);
/// Whether `name` is the pins sample, which has no card.
[[nodiscard]] bool isPins(std::string_view name);

} // namespace CommentGallery
} // namespace pelto
