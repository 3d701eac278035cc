#pragma once

// The floating toolbar of a document tab: one button a tool group (showing the group's current or
// last-picked tool), a chevron opening the group's flyout, the "View only" label while the document
// cannot be edited, a label while its changes wait for the sharing service, and the actions button with the
// common selection commands. It reads the editor through a `ToolbarSnapshot` and changes it only through the
// editor and the named commands.
//
//     auto* bar = new ToolbarView(editor, menus, {});
//     bar->setGeometry(QRect(at, bar->sizeHint()));

#include "ui/controls/DarkMenu.h"
#include "ui/toolbar/ToolbarModel.h"

#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QMenu;

namespace pelto {

template <typename V> class Derived;
class ChevronButton;
class ToolbarButton;
class VectorBar;
class Interaction;

namespace MenuPanel {
class Session;
}

class ToolbarView final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        /// Runs "Image/video…": the window's Place image, which asks for the files, lays the pictures
        /// side by side in one step and names the files it could not read. Nothing without it.
        std::function<void()> placeImages = {};
        /// Ends point editing from the vector bar's Done; without it Done only resets the vector tool.
        Interaction* interaction = nullptr;
    };

    ToolbarView(Editor& editor, MenuPanel::Session& menus, Options options, QWidget* parent = nullptr);
    ~ToolbarView() override;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] const ToolbarSnapshot& snapshot() const;

    /// The tool group `index`'s button, its chevron (none for a group without a flyout), and the tool
    /// the button shows now.
    [[nodiscard]] ToolbarButton& groupButton(int index) const;
    [[nodiscard]] ChevronButton* chevron(int index) const;
    [[nodiscard]] Tool shownTool(int index) const;
    [[nodiscard]] ToolbarButton& actionsButton() const;
    [[nodiscard]] QLabel& viewOnlyLabel() const;
    /// The vector edit bar, shown while a vector layer's points are edited.
    [[nodiscard]] VectorBar* vectorBar() const { return vectorBar_; }
    /// The menu open from this toolbar, if any.
    [[nodiscard]] QMenu* openMenu() const { return menu_.get(); }

    /// The items of group `index`'s flyout as it would open now.
    [[nodiscard]] std::vector<std::optional<DarkMenu::Item>> flyoutItems(int index);
    /// The actions menu for `snapshot`, running its commands on `editor`.
    [[nodiscard]] static std::vector<std::optional<DarkMenu::Item>>
    actionsItems(Editor& editor, const ToolbarSnapshot& snapshot);
    void openFlyout(int index);
    void openActions();
    /// "Image/video…": asks for pictures and places each readable one as its own step.
    void placeImages();

Q_SIGNALS:
    /// The toolbar's own size changed (a label of how the document stands came or went): its host
    /// places it again.
    void sizeChanged();

private:
    struct Group;
    void refresh();
    void relayout();
    [[nodiscard]] int mainBarWidth() const;
    [[nodiscard]] QRect mainBarRect() const;
    /// The labels of how the document stands that are shown, in their order on the bar.
    [[nodiscard]] std::vector<QLabel*> statusLabels() const;
    void popUp(std::vector<std::optional<DarkMenu::Item>> items, QWidget* anchor);

    Editor& editor_;
    MenuPanel::Session& menus_;
    Options options_;
    std::unique_ptr<Derived<ToolbarSnapshot>> state_;
    std::map<int, Tool> groupTool_;
    std::vector<std::unique_ptr<Group>> groups_;
    ToolbarButton* actions_ = nullptr;
    QLabel* viewOnly_ = nullptr;
    QLabel* storeWaits_ = nullptr;
    VectorBar* vectorBar_ = nullptr;
    std::unique_ptr<QMenu> menu_;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace pelto
