#pragma once

// The appearance section: visibility and blend mode in its header, opacity and corner radius (one
// value, or four per-corner values with smoothing when opened). A lasting widget fed by
// `setRecord`; corner edits reach only layers that carry corners.

#include "ui/inspector/DesignSnapshot.h"

#include <QWidget>

namespace pelto {

class Editor;
class IconButton;
class IconMenu;
class InspectorSection;
class NumberEdit;
class NumberField;
class OverlayManager;
class SliderRow;
class ThemeModeButton;
class ThemeModeRow;
namespace MenuPanel {
class Session;
}

class AppearanceSection final : public QWidget {
public:
    /// The kinds whose corners these edits change (sections included).
    [[nodiscard]] static bool carriesCorners(NodeKind kind);

    AppearanceSection(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays, QWidget* parent = nullptr);

    /// `modes` feeds the theme-mode button and rows.
    void setRecord(const DesignSnapshot::Appearance& s, const DesignSnapshot::Modes& modes = {});

    void editOpacity(const NumberEdit& edit);
    void editAllCorners(const NumberEdit& edit);
    /// One corner by number: top left, top right, bottom right, bottom left.
    void editCorner(const NumberEdit& edit, int corner);
    void editSmoothing(const NumberEdit& edit);
    /// The "iOS" preset: smoothing 0.6 on every layer with corners, one step.
    void smoothingPreset();

    [[nodiscard]] NumberField& opacityField() const { return *opacity_; }
    [[nodiscard]] NumberField& radiusField() const { return *radius_; }
    [[nodiscard]] NumberField& cornerField(int corner) const { return *corners_[corner]; }
    [[nodiscard]] IconButton& cornersButton() const { return *cornersButton_; }
    [[nodiscard]] QWidget& cornerRows() const { return *cornerRows_; }
    [[nodiscard]] SliderRow& smoothingRow() const { return *smoothing_; }
    [[nodiscard]] QWidget& presetButton() const { return *ios_; }
    [[nodiscard]] IconButton& visibilityButton() const { return *visibility_; }
    [[nodiscard]] IconMenu& blendMenu() const { return *blend_; }
    [[nodiscard]] ThemeModeButton& themeModeButton() const { return *themeMode_; }
    [[nodiscard]] ThemeModeRow& themeModeRows() const { return *themeRows_; }

private:
    void refresh();
    void fitAccessory();

    Editor& editor_;
    MenuPanel::Session& menus_;
    OverlayManager& overlays_;
    DesignSnapshot::Appearance s_;
    DesignSnapshot::Modes modes_;
    bool cornersExpanded_ = false;
    InspectorSection* section_;
    IconButton* visibility_ = nullptr;
    IconMenu* blend_ = nullptr;
    ThemeModeButton* themeMode_ = nullptr;
    QWidget* accessory_ = nullptr;
    ThemeModeRow* themeRows_;
    NumberField* opacity_;
    NumberField* radius_;
    IconButton* cornersButton_;
    QWidget* cornerRows_;
    NumberField* corners_[4];
    SliderRow* smoothing_;
    QWidget* ios_;
};

} // namespace pelto
