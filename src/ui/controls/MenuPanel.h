#pragma once

// Pop-up and context menus drawn by the program itself. A QMenu stays the model (its actions' texts,
// icons, check states, enabled and visible flags, sections, separators, submenus and shortcuts are read
// as they are); only presentation, tracking and dispatch happen here. A menu shows as a stack of
// levels: the root and one per open submenu, each a frameless window that never takes focus. No mouse
// grab is taken: while a menu is open an application event filter watches presses, the wheel and keys
// (a left click outside closes the menu and is swallowed; a right click outside closes it and goes on,
// so it can open the next context menu; every key goes to the deepest level).
//
// At most one menu is open per session; the application owns its one session and hands it to whoever
// pops menus up.
//
//     MenuPanel::Session menus;
//     menus.popUp(menu, nullptr, event->pos(), canvas, 0);

#include "ui/foundation/DSColor.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QWidget;
class QImage;

namespace pelto {

class EditorClock;

namespace MenuPanel {

/// How far rows start below the top of a level, and the bottom padding.
inline constexpr int inset = 8;
inline constexpr int itemHeight = 32;
inline constexpr int headerHeight = 24;
inline constexpr int separatorHeight = 9;
inline constexpr int minimumWidth = 192;
/// Before switching from one open submenu to another on hover (seconds).
inline constexpr double submenuSwitchDelay = 0.12;

/// The state an action shows in the leading column. A QAction has no mixed state; an action with the
/// dynamic property "menuMixed" set to true shows it.
enum class ItemState { off, on, mixed };
[[nodiscard]] ItemState stateOf(const QAction& action);

/// The shortcut text at the right of a row: the action's first key sequence in the portable Linux form
/// ("Ctrl+Shift+A"); empty without a shortcut.
[[nodiscard]] QString shortcutText(const QAction& action);

/// Where a level of size `content` goes when its top-left corner should be `topLeft` (global
/// coordinates, y down) on a screen whose available area is `available`: kept 4 inside that area, cut
/// to its height (the level then scrolls), pushed left at the right edge (or, for a submenu that must
/// avoid its parent `avoid`, flipped to the parent's left side overlapping it by 4), pushed up at the
/// bottom.
[[nodiscard]] QRect placeLevel(QPoint topLeft, QSize content, const QRect& available,
                               std::optional<QRect> avoid);

class MenuView;
class MenuWindow;

class Session final : public QObject {
    Q_OBJECT
public:
    /// Deferred work (the chosen action, the submenu switch delay) runs on `clock`.
    explicit Session(std::shared_ptr<EditorClock> clock);
    ~Session() override;

    /// Opens `menu` with its top-left corner at `point` in `view`'s coordinates (global without a view),
    /// the row of `positioning` (when given and shown) on that point, at least `minimumWidth` wide.
    void popUp(QMenu& menu, QAction* positioning, QPoint point, QWidget* view, int minimumWidth);
    /// Opens `menu` at a global point in `appearance`; closes any open menu first.
    void open(QMenu& menu, QPoint topLeft, QAction* positioning, int minimumWidth, Appearance appearance);
    void closeAll();
    void closeLevels(int aboveDepth);
    [[nodiscard]] bool isOpen() const { return !levels_.empty(); }
    [[nodiscard]] int levelCount() const { return static_cast<int>(levels_.size()); }
    /// The level at `depth` (0: the root), for tests and drawing probes.
    [[nodiscard]] MenuWindow* level(int depth) const;
    [[nodiscard]] Appearance appearance() const { return appearance_; }
    [[nodiscard]] EditorClock& clock() const { return *clock_; }

    void openSubmenu(QAction& item, MenuWindow& from);
    void choose(QAction& item);
    /// The picture of `menu`'s root level as it would open in `appearance` at `scale`, never shown.
    [[nodiscard]] QImage image(QMenu& menu, Appearance appearance, double scale);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<MenuWindow> makeLevel(QMenu& menu, int depth, int minimumWidth);
    /// Rounded where the screen under `point` blends translucent windows, else square.
    [[nodiscard]] static bool roundedAt(QPoint point);
    [[nodiscard]] bool isLevelWindow(const QObject* object) const;
    void install();
    void uninstall();

    std::shared_ptr<EditorClock> clock_;
    std::vector<std::unique_ptr<MenuWindow>> levels_;
    Appearance appearance_ = Appearance::light;
    /// The outline of the open levels, decided when the root opens.
    bool rounded_ = true;
    bool installed_ = false;
    QMetaObject::Connection resign_;
};

} // namespace MenuPanel
} // namespace pelto
