#pragma once

// The scale tool's section, in the appearance section's place: the selection scaled about one of nine
// anchor points by a typed factor, a typed width or height (turned into a factor) or a preset factor.
// It keeps its own observer of the selection's bounding box instead of reading the design snapshot,
// and only while it is on show: the section stays built while other tools are in use.

#include "core/model/Geometry.h"
#include "ui/controls/DarkMenu.h"

#include <QWidget>

#include <memory>
#include <optional>

class QMenu;

namespace pelto {

class Editor;
class NumberEdit;
class NumberField;
template <typename V> class Derived;
namespace MenuPanel {
class Session;
}

/// The 3 × 3 anchor picker: the chosen cell a filled square, the others dots.
class AnchorGrid final : public QWidget {
public:
    explicit AnchorGrid(std::function<void(Point)> onPick, QWidget* parent = nullptr);
    void setAnchor(Point anchor);
    [[nodiscard]] Point anchor() const { return anchor_; }
    [[nodiscard]] QRectF cellRect(int row, int column) const;
    [[nodiscard]] QSize sizeHint() const override { return {104, 96}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void(Point)> onPick_;
    Point anchor_{0.5, 0.5};
};

class ScaleSection final : public QWidget {
public:
    static constexpr double presets[] = {0.25, 0.5, 0.75, 1.5, 2, 3, 4};

    ScaleSection(Editor& editor, MenuPanel::Session& menus, QWidget* parent = nullptr);
    ~ScaleSection() override;

    /// A size edit on the width (`width` true) or height: a commit scales by new / old.
    void editSize(const NumberEdit& edit, bool width);
    void editFactor(const NumberEdit& edit);
    [[nodiscard]] std::vector<std::optional<DarkMenu::Item>> presetEntries();
    void openPresets();

    [[nodiscard]] NumberField& widthField() const { return *w_; }
    [[nodiscard]] NumberField& heightField() const { return *h_; }
    [[nodiscard]] NumberField& factorField() const { return *factor_; }
    [[nodiscard]] AnchorGrid& anchorGrid() const { return *anchor_; }
    /// How many times the selection's bounds were measured for the section.
    [[nodiscard]] int boundsComputes() const { return boundsComputes_; }

protected:
    /// Switching to the scale tool again starts at the centre anchor; the bounds are measured afresh.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    /// Starts following the selection's bounds (a hidden section lets them go).
    void follow();
    /// The bounds followed, or measured now when the section is not following them.
    [[nodiscard]] Rect bounds() const;

    Editor& editor_;
    MenuPanel::Session& menus_;
    std::unique_ptr<Derived<Rect>> bounds_;
    NumberField* w_;
    NumberField* h_;
    NumberField* factor_;
    AnchorGrid* anchor_;
    std::unique_ptr<QMenu> menu_;
    int boundsComputes_ = 0;
};

} // namespace pelto
