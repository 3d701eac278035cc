#pragma once

// The layout section: width and height with their resizing menus, the aspect lock, for frames the
// flow row and, while auto layout is on, the auto-layout block (alignment pad, gaps, padding, grid
// tracks), and clipping. A lasting widget fed by `setRecord`, so expanded padding and an open track
// list survive refreshes. Auto-layout writes reach only frame-like layers.

#include "ui/inspector/DesignSnapshot.h"
#include "ui/controls/DarkMenu.h"
#include "ui/controls/NumberEdit.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;

namespace pelto {

class AlignmentGrid;
class Editor;
class GridTracks;
class IconButton;
class InspectorSection;
class NumberField;
class SegmentStrip;
class SmallCheckbox;
class OverlayHost;
class OverlayManager;
template <typename T> class SegmentedIcons;
namespace MenuPanel {
class Session;
}

class LayoutSection final : public QWidget {
public:
    enum class Flow { none, vertical, horizontal, wrap, grid };

    /// The flow the row shows: none when the mode is none or mixed.
    [[nodiscard]] static std::optional<Flow> flowOf(const DesignSnapshot::Layout& s);
    /// What choosing `flow` does to one frame (a hugging width under wrap becomes fixed).
    static void setFlow(Node& node, Flow flow);

    LayoutSection(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays, QWidget* parent = nullptr);
    ~LayoutSection() override;

    void setRecord(const DesignSnapshot::Layout& s);
    [[nodiscard]] const DesignSnapshot::Layout& record() const { return s_; }

    /// The write road of every auto-layout control: a live change of each selected frame-like
    /// layer's layout, one undo step `name` on the commit phase.
    /// Changes the auto layout of the frame-like selected layers; `unbound` are binding keys the change
    /// replaces with the layer's own value.
    void setLayout(const std::string& name, NumberEdit::Phase phase,
                   const std::function<void(AutoLayout&)>& change, std::vector<std::string> unbound = {});
    void chooseFlow(Flow flow);
    /// W (`width` true) or H: the axis becomes fixed, its binding goes, and the size is set from the
    /// shared value or each layer's own; the commit closes one "Resize".
    void resize(const NumberEdit& edit, bool width);
    void setSizing(SizingMode mode, bool horizontal);

    [[nodiscard]] InspectorSection& section() const { return *section_; }
    [[nodiscard]] NumberField& widthField() const { return *w_; }
    [[nodiscard]] NumberField& heightField() const { return *h_; }
    [[nodiscard]] NumberField& gapField() const { return *gap_; }
    [[nodiscard]] NumberField& counterGapField() const { return *counterGap_; }
    [[nodiscard]] NumberField& padField(int index) const { return *pads_[index]; }
    [[nodiscard]] IconButton& padToggle() const { return *padToggle_; }
    [[nodiscard]] bool paddingExpanded() const { return paddingExpanded_; }
    [[nodiscard]] QWidget& flowRow() const { return *flowRow_; }
    [[nodiscard]] SegmentStrip& flowStrip() const;
    [[nodiscard]] QWidget& autoLayoutBlock() const { return *block_; }
    [[nodiscard]] AlignmentGrid& alignmentGrid() const { return *grid_; }
    [[nodiscard]] GridTracks& gridTracks() const { return *tracks_; }
    [[nodiscard]] IconButton* headerButton() const { return header_; }
    /// The entries of a size field's resizing menu.
    [[nodiscard]] std::vector<std::optional<DarkMenu::Item>> sizeEntries(bool width);
    /// The sizing entries, then the number tokens the axis can take and "Detach token" when bound.
    [[nodiscard]] std::vector<std::optional<DarkMenu::Item>> allSizeEntries(bool width);
    /// Opens a size field's resizing menu; the menu of the last opening.
    void openSizeMenu(bool width);
    [[nodiscard]] QMenu* lastMenu() const { return menu_.get(); }
    [[nodiscard]] IconButton& settingsButton() const { return *settings_; }
    [[nodiscard]] OverlayHost& settingsHost() const { return *settingsHost_; }
    /// The limit row by table position (min W, max W, min H, max H) and its number field.
    [[nodiscard]] QWidget& limitRow(int index) const { return *limitRows_[index]; }
    [[nodiscard]] NumberField& limitField(int index) const { return *limitFields_[index]; }

private:
    void refresh();
    void editPadding(const NumberEdit& edit, std::vector<int> sides);
    void editLimit(const NumberEdit& edit, int index);
    void removeLimit(int index);
    void addLimit(int index);

    Editor& editor_;
    MenuPanel::Session& menus_;
    OverlayManager& overlays_;
    DesignSnapshot::Layout s_;
    bool paddingExpanded_ = false;
    InspectorSection* section_;
    IconButton* header_ = nullptr;
    QWidget* flowRow_;
    SegmentedIcons<Flow>* flow_;
    NumberField* w_;
    NumberField* h_;
    IconButton* lock_;
    QWidget* block_;
    AlignmentGrid* grid_;
    QWidget* gapCaption_;
    NumberField* gap_;
    QWidget* counterGapBox_;
    NumberField* counterGap_;
    IconButton* autoGap_;
    IconButton* settings_;
    OverlayHost* settingsHost_;
    QWidget* limitRows_[4];
    NumberField* limitFields_[4];
    IconButton* limitRemove_[4];
    QWidget* paddingCollapsed_;
    QWidget* paddingExpandedRows_;
    NumberField* pads_[6]; // X, Y, left, top, right, bottom
    IconButton* padToggle_;
    IconButton* padToggle2_;
    GridTracks* tracks_;
    SmallCheckbox* clip_;
    std::unique_ptr<QMenu> menu_;
};

} // namespace pelto
