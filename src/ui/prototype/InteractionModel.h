#pragma once

// What the interaction editor stands on, without widgets:
//
// - InteractionPanelState: which interaction editor is open, application-wide. The application owns
//   one and hands it to the editor windows, the inspector and the canvas-opened editor; `openChanged`
//   tells observers.
// - InteractionModel: the snapshot the editor draws (a copy of the reaction, the page's candidate
//   destinations), made on every revision and page change.
// - InteractionEdits: every change the editor makes, through the editor, with the editor's undo names;
//   one instance per open editor (its layer, reaction index and target layers).
//
//     InteractionEdits edits{editor, node, 0, std::vector{node}};
//     edits.setTrigger(TriggerKind::afterDelay);   // one step "Trigger"
//     edits.editDelay(NumberEdit::to(NumberEdit::Phase::commit, 1234)); // one step "Delay", 1.234 s

#include "core/model/NodeID.h"
#include "core/model/Reaction.h"
#include "ui/controls/NumberEdit.h"
#include "ui/prototype/ProtoMenu.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class Document;
class Editor;
struct Node;

class InteractionPanelState final : public QObject {
    Q_OBJECT
public:
    struct Key {
        /// Compared by identity.
        Editor* editor = nullptr;
        NodeID node;
        std::int64_t index = 0;
        bool operator==(const Key&) const = default;
    };

    using QObject::QObject;

    [[nodiscard]] const std::optional<Key>& open() const { return open_; }
    void setOpen(std::optional<Key> key);
    /// Empties `open` only while it still holds `key` (an editor opened since keeps its own).
    void release(const Key& key);

Q_SIGNALS:
    void openChanged();

private:
    std::optional<Key> open_;
};

struct InteractionModel {
    struct Frame {
        NodeID id;
        std::string name;
        bool operator==(const Frame&) const = default;
    };

    /// The most top-level layers of the page looked at for destinations (the last ones).
    static constexpr std::size_t frameScanLimit = 500;

    std::optional<Reaction> reaction;
    std::vector<Frame> frames;

    [[nodiscard]] static InteractionModel make(const Editor& editor, NodeID node, std::int64_t index);
    /// The frame-like layers and sections among the last 500 children of `page`, topmost first.
    [[nodiscard]] static std::vector<Frame> pageFrames(const Document& document, NodeID page);

    bool operator==(const InteractionModel&) const = default;
};

class InteractionEdits {
public:
    InteractionEdits(Editor& editor, NodeID node, std::int64_t index,
                     std::optional<std::vector<NodeID>> targets = std::nullopt);

    /// The trigger menu: "None" (no value), then every trigger by group, dividers before each group.
    [[nodiscard]] static const std::vector<ProtoMenuOption<std::optional<TriggerKind>>>& triggerOptions();
    /// The action kind menu, by group.
    [[nodiscard]] static const std::vector<ProtoMenuOption<ActionKind>>& actionOptions();
    [[nodiscard]] static const std::vector<ProtoMenuOption<TransitionKind>>& transitionOptions();
    /// The action "Add action" appends (`preserveScroll` set) and the one an emptied reaction gets.
    [[nodiscard]] static ProtoAction newAction(bool preserveScroll);
    /// The reset-scroll checkbox: on when every action resets, off when every one preserves, else mixed.
    [[nodiscard]] static std::optional<bool> resetScroll(const Reaction& reaction);
    /// The destination field's title: the frame's name, else the layer's, else "None".
    [[nodiscard]] static QString destinationName(const Document& document, const ProtoAction& action,
                                                 const std::vector<InteractionModel::Frame>& frames);
    /// Seconds shown as whole milliseconds, halves away from zero.
    [[nodiscard]] static double milliseconds(double seconds);
    /// The name of the number variable bound at timing key `key` ("reactions/0/delay") of `node`;
    /// none when unbound, or when the layer, the place or the variable is gone.
    [[nodiscard]] static std::optional<std::string> boundTiming(const Document& document, NodeID node,
                                                                const std::string& key);
    /// The bezier points a field shows: the stored four, else the default curve.
    [[nodiscard]] static std::array<double, 4> bezierPoints(const Transition& transition);
    /// Sets the easing and what its preset brings (duration, spring, control points).
    static void pickEasing(Transition& transition, EasingKind kind);
    /// The reaction at `index` of `node`, changed; an emptied action list gets the refill action. An
    /// index outside the list changes nothing.
    static void edit(Node& node, std::int64_t index, const std::function<void(Reaction&)>& change);

    [[nodiscard]] NodeID node() const { return node_; }
    [[nodiscard]] std::int64_t index() const { return index_; }
    [[nodiscard]] Editor& editor() const { return editor_; }

    void setTrigger(TriggerKind trigger);
    /// "None": removes the reaction from every target in one step.
    void removeInteraction();
    void editDelay(const NumberEdit& edit);
    void setActionKind(std::size_t action, ActionKind kind);
    void setDestination(std::size_t action, NodeID destination);
    /// Stores the link trimmed of spaces and tabs; nothing left stores no link.
    void setLink(std::size_t action, const QString& text);
    void removeAction(std::size_t action);
    void addAction();
    void setTransitionKind(std::size_t action, TransitionKind kind);
    void setMatchLayers(std::size_t action, bool on);
    void setDirection(std::size_t action, TransitionDirection direction);
    void setEasing(std::size_t action, EasingKind kind);
    void editBezier(std::size_t action, std::size_t point, const NumberEdit& edit);
    enum class SpringField { mass, stiffness, damping };
    void editSpring(std::size_t action, SpringField field, const NumberEdit& edit);
    void editDuration(std::size_t action, const NumberEdit& edit);
    void setResetScroll(bool on);

private:
    /// Applies `change` to the reaction of every target, live; commits `name` for a commit phase.
    void apply(const std::string& name, NumberEdit::Phase phase, const std::function<void(Reaction&)>& change);
    void applyAction(const std::string& name, NumberEdit::Phase phase, std::size_t action,
                     const std::function<void(ProtoAction&)>& change);

    Editor& editor_;
    NodeID node_;
    std::int64_t index_;
    std::optional<std::vector<NodeID>> targets_;
};

} // namespace pelto
