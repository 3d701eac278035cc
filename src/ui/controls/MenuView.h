#pragma once

// One level of a custom-drawn menu (MenuPanel.h): the view that lays out and draws the rows of a
// QMenu and tracks the pointer over them, and the frameless window that holds it in a scroll area.

#include "ui/controls/MenuPanel.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class QScrollArea;

namespace pelto::MenuPanel {

class MenuView final : public QWidget {
    Q_OBJECT
public:
    struct Row {
        enum class Kind { item, separator, header };
        Kind kind = Kind::item;
        QPointer<QAction> item; // none for separators
        int top = 0;
        int height = 0;
    };

    MenuView(QMenu& menu, int minimumWidth, Appearance appearance, QWidget* parent = nullptr);

    [[nodiscard]] const std::vector<Row>& rows() const { return rows_; }
    [[nodiscard]] QMenu* menu() const { return source_; }
    [[nodiscard]] std::optional<int> highlighted() const { return highlighted_; }
    [[nodiscard]] QAction* highlightedItem() const;
    [[nodiscard]] bool hasLeadingColumn() const { return hasLeadingColumn_; }
    /// Where titles start: 40 with a leading column, else 16.
    [[nodiscard]] int textStart() const { return hasLeadingColumn_ ? 40 : 16; }
    /// The top of the row holding `item`, if shown.
    [[nodiscard]] std::optional<int> rowTop(const QAction* item) const;
    /// Moves the keyboard highlight by `step` among the enabled items, wrapping at both ends.
    void moveHighlight(int step);
    void setWindow(MenuWindow* window) { window_ = window; }

    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void build(int minimumWidth);
    [[nodiscard]] int rowWidth(const QAction& item) const;
    [[nodiscard]] std::optional<int> hit(QPoint point) const;
    void paintRow(QPainter& painter, const Row& row, bool highlighted) const;

    QPointer<QMenu> source_;
    Appearance appearance_;
    std::vector<Row> rows_;
    std::optional<int> highlighted_;
    QPointer<MenuWindow> window_;
    bool hasLeadingColumn_ = false;
};

/// The outline of a level: rounded where the window's clear pixels show what lies behind it, square
/// and opaque where they would show black (no compositing manager).
enum class Corners { rounded, square };

class MenuWindow final : public QWidget {
    Q_OBJECT
public:
    MenuWindow(Session& session, std::unique_ptr<MenuView> view, int depth, Corners corners);
    ~MenuWindow() override;

    [[nodiscard]] int depth() const { return depth_; }
    [[nodiscard]] Corners corners() const { return corners_; }
    [[nodiscard]] MenuView& view() const { return *view_; }
    /// Puts the window at `topLeft` (global), avoiding `avoid` when given.
    void place(QPoint topLeft, std::optional<QRect> avoid);
    void handleKey(int key);
    /// The pointer is over `item` (none: over nothing selectable).
    void hovered(QAction* item);
    void cancelPendingHover() { ++hoverTicket_; }
    /// Scrolls a cut-off level so that `rowRect` (in the view) shows.
    void scrollTo(const QRect& rowRect);
    [[nodiscard]] Session& session() const { return *session_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    QPointer<Session> session_;
    MenuView* view_; // owned through the scroll area
    QScrollArea* scroll_;
    int depth_;
    Corners corners_;
    std::uint64_t hoverTicket_ = 0;
};

} // namespace pelto::MenuPanel
