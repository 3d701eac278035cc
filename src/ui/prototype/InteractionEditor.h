#pragma once

// The floating editor of one prototype interaction: header with "Add action", the trigger (and its
// delay), one block per action (kind, destination or link, and the animation section with easing,
// duration and a looping preview), and the collapsible State section. It draws from a `Derived`
// `InteractionModel` and changes the document only through `InteractionEdits`. While shown it marks
// its interaction open in the application's `InteractionPanelState`.
//
// The controls are rebuilt when what is shown changes shape (a trigger, kind, easing or count), and
// otherwise take new values in place, so a field being scrubbed or typed in stays the same widget.

#include "core/model/NodeID.h"
#include "ui/prototype/InteractionModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace pelto {

class Editor;
class EditorClock;
class OverlayHost;
class OverlayManager;
template <typename V> class Derived;
namespace MenuPanel {
class Session;
}

class InteractionEditor final : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 240;
    static constexpr int labelWidth = 64;

    struct Options {
        /// The layers every edit applies to; none: the editor's selection.
        std::optional<std::vector<NodeID>> targets = std::nullopt;
        /// A fixed time for the previews (still frames); none: they play.
        std::optional<double> previewTime = std::nullopt;
        bool stateOpen = false;
        /// Where this editor says it is open; none says nothing. Held weakly: the state may go
        /// before an editor still closing in its overlay.
        QPointer<InteractionPanelState> panel = nullptr;
    };

    InteractionEditor(Editor& editor, NodeID node, std::int64_t index, MenuPanel::Session& menus,
                      OverlayManager& overlays, std::shared_ptr<EditorClock> clock, Options options,
                      QWidget* parent = nullptr);
    ~InteractionEditor() override;

    [[nodiscard]] const InteractionModel& model() const;
    [[nodiscard]] InteractionEdits& edits() { return edits_; }
    [[nodiscard]] bool stateOpen() const { return stateOpen_; }
    [[nodiscard]] std::optional<std::size_t> easingOpen() const { return easingOpen_; }
    /// Opens or closes the easing list of `action`, as its field's click does.
    void toggleEasing(std::size_t action);
    void toggleState();
    /// Controls by role and action, for tests and the gallery ("trigger", "delay", "action", "destination",
    /// "link", "animation", "easing", "duration", "state", "reset", "add", "remove", "direction0"...).
    [[nodiscard]] QWidget* control(const QString& role, std::size_t action = 0) const;
    /// How many times the controls were built.
    [[nodiscard]] int builds() const { return builds_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Shape;
    void refresh();
    void build();
    void buildTrigger(QVBoxLayout& column, const Reaction& reaction);
    void buildAction(QVBoxLayout& column, const InteractionModel& model, std::size_t action);
    void buildAnimation(QVBoxLayout& column, const ProtoAction& action, std::size_t index);
    void buildState(QVBoxLayout& column, const Reaction& reaction);
    QWidget* row(const QString& label, QWidget* control, QWidget* parent);
    void keep(const QString& role, std::size_t action, QWidget* widget);
    void chooseTrigger(std::optional<TriggerKind> trigger);
    [[nodiscard]] InteractionPanelState::Key key() const;

    Editor& editor_;
    NodeID node_;
    std::int64_t index_;
    MenuPanel::Session& menus_;
    QPointer<OverlayManager> overlays_;
    std::shared_ptr<EditorClock> clock_;
    Options options_;
    InteractionEdits edits_;
    std::unique_ptr<Derived<InteractionModel>> model_;
    bool stateOpen_;
    std::optional<std::size_t> easingOpen_;
    QWidget* body_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    std::unique_ptr<Shape> shape_;
    std::vector<std::function<void(const InteractionModel&)>> updaters_;
    std::vector<std::tuple<QString, std::size_t, QPointer<QWidget>>> controls_;
    std::vector<OverlayHost*> easingHosts_;
    int builds_ = 0;
};

} // namespace pelto
