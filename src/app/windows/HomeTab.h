#pragma once

// The Home tab: the first tab of the main window, not a document. It shows the Home browser over the
// application's Home store; a window made without a store (tests of the window alone) shows a quiet
// page naming the two ways to a document: a new one and an open file.

#include <functional>
#include <string>

class QWidget;

namespace pelto {
class DocumentCache;
class HomeStore;
class Inbox;
class HomeThumbnails;
} // namespace pelto

namespace pelto::HomeTab {

/// Called to open a file; the flag asks to keep Home on show.
using OpenHandler = std::function<void(const std::string& path, bool keepHome)>;
/// Called to create a new design file in a folder; none lets the store create files itself.
using CreateHandler = std::function<void(const std::string& folder)>;

/// The Home view, owned by `parent`, ready to be put into the host's container: the Home browser of
/// `store` when one is given, its pictures from `thumbnails`, files decoded ahead by `cache` and the
/// bell of `inbox`.
[[nodiscard]] QWidget* makeView(OpenHandler open, CreateHandler create, QWidget* parent,
                                HomeStore* store = nullptr, HomeThumbnails* thumbnails = nullptr,
                                DocumentCache* cache = nullptr, Inbox* inbox = nullptr);

} // namespace pelto::HomeTab
