#include "app/shell/MenuRows.h"

#include "app/windows/ToastView.h"
#include "base/Error.h"

namespace pelto::menurows {

void runReporting(EditorWindowController& c, const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        ToastView::show(error.what(), c.editor());
    }
}

} // namespace pelto::menurows
