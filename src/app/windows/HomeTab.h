#pragma once

// The Home tab: the first tab of the main window, not a document. Until the Home browser exists it
// is a quiet page naming what it will hold, with the two ways to a document: a new one and an open
// file.

#include <functional>
#include <string>

class QWidget;

namespace pelto::HomeTab {

/// Called to open a file; the flag asks to keep Home on show.
using OpenHandler = std::function<void(const std::string& path, bool keepHome)>;
/// Called to create a new design file in a folder; none lets the store create files itself.
using CreateHandler = std::function<void(const std::string& folder)>;

/// The Home view, owned by `parent`, ready to be put into the host's container.
[[nodiscard]] QWidget* makeView(OpenHandler open, CreateHandler create, QWidget* parent);

} // namespace pelto::HomeTab
