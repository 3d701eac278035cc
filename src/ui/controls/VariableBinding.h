#pragma once

// Binding a field to a design token: which tokens fit a binding key, the token list the binding
// pickers show, and the right-click menu ("Apply token…", "Detach token") with its token list in a
// floating overlay that any field widget can carry.
//
// The kit cannot reach the editing commands, so the binding itself goes through a binder the
// application installs once (`setBinder`: the editor's bind-variable command); until then, picking
// or detaching changes nothing.

#include "ui/controls/DarkMenu.h"
#include "ui/controls/FieldBinding.h"
#include "ui/controls/PickList.h"
#include "ui/controls/ThemeSym.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

class Document;
class DarkContextMenuArea;
class OverlayController;
class OverlayManager;
struct Variable;
enum class TokenCategory;
enum class VariableScope;
namespace MenuPanel {
class Session;
}

namespace VariableBinding {

/// Binds `keys` of the layers `ids` (none: the selection) to the variable, or detaches them.
using Binder =
    std::function<void(Editor& editor, const std::optional<std::string>& variableID,
                       const std::vector<std::string>& keys, const std::optional<std::vector<NodeID>>& ids)>;
/// Installs the binder the menus and pick lists call (the application's, once).
void setBinder(Binder binder);
/// Runs the installed binder; nothing without one.
void apply(const FieldBinding& binding, const std::optional<std::string>& variableID);

/// The scope a binding key asks for; none for keys every variable fits (paints among them).
[[nodiscard]] std::optional<VariableScope> scopeFor(std::string_view key);
/// Whether the variable's scopes admit the key: `allScopes`, no scopes, or the key's scope.
[[nodiscard]] bool fits(const Variable& variable, std::string_view key);
/// The tokens of the document that fit the binding, grouped by category (and folder), categories in
/// their order and uncategorised ones last.
[[nodiscard]] std::vector<PickItem> items(const Document& document, const FieldBinding& binding);
/// The same, from the binding's editor.
[[nodiscard]] std::vector<PickItem> items(const FieldBinding& binding);

/// The right-click menu and token list of one field: a child object of the field. The binding is
/// rebuilt by the field on every update (`setBinding`); none turns the menu off.
class Area final : public QObject {
public:
    Area(MenuPanel::Session& menus, OverlayManager& overlays, QWidget& field,
         std::optional<FieldBinding> binding);
    ~Area() override;

    void setBinding(std::optional<FieldBinding> binding) { binding_ = std::move(binding); }
    [[nodiscard]] const std::optional<FieldBinding>& binding() const { return binding_; }
    /// Extends the right-click menu over `part`, a widget inside the field that takes presses itself.
    void cover(QWidget& part);
    /// The menu entries now: "Apply token…", and "Detach token" while a token is bound.
    [[nodiscard]] std::vector<std::optional<DarkMenu::Item>> entries();
    /// Opens the token list (what "Apply token…" does).
    void open();
    [[nodiscard]] bool isOpen() const;
    /// The list while open.
    [[nodiscard]] PickList* list() const { return isOpen() ? list_ : nullptr; }

private:
    MenuPanel::Session& menus_;
    QWidget& field_;
    std::optional<FieldBinding> binding_;
    std::unique_ptr<OverlayController> overlay_;
    QPointer<DarkContextMenuArea> menu_; // a child of the field, going with this area
    PickList* list_ = nullptr;
};

} // namespace VariableBinding

} // namespace pelto
