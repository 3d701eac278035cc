#pragma once

// The bar above the toolbar while a vector layer's points are edited: the point-editing tools, a
// "More" menu with the variable-width tool and its reset, and Done, which ends point editing.
//
//     auto* bar = new VectorBar(editor, interaction, menus);
//     bar->setTool(snapshot.vectorTool);

#include "editor/VectorTool.h"
#include "ui/controls/DarkMenu.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QMenu;

namespace pelto {

class Editor;
class Interaction;

namespace MenuPanel {
class Session;
}

class VectorBar final : public QWidget {
    Q_OBJECT
public:
    struct Info {
        QString name;
        QString symbol;
        QString shortcut;
    };
    [[nodiscard]] static const Info& info(VectorTool tool);

    /// `interaction` ends point editing on Done; without one Done only resets the tool.
    VectorBar(Editor& editor, Interaction* interaction, MenuPanel::Session& menus, QWidget* parent = nullptr);
    ~VectorBar() override;

    void setTool(VectorTool tool);
    [[nodiscard]] VectorTool tool() const { return tool_; }
    [[nodiscard]] QSize sizeHint() const override;

    /// The button of one of the six bar tools (not `variableWidth`, which lives in "More").
    [[nodiscard]] QAbstractButton& button(VectorTool tool) const;
    [[nodiscard]] QAbstractButton& more() const { return *more_; }
    [[nodiscard]] QAbstractButton& done() const { return *done_; }
    /// The "More" menu as it would open now.
    [[nodiscard]] std::vector<std::optional<DarkMenu::Item>> moreItems();
    void finish();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();

    Editor& editor_;
    Interaction* interaction_;
    MenuPanel::Session& menus_;
    VectorTool tool_ = VectorTool::move;
    std::vector<std::pair<VectorTool, QAbstractButton*>> buttons_;
    QAbstractButton* more_ = nullptr;
    QAbstractButton* done_ = nullptr;
    std::vector<int> dividers_;
    int width_ = 0;
    std::unique_ptr<QMenu> menu_;
};

} // namespace pelto
