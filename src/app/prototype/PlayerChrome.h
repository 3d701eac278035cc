#pragma once

// The controls around the player in the preview panel and the presentation window: the model of the
// player's navigation the hosts' `sync` writes, square icon buttons (`StripButton`), a text button
// for dark bars (`DarkTextButton`) and the builder of their pop-up menus (`PlayerMenu`).

#include <QAbstractButton>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QIcon;
class QMenu;

namespace pelto {

namespace MenuPanel {
class Session;
}

struct PlayerChromeModel {
    bool canBack = false;
    bool canForward = false;
    int flowIndex = 0;
    int flowCount = 1;
    std::string title;
    bool operator==(const PlayerChromeModel&) const = default;
};

/// A 24-point square icon button; dimmed to 0.45 when disabled, a rounded hover fill when enabled.
class StripButton final : public QAbstractButton {
    Q_OBJECT
public:
    StripButton(std::string_view symbol, const QString& help, bool dark, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::string symbol_;
    bool dark_;
    bool hover_ = false;
};

/// A text button of the dark bars: accent-filled (`blue`) or clear, with an optional down chevron.
/// The whole button takes the click, chevron included.
class DarkTextButton final : public QAbstractButton {
    Q_OBJECT
public:
    DarkTextButton(const QString& title, bool blue, bool chevron, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool blue_;
    bool chevron_;
};

namespace PlayerMenu {

/// One entry; an absent entry is a separator.
struct Entry {
    std::string title;
    /// An icon name: of the program's own set, or one of the player's own drawings of the platform
    /// symbols the fit entries name ("arrow.left.and.right.square", ...); none when empty.
    std::string symbol;
    bool checked = false;
    bool enabled = true;
    std::function<void()> action;
};

/// The menu of the entries, the model of a drawn menu (MenuPanel.h): a symbol is the item's
/// "menuSymbol", drawn in the menu's own text colour. An entry without an action has none even when
/// enabled.
[[nodiscard]] std::unique_ptr<QMenu> make(const std::vector<std::optional<Entry>>& entries);
/// The icon of an entry's symbol; a null icon for a name nothing draws.
[[nodiscard]] QIcon icon(std::string_view symbol);
/// Opens `menu` through the drawn menus of `menus`, its top-left corner 12 points left of and 14
/// below the click on `anchor`, 4 below `anchor` when the pointer is elsewhere (a key opened it), at
/// the mouse position without an anchor.
void pop(MenuPanel::Session& menus, QMenu& menu, QWidget* anchor);

} // namespace PlayerMenu
} // namespace pelto
