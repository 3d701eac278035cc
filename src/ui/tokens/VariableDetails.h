#pragma once

// The details of one variable in a popover: name, description, scopes, code syntax per platform and
// "Hide from publishing". It reads the variable from the document each time it is shown, so it
// follows undo and peers; each change is one named undo step.

#include <QWidget>

#include <string>

namespace pelto {

class VariablesContent;

class VariableDetails final : public QWidget {
public:
    static constexpr int width = 304;
    VariableDetails(VariablesContent& content, std::string id, QWidget* parent = nullptr);
    /// Builds the controls again from the document.
    void refresh();
    [[nodiscard]] const std::string& variableID() const { return id_; }

private:
    VariablesContent& content_;
    std::string id_;
};

} // namespace pelto
