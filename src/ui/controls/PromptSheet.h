#pragma once

// The small prompt that asks for a few values before a command runs: a title, a message, labelled
// text fields and check boxes (or a one-column list to pick a row from), the caller's buttons and
// "Cancel" after them. It opens over the given window (modal to that window; to the application
// without one) and returns at once; its completion runs once, when a button ends it.
//
//     PromptSheet::run(window, "Offset vector", "…", {{"Offset", "10"}}, {{"Round corners", true}},
//                      {"Offset"}, [](std::optional<PromptSheet::Result> result) { … });
//
// Return presses the first button, Escape (and closing the window) is "Cancel".

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QListWidget;

namespace pelto {

class FormTextField;
class PushButton;
class SmallCheckbox;

class PromptSheet final : public QDialog {
public:
    static constexpr int fieldWidth = 220;

    struct Field {
        QString label;
        QString value;
    };
    struct Check {
        QString label;
        bool on = false;
    };
    struct Result {
        /// The texts of the fields and the states of the check boxes, in their given order.
        std::vector<QString> values;
        std::vector<bool> checks;
        /// Which of the given buttons ended the prompt.
        int button = 0;
    };
    /// None when "Cancel" ended the prompt.
    using Completion = std::function<void(std::optional<Result>)>;

    /// Shows the prompt; the returned sheet deletes itself once it closes.
    static PromptSheet* run(QWidget* window, const QString& title, const QString& message,
                            const std::vector<Field>& fields, const std::vector<Check>& checks,
                            const QStringList& buttons, Completion completion);
    /// `run`, waited for as a modal dialog is (in an event loop of its own): the result, or none when
    /// the prompt was cancelled. For callers that must answer at once (a hook returning the text).
    [[nodiscard]] static std::optional<Result> ask(QWidget* window, const QString& title,
                                                   const QString& message, const std::vector<Field>& fields,
                                                   const QStringList& buttons);
    /// Shows the rows as a list with the first row selected; `completion` gets the index of the button
    /// and of the selected row, and runs only when one of the given buttons ends the prompt while a
    /// row is selected.
    static PromptSheet* pick(QWidget* window, const QString& title, const QString& message,
                             const QStringList& rows, const QStringList& buttons,
                             std::function<void(int button, int row)> completion);

    [[nodiscard]] FormTextField& field(int index) const {
        return *fields_.at(static_cast<std::size_t>(index));
    }
    [[nodiscard]] SmallCheckbox& check(int index) const {
        return *checks_.at(static_cast<std::size_t>(index));
    }
    /// The given buttons in order, then "Cancel".
    [[nodiscard]] PushButton& button(int index) const {
        return *buttons_.at(static_cast<std::size_t>(index));
    }
    [[nodiscard]] int buttonCount() const { return static_cast<int>(buttons_.size()); }
    [[nodiscard]] QListWidget* list() const { return list_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    PromptSheet(QWidget* window, const QString& title, const QString& message);
    void addButtons(const QStringList& buttons);
    void finish(std::optional<int> button);
    /// What Return presses.
    [[nodiscard]] std::optional<int> defaultButton() const;
    void present();

    std::vector<FormTextField*> fields_;
    std::vector<SmallCheckbox*> checks_;
    std::vector<PushButton*> buttons_;
    QListWidget* list_ = nullptr;
    std::function<void(std::optional<int>)> onFinish_;
    bool finished_ = false;
};

} // namespace pelto
