#pragma once

// The zoom control: the canvas zoom in percent, and a menu of the zoom commands and the canvas view
// and snapping options. It reads the editor through a `ToolbarSnapshot` of its own; the one option
// that is a stored preference ("Snap to layout guides") reaches it through `Options`.
//
//     auto* zoom = new ZoomMenu(editor, menus, {.snapToLayoutGrids = ..., .setSnapToLayoutGrids = ...});

#include "ui/controls/DarkMenu.h"
#include "ui/toolbar/ToolbarModel.h"

#include <QAbstractButton>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;

namespace pelto {

template <typename V> class Derived;

namespace MenuPanel {
class Session;
}

class ZoomMenu final : public QAbstractButton {
    Q_OBJECT
public:
    struct Options {
        /// The stored "Snap to layout guides" preference, read when the menu opens.
        std::function<bool()> snapToLayoutGrids = {};
        std::function<void(bool)> setSnapToLayoutGrids = {};
    };

    ZoomMenu(Editor& editor, MenuPanel::Session& menus, Options options, QWidget* parent = nullptr);
    ~ZoomMenu() override;

    /// "100%".
    [[nodiscard]] QString label() const;
    [[nodiscard]] QSize sizeHint() const override;
    /// The menu for `snapshot` as it would open now.
    [[nodiscard]] std::vector<std::optional<DarkMenu::Item>> items(const ToolbarSnapshot& snapshot);
    [[nodiscard]] const ToolbarSnapshot& snapshot() const;
    [[nodiscard]] QMenu* openMenu() const { return menu_.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void open();

    Editor& editor_;
    MenuPanel::Session& menus_;
    Options options_;
    std::unique_ptr<Derived<ToolbarSnapshot>> state_;
    std::unique_ptr<QMenu> menu_;
};

} // namespace pelto
