#pragma once

// The inspector column of a document tab: the header, the Design and Prototype tabs (kept equal to
// the editor's prototype mode both ways) and the scrolled tab content. The column owns the four
// observers everything in it reads (the design snapshot, frame tool, scale tool, edit right), so a tab
// folds its selection once however many sections show it, and it is the column floating overlays
// are placed against.
//
//     auto* inspector = new InspectorPanel(editor, clock, {.onOpenVariables = ..., .onExport = ...});

#include "ui/foundation/Derived.h"
#include "ui/inspector/DesignSnapshot.h"
#include "ui/inspector/InspectorHeader.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QScrollArea;

namespace pelto {

class AgentRunner;
class BriefingSections;
class DesignTab;
class MCPHost;
class MCPSection;
class NoInputFilter;
class Editor;
class EditorClock;
class InteractionPanelState;
class OverlayManager;
class PaintEditor;
class PaintSection;
class SectionSlot;
namespace MenuPanel {
class Session;
}

class InspectorPanel final : public QWidget {
public:
    enum class Tab { design, prototype };

    /// The selection above which the snapshot is rebuilt at most every `throttle` seconds.
    static constexpr std::size_t throttleAbove = 400;
    static constexpr double throttle = 0.25;

    struct Options {
        /// Opens the variables window; none opens `VariablesWindow` of the editor.
        std::function<void()> onOpenVariables = {};
        /// Exports the selection.
        std::function<void()> onExport = {};
        InspectorHeader::Options header = {};
        /// The zoom control at the end of the tab row, made with the panel's menu session; none leaves
        /// the row without one.
        std::function<QWidget*(MenuPanel::Session&)> makeZoomMenu = {};
        /// Which interaction editor is open, application-wide; none: the column keeps its own.
        InteractionPanelState* interactions = nullptr;
        /// The application's MCP host and agent runner, shown in the agents block; none shows the
        /// server as not started (also settable later with `setAgents`).
        MCPHost* mcp = nullptr;
        AgentRunner* agentRunner = nullptr;
    };

    InspectorPanel(Editor& editor, std::shared_ptr<EditorClock> clock, Options options,
                   QWidget* parent = nullptr);
    ~InspectorPanel() override;

    [[nodiscard]] Tab tab() const { return tab_; }
    /// What a tab button does: the tab and the editor's prototype mode.
    void chooseTab(Tab tab);

    [[nodiscard]] const DesignSnapshot& snapshot() const { return design_->value(); }
    [[nodiscard]] const Derived<DesignSnapshot>& design() const { return *design_; }
    [[nodiscard]] DesignTab& designTab() const { return *designTab_; }
    [[nodiscard]] InspectorHeader& header() const { return *header_; }
    /// The places of the frame presets and the Prototype tab, shown instead of the Design tab.
    [[nodiscard]] SectionSlot& framePresets() const { return *framePresets_; }
    [[nodiscard]] SectionSlot& prototypeTab() const { return *prototypeTab_; }
    [[nodiscard]] QWidget& tabButton(Tab tab) const;
    [[nodiscard]] OverlayManager& overlays() const { return *overlays_; }
    /// Closes every popover the panel shows (the share panel, editors, pickers).
    void closePopovers();
    [[nodiscard]] MenuPanel::Session& menus() const { return *menus_; }
    /// The paint editor opened from the column, while one is open.
    [[nodiscard]] PaintEditor* openPaintEditor() const;
    /// Opens the paint editor of fill `index` of the selection next to the column.
    void editFill(int index);
    void openVariables();
    /// Hands the agents block the application's MCP host and agent runner.
    void setAgents(MCPHost* host, AgentRunner* runner);
    [[nodiscard]] BriefingSections& briefing() const { return *briefing_; }
    [[nodiscard]] MCPSection& agents() const { return *agents_; }

private:
    void refresh();
    void installSections();

    Editor& editor_;
    std::shared_ptr<EditorClock> clock_;
    Options options_;
    std::unique_ptr<OverlayManager> overlays_;
    std::unique_ptr<MenuPanel::Session> menus_;
    std::unique_ptr<Derived<DesignSnapshot>> design_;
    std::unique_ptr<Derived<bool>> frameTool_;
    std::unique_ptr<Derived<bool>> scaleTool_;
    std::unique_ptr<Derived<bool>> canEdit_;
    Tab tab_ = Tab::design;
    InspectorHeader* header_;
    QWidget* tabs_[2];
    QScrollArea* scroll_;
    DesignTab* designTab_;
    SectionSlot* framePresets_;
    SectionSlot* prototypeTab_;
    std::unique_ptr<NoInputFilter> prototypeFilter_;
    std::unique_ptr<InteractionPanelState> ownInteractions_;
    bool prototypeBlocked_ = false;
    QPointer<PaintSection> fillSection_;
    BriefingSections* briefing_ = nullptr;
    MCPSection* agents_ = nullptr;
};

} // namespace pelto
