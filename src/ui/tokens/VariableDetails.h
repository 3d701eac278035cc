#pragma once

// The details of one variable in a popover: name, description, scopes, code syntax per platform and
// "Hide from publishing". It follows the document: after every change (its own, an undo, a peer) the
// controls show the stored variable again in place, so a field being typed in keeps its focus and a
// box shows what a click stored; a deleted variable shows a line saying so. Each change is one named
// undo step.

#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pelto {

class SmallCheckbox;
class TextInput;
class VariablesContent;
struct Variable;
template <typename V> class Derived;
enum class VariableScope;
enum class VariableType;

class VariableDetails final : public QWidget {
public:
    static constexpr int width = 304;
    VariableDetails(VariablesContent& content, std::string id, QWidget* parent = nullptr);
    ~VariableDetails() override;
    [[nodiscard]] const std::string& variableID() const { return id_; }
    /// The scope box titled `title`, null when not shown.
    [[nodiscard]] SmallCheckbox* scopeBox(const QString& title) const;
    [[nodiscard]] TextInput* nameField() const { return name_; }
    /// Whether the line for a deleted variable shows instead of the controls.
    [[nodiscard]] bool showsDeleted() const { return deleted_ != nullptr; }

private:
    /// Makes the controls for a variable of `type`, or the deleted line without one.
    void build(const std::optional<Variable>& variable);
    /// Brings the controls up to the stored variable.
    void show(const std::optional<Variable>& variable);

    VariablesContent& content_;
    std::string id_;
    std::unique_ptr<Derived<std::optional<Variable>>> model_;
    std::optional<VariableType> builtFor_;
    QWidget* deleted_ = nullptr;
    TextInput* name_ = nullptr;
    TextInput* description_ = nullptr;
    std::map<VariableScope, SmallCheckbox*> scopes_;
    std::map<std::string, TextInput*> codeSyntax_;
    SmallCheckbox* hidden_ = nullptr;
};

} // namespace pelto
