#pragma once

// The background of a panel that the desktop would draw translucent. This platform has no
// visual-effect views, so a material is drawn as the opaque colour it stands for in the window's
// palette; the window-background material (the variables window's) is the window colour.

#include <QWidget>

namespace pelto {

class PanelBackground final : public QWidget {
public:
    enum class Material { windowBackground, sidebar, popover, menu };

    explicit PanelBackground(Material material = Material::windowBackground, QWidget* parent = nullptr);

    /// A new material repaints; the same one leaves the view untouched.
    void setMaterial(Material material);
    [[nodiscard]] Material material() const { return material_; }
    /// The colour `material` draws in `palette`.
    [[nodiscard]] static QColor colour(Material material, const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Material material_;
};

} // namespace pelto
