#pragma once

// The editor of one theme token, floating right of the left panel's column: its full name and its
// value in every mode of the theme (the current mode first), each with the control its value's kind
// and category call for. It reads the token from the document on every change and keeps only which
// colour popover or alias picker is open.

#include "core/model/Variable.h"
#include "core/model/VariableCollection.h"
#include "ui/tokens/ThemeList.h"

#include <QWidget>

#include <memory>

namespace pelto {

class ColorChip;
class Editor;
class FieldTextField;
class IconButton;
class OverlayManager;
template <typename V> class Derived;
namespace MenuPanel {
class Session;
}

class TokenEditor final : public QWidget {
public:
    static constexpr int width = 288;

    struct Snapshot {
        std::optional<Variable> variable;
        std::vector<VariableMode> modes;
        std::optional<std::string> current;
        bool operator==(const Snapshot&) const = default;
    };

    TokenEditor(Editor& editor, std::string id, MenuPanel::Session& menus, OverlayManager& overlays,
                QWidget* parent = nullptr);
    ~TokenEditor() override;

    /// The value of the token in a mode: the stored one, else the category's default, else the type's.
    [[nodiscard]] static VariableValue valueIn(const Variable& token, const std::string& mode);
    /// Font family names the font-family tokens hold in a mode (unresolved aliases skipped).
    [[nodiscard]] static std::vector<std::string> themeFamilies(const Document& doc, const std::string& mode);

    [[nodiscard]] QString title() const { return title_; }
    /// The value control of a mode's row, null when none.
    [[nodiscard]] QWidget* valueField(const std::string& modeID) const;
    /// The mode ids in the order the rows show them.
    [[nodiscard]] std::vector<std::string> rowOrder() const;
    [[nodiscard]] QWidget* nameField() const { return name_; }
    void detach(const std::string& modeID);
    /// Stores the token's value for the mode; false when it was refused (said on the window).
    bool set(const std::string& modeID, const VariableValue& value, bool final);

    std::optional<std::string> colorMode;
    std::optional<std::string> aliasMode;

private:
    struct Row {
        std::string mode;
        TokenRules::Control control;
        QWidget* field;
        ColorChip* chip;
        FieldTextField* hex;
    };
    /// What the controls depend on besides the values (see the .cpp).
    [[nodiscard]] static std::string shape(const Snapshot& s);
    void follow();
    void rebuild();
    /// Opens (a mode) or closes (none) the alias picker's mark: the mode's "Use a color token" button
    /// is lit while its picker shows.
    void setAliasMode(std::optional<std::string> mode);

    Editor& editor_;
    std::string id_;
    MenuPanel::Session& menus_;
    OverlayManager& overlays_;
    std::unique_ptr<Derived<Snapshot>> model_;
    QString title_;
    QWidget* name_ = nullptr;
    QWidget* body_ = nullptr;
    std::vector<std::pair<std::string, QWidget*>> fields_;
    std::vector<Row> rows_;
    std::vector<std::pair<std::string, IconButton*>> aliasButtons_;
    std::string shape_;
};

} // namespace pelto
