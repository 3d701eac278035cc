#pragma once

// What the tab window host asks of a document tab. The editor window controller is the one real
// kind; tests stand in fakes to drive the host's tab logic without editors or canvases.

#include <string>

class QWidget;

namespace pelto {

class TabWindowHost;

class TabController {
public:
    virtual ~TabController() = default;

    /// The tab's root widget; the host moves it into its container while the tab is active.
    [[nodiscard]] virtual QWidget* rootWidget() = 0;
    /// The widget that takes the keyboard when the tab becomes active (the canvas).
    [[nodiscard]] virtual QWidget* focusTarget() = 0;
    /// The tab's title: the file's name without its extension, or the document's name.
    [[nodiscard]] virtual std::string title() const = 0;
    /// Whether the strip shows the unsaved dot for this tab.
    [[nodiscard]] virtual bool showsUnsavedMark() const = 0;
    /// Whether the document holds changes that are in no file.
    [[nodiscard]] virtual bool hasUnsavedChanges() const = 0;
    /// Asked before the tab closes; true lets it close (it may ask the person or save first).
    [[nodiscard]] virtual bool confirmClose() = 0;
    /// The tab stops being shown: a running text edit is committed.
    virtual void detach() = 0;
    /// The closing steps after the host dropped the tab.
    virtual void didClose() = 0;

    /// The host holding this tab; set while the tab is in a host's list.
    [[nodiscard]] TabWindowHost* host() const { return host_; }
    void setHost(TabWindowHost* host) { host_ = host; }

private:
    TabWindowHost* host_ = nullptr;
};

} // namespace pelto
