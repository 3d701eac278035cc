#pragma once

// What the inspector's Prototype tab shows, folded from the selection and the current page: whether
// the selection can start a flow and under which name, its interactions, its scrolling, and the frames
// an interaction may point to. Also the page's prototype settings (device and flows), and every edit
// the tab and the settings make, each one named undo step through the editor.

#include "core/model/NodeID.h"
#include "core/model/PrototypeDevice.h"
#include "core/model/Reaction.h"
#include "core/model/Scrolling.h"
#include "ui/controls/Mixed.h"
#include "ui/controls/NumberEdit.h"
#include "ui/prototype/InteractionModel.h"
#include "ui/prototype/ProtoMenu.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class Document;
class Editor;

struct PrototypeSnapshot {
    /// The most selected layers folded, and the most top-level layers looked at for `frames`.
    static constexpr std::size_t foldLimit = 2000;

    using Frame = InteractionModel::Frame;

    std::size_t count = 0;
    bool canFlow = false;
    std::optional<NodeID> flowFrame;
    Mixed<std::optional<std::string>> flowName;
    Mixed<std::vector<Reaction>> reactions;
    Mixed<OverflowDirection> overflow;
    Mixed<ScrollBehavior> scroll;
    bool allFrames = false;
    bool allNested = false;
    std::optional<NodeID> firstID;
    std::vector<Frame> frames;

    [[nodiscard]] static PrototypeSnapshot make(const Editor& editor);
    /// Whether a flow starts at the selection (a name, or names that differ).
    [[nodiscard]] bool hasFlow() const { return flowName.isMixed() || (flowName.value() && *flowName.value()); }

    bool operator==(const PrototypeSnapshot&) const = default;
};

namespace PrototypeTabEdits {

/// The action text of an interaction row: the first action's destination, link or kind.
[[nodiscard]] QString summary(const Document& document, const Reaction& reaction,
                              const std::vector<PrototypeSnapshot::Frame>& frames);
/// Whether the canvas-opened interaction editor shows interaction `index` of a selected layer.
[[nodiscard]] bool isOpenOnCanvas(const InteractionPanelState& panel, const Editor& editor, std::int64_t index);
/// "Flow N": N one more than the page's distinct flow names, raised past names already taken.
[[nodiscard]] std::string newFlowName(const Document& document, NodeID page);

void addFlowStart(Editor& editor);
void removeFlowStart(Editor& editor);
/// Stores the text trimmed of spaces and tabs; nothing left changes nothing.
void renameFlow(Editor& editor, const QString& text);
/// Moves the flow's name from the snapshot's single frame to `chosen` in one step, and selects it.
void moveFlowStart(Editor& editor, const PrototypeSnapshot& snapshot, NodeID chosen);
/// Adds an interaction to the selection (replacing mixed ones); the index its editor opens at.
std::int64_t addInteraction(Editor& editor, const PrototypeSnapshot& snapshot);
void removeInteraction(Editor& editor, std::int64_t index);
void setOverflow(Editor& editor, OverflowDirection value);
void setScrollBehavior(Editor& editor, ScrollBehavior value);
/// Asks the player to present the flow starting at `frame`.
void presentFlow(Editor& editor, NodeID frame);

} // namespace PrototypeTabEdits

struct PrototypeSettingsSnapshot {
    struct Flow {
        NodeID id;
        std::string name;
        bool operator==(const Flow&) const = default;
    };
    static constexpr std::size_t flowScanLimit = 5000;

    NodeID page;
    PrototypeDevice device;
    std::vector<Flow> flows;

    [[nodiscard]] static PrototypeSettingsSnapshot make(const Editor& editor);
    /// A device frame is drawn: neither "No device" nor "Presentation".
    [[nodiscard]] bool hasDeviceFrame() const;

    bool operator==(const PrototypeSettingsSnapshot&) const = default;
};

namespace PrototypeSettingsEdits {

/// The device menu: every preset by group with its size as detail.
[[nodiscard]] const std::vector<ProtoMenuOption<QString>>& deviceOptions();
/// The one write path: the page's device (the default when it has none) changed live; a commit phase
/// closes the step `name`.
void setDevice(Editor& editor, NodeID page, const std::string& name, NumberEdit::Phase phase,
               const std::function<void(PrototypeDevice&)>& change);
void chooseDevice(Editor& editor, NodeID page, const std::string& preset);
void chooseModel(Editor& editor, NodeID page, const std::string& model);
void chooseOrientation(Editor& editor, NodeID page, bool landscape);
void editWidth(Editor& editor, NodeID page, const NumberEdit& edit);
void editHeight(Editor& editor, NodeID page, const NumberEdit& edit);
/// A hex text read as a colour, stored opaque; a text that is no colour changes nothing. True when
/// it was one.
bool setBackground(Editor& editor, NodeID page, const QString& hex);

} // namespace PrototypeSettingsEdits

} // namespace pelto
