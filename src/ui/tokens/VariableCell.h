#pragma once

// One value cell of the variables table: the variable's value in one mode, edited by its kind (a
// colour box with swatch, paint editor and hexadecimal field; a number field; a text field; a switch;
// or the chip of the variable an alias points to). Every cell can become an alias through the alias
// picker below it. A cell is made for a variable and a mode and keeps nothing of its own: the table
// makes it again when the document changes.

#include "core/model/Variable.h"

#include <QWidget>

namespace pelto {

class ColorChip;
class IconButton;
class OverlayHost;
class VariablesPanel;

class VariableCell final : public QWidget {
public:
    static constexpr int height = 32;

    VariableCell(VariablesPanel& panel, const Variable& variable, std::string mode, QWidget* parent);
    ~VariableCell() override;

    /// The control by the kind of the shown value ("color", "number", "string", "boolean", "alias").
    [[nodiscard]] const char* kind() const { return kind_; }
    [[nodiscard]] QWidget* control() const { return control_; }
    [[nodiscard]] IconButton* aliasButton() const { return aliasButton_; }
    /// The hexadecimal field of a colour cell.
    [[nodiscard]] QWidget* hexField() const { return hex_; }
    /// The swatch of a colour cell.
    [[nodiscard]] ColorChip* chip() const { return chip_; }
    [[nodiscard]] QWidget* detachButton() const { return detach_; }
    void openAliasPicker(const std::string& query);
    void detach();
    void setHovered(bool hovered);
    /// Shows the variable's value again; false when its kind changed (the row then makes a new cell).
    bool rebind(const Variable& variable);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    /// Stores `value` through the window's write path; false when it was refused.
    bool write(const VariableValue& value, bool live);
    [[nodiscard]] bool isAliasOpen() const;

    VariablesPanel& panel_;
    Variable variable_;
    std::string mode_;
    const char* kind_ = "";
    bool hovered_ = false;
    QWidget* control_ = nullptr;
    QWidget* hex_ = nullptr;
    ColorChip* chip_ = nullptr;
    QWidget* detach_ = nullptr;
    IconButton* aliasButton_ = nullptr;
    OverlayHost* aliasHost_ = nullptr;
    OverlayHost* colorHost_ = nullptr;
};

} // namespace pelto
