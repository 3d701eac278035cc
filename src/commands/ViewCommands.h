#pragma once

// The view side of an open document: its view options, the requests to the layers panel, the queries
// with which the menu bar enables its items, and the commands that move the view (keyboard zoom,
// next and previous top-level frame). Only "Hide other layers" changes the document.

#include "core/model/NodeID.h"

#include <QObject>

#include <optional>
#include <string>
#include <vector>

namespace pelto {

class Editor;

namespace commands {

enum class ViewOption { maskOutlines, frameOutlines, showSlices, minimizeUI };

/// What a find request asks of the layers panel: close its search, or open it (with `query` as the
/// find text when given).
struct FindRequest {
    std::optional<std::string> query;
    bool close = false;
};

/// The per-editor view options: not saved, every opened document starts with the initial values.
/// Owned by its editor (a child object), made on first use by `viewOptions`.
class EditorViewOptions final : public QObject {
    Q_OBJECT
public:
    explicit EditorViewOptions(Editor& editor);

    [[nodiscard]] bool value(ViewOption option) const;
    void setValue(ViewOption option, bool value);
    [[nodiscard]] const std::string& findQuery() const { return findQuery_; }
    /// The search text the layers panel shows and find and replace uses.
    void setFindQuery(std::string query);

Q_SIGNALS:
    void optionChanged(pelto::commands::ViewOption option, bool value);
    void findQueryChanged(const std::string& query);
    /// The layers panel of this editor is to open its search (or close it, as `request` says).
    void findLayersRequested(const pelto::commands::FindRequest& request);
    /// The layers panel of this editor is to collapse its rows.
    void collapseLayersRequested();

private:
    bool maskOutlines_ = false;
    bool frameOutlines_ = false;
    bool showSlices_ = true;
    bool minimizeUI_ = false;
    std::string findQuery_;
};

[[nodiscard]] EditorViewOptions& viewOptions(Editor& editor);

/// Flips `option`, then asks the canvas to repaint everything and its overlay.
void toggleViewOption(Editor& editor, ViewOption option);
void requestFind(Editor& editor, const FindRequest& request = {});
void requestCollapseLayers(Editor& editor);

[[nodiscard]] bool hasSelection(const Editor& editor);
/// A text layer is edited on the canvas or selected.
[[nodiscard]] bool hasTextTarget(const Editor& editor);
/// A selected frame, group, section, component, component set or boolean operation has children.
[[nodiscard]] bool selectionHasContainer(const Editor& editor);
/// A selected layer is an instance or lies inside one.
[[nodiscard]] bool selectionHasInstance(const Editor& editor);
/// A top-level selected layer is a group, frame, section or boolean operation.
[[nodiscard]] bool canUngroup(const Editor& editor);

/// One power of two in (`direction` ≥ 1) or out; centred on the selection when `intoSelection` (the
/// user's preference) and something is selected, else around the middle of the view.
void zoomStepFromKeyboard(Editor& editor, int direction, bool intoSelection);

/// The frame-like and section children of the current page, front-most first.
[[nodiscard]] std::vector<NodeID> topLevelFrames(const Editor& editor);
/// Selects the next (`step` > 0) or previous top-level frame and fits the view to it.
void zoomToFrame(Editor& editor, int step);
/// Selects the next or previous top-level frame and centres it, keeping the zoom.
void findFrame(Editor& editor, int step);

/// Hides the visible siblings of the top-level selected layers and of their ancestors ("Hide other
/// layers").
void hideOtherLayers(Editor& editor);

} // namespace commands
} // namespace pelto
