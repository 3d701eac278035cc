#pragma once

// The inspector's Prototype tab. With nothing selected it shows the page's prototype settings; with a
// selection: the flow starting point of the selected top-level frames, the selection's interactions
// (each row opening the interaction editor beside it), the scroll behaviour, and a button back to the
// page settings. Every change is one named undo step of the editor.
//
// The rows of the interactions are kept across refreshes, so an interaction editor opened from a row
// stays open while it edits.

#include "core/model/NodeID.h"
#include "ui/controls/ClickArea.h"
#include "ui/prototype/PrototypeSnapshot.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QGraphicsOpacityEffect;
class QVBoxLayout;

namespace pelto {

class Editor;
class EditorClock;
class IconButton;
class InspectorSection;
class OverlayHost;
class OverlayManager;
class PrototypeSettingsView;
template <typename V> class Derived;
namespace MenuPanel {
class Session;
}

class PrototypeTab final : public QWidget {
    Q_OBJECT
public:
    /// One interaction of the selection: its trigger's short word, an arrow and what it does;
    /// highlighted while its editor is open; a remove button under the pointer. The row is the anchor
    /// of its editor.
    class InteractionRow final : public ClickArea {
    public:
        InteractionRow(std::function<void()> onOpen, std::function<void()> onRemove, QWidget* parent);
        void set(QString trigger, QString summary, bool open);
        [[nodiscard]] const QString& summary() const { return summary_; }
        [[nodiscard]] const QString& trigger() const { return trigger_; }
        [[nodiscard]] bool isOpen() const { return open_; }
        [[nodiscard]] IconButton& removeButton() const { return *remove_; }
        OverlayHost* host = nullptr;

    protected:
        void resizeEvent(QResizeEvent* event) override;
        void enterEvent(QEnterEvent* event) override;
        void leaveEvent(QEvent* event) override;
        void paintEvent(QPaintEvent* event) override;
        void clicked() override;

    private:
        std::function<void()> onOpen_;
        IconButton* remove_;
        QGraphicsOpacityEffect* fade_;
        QString trigger_;
        QString summary_;
        bool open_ = false;
    };

    PrototypeTab(Editor& editor, InteractionPanelState& panel, MenuPanel::Session& menus, OverlayManager& overlays,
                 std::shared_ptr<EditorClock> clock, QWidget* parent = nullptr);
    ~PrototypeTab() override;

    [[nodiscard]] const PrototypeSnapshot& snapshot() const;
    [[nodiscard]] const Derived<PrototypeSnapshot>& model() const { return *model_; }
    [[nodiscard]] std::optional<std::int64_t> openReaction() const { return openReaction_; }
    [[nodiscard]] bool flowEditing() const;
    [[nodiscard]] PrototypeSettingsView* settings() const { return settings_; }
    [[nodiscard]] std::size_t rowCount() const { return rows_.size(); }
    [[nodiscard]] InteractionRow* row(std::size_t index) const;
    /// Controls by role: "flowAdd", "flowRemove", "flowName", "flowFrame", "flowEdit", "interactions",
    /// "mixed", "overflow", "position", "showSettings".
    [[nodiscard]] QWidget* control(const QString& role) const;

    /// What a row's click does: opens its editor, or closes it when it is the open one.
    void openRow(std::int64_t index);
    /// What a row's remove button does.
    void removeRow(std::int64_t index);
    /// What the interactions section's add button does.
    void addInteraction();

private:
    struct FlowShape;
    void refresh();
    void buildFlow(const PrototypeSnapshot& s);
    void buildScroll(const PrototypeSnapshot& s);
    void updateRows(const PrototypeSnapshot& s);
    void syncEditors();
    void keep(const QString& role, QWidget* widget);

    Editor& editor_;
    InteractionPanelState& panel_;
    MenuPanel::Session& menus_;
    QPointer<OverlayManager> overlays_;
    std::shared_ptr<EditorClock> clock_;
    std::unique_ptr<Derived<PrototypeSnapshot>> model_;
    std::optional<std::int64_t> openReaction_;
    QVBoxLayout* column_ = nullptr;
    PrototypeSettingsView* settings_ = nullptr;
    QWidget* selectionBox_ = nullptr;
    QWidget* flowSlot_ = nullptr;
    QWidget* scrollSlot_ = nullptr;
    InspectorSection* interactions_ = nullptr;
    QPointer<QWidget> rowsBox_;
    std::vector<InteractionRow*> rows_;
    std::size_t shownRows_ = 0;
    bool shownMixed_ = false;
    std::optional<NodeID> editedNode_;
    OverlayHost* flowHost_ = nullptr;
    std::unique_ptr<FlowShape> flowShape_;
    std::optional<std::tuple<bool, bool, Mixed<OverflowDirection>, Mixed<ScrollBehavior>>> scrollShape_;
    std::vector<std::pair<QString, QPointer<QWidget>>> controls_;
};

} // namespace pelto
