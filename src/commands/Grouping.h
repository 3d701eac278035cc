#pragma once

// Putting the selected layers into a new container, taking them out again, turning one container
// kind into another, masks, and new frames from presets. `wrapSelection` is the one container maker
// that grouping, framing, sections, masks, auto layout, components and boolean operations share.

#include "commands/CommandFrame.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelto {
struct Node;
enum class NodeKind;
} // namespace pelto

namespace pelto::commands {

/// Wraps the top-level selected layers not inside an instance in a new container of `kind`, made in
/// the parent of the front-most of them, directly in front of it, with their union as its bounds and
/// that layer's constraints and auto-layout child settings; `configure` may change the container
/// further. The layers keep their places on the page. One step named `name`; selects the container.
/// Nothing (no step) when there is nothing to wrap, or when the container would put an instance inside
/// its own component. Returns the container.
std::optional<NodeID> wrapSelection(Editor& editor, NodeKind kind, const std::string& name,
                                    const std::function<void(Node&)>& configure = {});

void groupSelection(Editor& editor);   ///< "Group selection"
void frameSelection(Editor& editor);   ///< "Frame selection": no fill, no clipping
void sectionSelection(Editor& editor); ///< "Create section"
void wrapInNewSection(Editor& editor); ///< "Wrap in new section": the section is named "Section"

/// Replaces each selected frame, group, section or boolean operation by its children, which take its
/// place in the back-to-front order and keep their places on the page ("Ungroup"); selects them.
void ungroupSelection(Editor& editor);

/// The top-level selected layers that `convertSelection(kind)` would convert: groups and sections to
/// frames, frames and sections with children to groups, frames and groups to sections.
[[nodiscard]] std::vector<NodeID> convertible(const Editor& editor, NodeKind kind);
[[nodiscard]] bool canConvert(const Editor& editor, NodeKind kind);
/// "Convert to frame", "Convert to group" or "Convert to section"; a name beginning with the old
/// kind's name begins with the new one's.
void convertSelection(Editor& editor, NodeKind kind);

/// One layer: toggles its mask ("Use as mask" or "Remove mask"). Several: the back-most becomes the
/// mask and all are grouped as "Mask group", selected ("Use as mask").
void useAsMask(Editor& editor);

/// A white, clipping frame on the current page, 100 to the right of the top-level frames and
/// sections (or centred in the view on a page without them); selected ("Create frame"). Switches the
/// tool to move.
std::optional<NodeID> createFrame(Editor& editor, const std::string& name, Size size);

/// Resizes the selected layers to a preset ("Resize to preset").
void resizeSelection(Editor& editor, Size size);

} // namespace pelto::commands
