#pragma once

// The right side of the variables window for one collection: toolbar, header row, and the rows. The
// rows are a flat list of lines (group headers and variables, each 32 pt and a hairline); only the
// lines in view have a widget, taken from a pool and bound again as the list scrolls.

#include "ui/tokens/VariablesModel.h"

#include <QWidget>

#include <variant>

class QScrollBar;
class QLineEdit;

namespace pelto {

class TextInput;
class VariablesPanel;
class VariableRowView;
class GroupHeaderView;

class VariablesTable final : public QWidget {
public:
    static constexpr int toolbarHeight = 40;

    explicit VariablesTable(VariablesPanel& panel, QWidget* parent = nullptr);
    ~VariablesTable() override;

    /// Binds to the collection shown and lays the lines out again.
    void refresh();
    /// The lines: a group path (a header) or a variable.
    struct Line {
        bool header = false;
        std::string group;
        Variable variable;
    };
    [[nodiscard]] const std::vector<Line>& lines() const { return lines_; }
    [[nodiscard]] int contentWidth() const;
    /// The widgets of the lines in view, for tests.
    [[nodiscard]] std::vector<VariableRowView*> visibleRows() const;
    [[nodiscard]] VariableRowView* rowFor(const std::string& variableID) const;
    [[nodiscard]] GroupHeaderView* headerFor(const std::string& group) const;
    [[nodiscard]] QWidget* modeHeader(const std::string& modeID) const;
    [[nodiscard]] QLineEdit& searchField() const { return *search_; }
    [[nodiscard]] QWidget& createButton() const { return *create_; }
    [[nodiscard]] QScrollBar& verticalBar() const { return *vbar_; }
    [[nodiscard]] QScrollBar& horizontalBar() const { return *hbar_; }
    [[nodiscard]] QString messageText() const;
    /// How many row widgets exist (in view or pooled).
    [[nodiscard]] std::size_t rowWidgetCount() const { return rowPool_.size(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void buildHeader();
    void layoutLines();

    VariablesPanel& panel_;
    std::optional<VariableCollection> collection_;
    std::vector<Line> lines_;
    QWidget* title_;
    QLineEdit* search_;
    QWidget* create_;
    QWidget* header_;
    QWidget* viewport_;
    QWidget* message_;
    QScrollBar* vbar_;
    QScrollBar* hbar_;
    std::vector<VariableRowView*> rowPool_;
    std::vector<GroupHeaderView*> headerPool_;
    std::vector<QWidget*> modeHeaders_;
    std::string headerSignature_;
};

/// One variable's row: type icon, leaf name field, details button, one cell per mode.
class VariableRowView final : public QWidget {
public:
    VariableRowView(VariablesPanel& panel, QWidget* parent);
    void bind(const Variable& variable, const VariableCollection& collection);
    [[nodiscard]] const std::string& variableID() const { return variable_.id; }
    [[nodiscard]] TextInput& nameField() const { return *name_; }
    [[nodiscard]] QWidget& detailsButton() const { return *details_; }
    /// The cell of a mode, null when the row has none.
    [[nodiscard]] QWidget* cell(const std::string& modeID) const;
    void openMenu(QPoint global);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    VariablesPanel& panel_;
    Variable variable_;
    std::string collectionID_;
    TextInput* name_;
    QWidget* details_;
    std::vector<std::pair<std::string, QWidget*>> cells_;
};

/// A group's header: its path with " / ", rename on double-click, a menu of new variables in it.
class GroupHeaderView final : public QWidget {
public:
    GroupHeaderView(VariablesPanel& panel, QWidget* parent);
    void bind(const std::string& group, const VariableCollection& collection);
    [[nodiscard]] const std::string& group() const { return group_; }
    [[nodiscard]] TextInput* renameField() const { return rename_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    VariablesPanel& panel_;
    std::string group_;
    VariableCollection collection_;
    TextInput* rename_ = nullptr;
};

} // namespace pelto
