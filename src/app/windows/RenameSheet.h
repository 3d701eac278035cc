#pragma once

// The sheet that renames several selected layers at once by one rule: text to find (plain or a
// regular expression), a template with the current name and counters, and the first number, with a
// live preview of old and new names (at most 200 rows). "Rename" applies the rule to the whole
// selection as one undo step; "Cancel" (or Escape) changes nothing. Each opening starts from the
// rule that keeps every name ("$&"), with "Rename to" focused.
//
// Names are shown as plain text. The rule, its preview and the renaming are the editing commands'.

#include "commands/Renaming.h"

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace pelto {

class Editor;

class RenameSheet final : public QDialog {
    Q_OBJECT
public:
    /// The most rows the preview lists.
    static constexpr std::size_t maxPreviewRows = 200;
    static constexpr int width = 520;
    static constexpr int previewHeight = 152;

    RenameSheet(Editor& editor, QWidget* window);
    ~RenameSheet() override;

    /// The rule as the fields hold it now.
    [[nodiscard]] const commands::RenameRule& rule() const { return rule_; }
    /// The selected layers' names in layers-list order, and what the rule makes of each.
    [[nodiscard]] std::vector<std::string> originals() const;

    [[nodiscard]] QLineEdit& matchField() const { return *match_; }
    [[nodiscard]] QLineEdit& replaceField() const { return *replace_; }
    [[nodiscard]] QCheckBox& regexBox() const { return *regex_; }
    [[nodiscard]] QSpinBox& startField() const { return *start_; }
    [[nodiscard]] QPushButton& renameButton() const { return *rename_; }
    [[nodiscard]] QPushButton& cancelButton() const { return *cancel_; }
    /// The token buttons in order: current name, number up, number down.
    [[nodiscard]] const std::vector<QPushButton*>& tokenButtons() const { return tokens_; }
    [[nodiscard]] QLabel& titleLabel() const { return *title_; }
    /// The preview's rows as shown: (old, new, new differs).
    struct Row {
        std::string before;
        std::string after;
        bool changed = false;
        bool operator==(const Row&) const = default;
    };
    [[nodiscard]] std::vector<Row> previewRows() const { return rows_; }

    /// Applies the rule to the selection ("Rename layers") and closes the sheet.
    void renameLayers();

private:
    void refresh();
    void appendToken(const QString& token);

    Editor& editor_;
    commands::RenameRule rule_;
    QLabel* title_ = nullptr;
    QLineEdit* match_ = nullptr;
    QLineEdit* replace_ = nullptr;
    QCheckBox* regex_ = nullptr;
    QSpinBox* start_ = nullptr;
    QPushButton* rename_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::vector<QPushButton*> tokens_;
    QWidget* rowsHost_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<Row> rows_;
};

} // namespace pelto
