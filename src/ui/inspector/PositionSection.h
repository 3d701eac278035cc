#pragma once

// The position section: alignment and distribution of the selection, X and Y, the pin that takes a
// layer out of its parent's auto layout, the resize constraints (a drawn pad and two menus) and
// rotation with quarter turns and flips. A lasting widget: `setRecord` updates its controls in
// place; every write goes through the editor, one undo step per typed value, scrub or click.

#include "ui/inspector/DesignSnapshot.h"

#include <QWidget>

namespace pelto {

class ConstraintsWidget;
class Editor;
class IconButton;
class IconGroup;
class IconMenu;
class InspectorSection;
class NumberField;
class NumberEdit;
template <typename T> class MenuField;
namespace MenuPanel {
class Session;
}

class PositionSection final : public QWidget {
public:
    PositionSection(Editor& editor, MenuPanel::Session& menus, QWidget* parent = nullptr);

    void setRecord(const DesignSnapshot::Position& s);
    [[nodiscard]] const DesignSnapshot::Position& record() const { return s_; }

    /// X (`x` true) or Y: one shared value moves the selection there at once; otherwise each layer
    /// goes from its own left (top) edge. The commit closes one "Move".
    void move(const NumberEdit& edit, bool x);
    void rotate(const NumberEdit& edit);
    void rotate90();
    void setH(Constraint c);
    void setV(Constraint c);

    [[nodiscard]] NumberField& xField() const { return *x_; }
    [[nodiscard]] NumberField& yField() const { return *y_; }
    [[nodiscard]] NumberField& rotationField() const { return *rotation_; }
    [[nodiscard]] IconButton& pinButton() const { return *pin_; }
    [[nodiscard]] ConstraintsWidget& pad() const { return *pad_; }
    [[nodiscard]] QWidget& constraintsGroup() const { return *constraints_; }
    [[nodiscard]] IconGroup& rotateGroup() const { return *rotateGroup_; }
    [[nodiscard]] IconMenu& distributeMenu() const { return *distribute_; }
    [[nodiscard]] IconGroup& alignGroup(int index) const { return *align_[index]; }

    /// The menu titles of a constraint on each axis.
    [[nodiscard]] static QString constraintTitle(Constraint c, bool horizontal);

private:
    void refresh();

    Editor& editor_;
    MenuPanel::Session& menus_;
    DesignSnapshot::Position s_;
    InspectorSection* section_;
    IconGroup* align_[2];
    IconMenu* distribute_;
    NumberField* x_;
    NumberField* y_;
    IconButton* pin_;
    QWidget* constraints_;
    ConstraintsWidget* pad_;
    MenuField<Constraint>* hMenu_;
    MenuField<Constraint>* vMenu_;
    NumberField* rotation_;
    IconGroup* rotateGroup_;
};

} // namespace pelto
