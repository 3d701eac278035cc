#pragma once

// The Pages tab: the pages of the open document, the current one highlighted. A click switches the
// canvas to a page, a double click also opens the rename field, a drag of more than 5 points reorders,
// and the context menu renames, duplicates, turns a page into the briefing page or back, and deletes.
// It draws from a `PagesSnapshot`, which the left panel recomputes after every committed change, page
// switch or change of edit rights.

#include "core/model/NodeID.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <memory>

#include <optional>
#include <string>
#include <vector>

class QMenu;

namespace pelto {

class Editor;
class IconMenu;
namespace MenuPanel {
class Session;
}

struct PagesSnapshot {
    struct Page {
        NodeID id;
        std::string name;
        bool isBriefing = false;
        bool operator==(const Page&) const = default;
    };
    std::string fileName;
    std::optional<std::string> filePath;
    std::vector<Page> pages;
    NodeID current;
    bool viewOnly = false;

    /// What `editor` shows now: a page missing from the node table is listed as "Page".
    [[nodiscard]] static PagesSnapshot make(const Editor& editor);
    bool operator==(const PagesSnapshot&) const = default;
};

class PagesSection final : public QWidget {
    Q_OBJECT
public:
    static constexpr double headerH = 40;
    /// How far a press moves before it becomes a drag.
    static constexpr double dragThreshold = 5;

    PagesSection(Editor& editor, MenuPanel::Session& menus, QWidget* parent = nullptr);
    ~PagesSection() override;

    void setSnapshot(PagesSnapshot snapshot);
    [[nodiscard]] const PagesSnapshot& snapshot() const { return snapshot_; }
    [[nodiscard]] double rowH() const { return rowH_; }

    /// The position a page dragged from `index` by `offset` points lands at: the rows moved rounded
    /// to the nearest (halves away from zero), clamped to the pages.
    [[nodiscard]] static int targetIndex(int index, double offset, double rowH, int count);
    /// The page row under `y` (section coordinates), or none.
    [[nodiscard]] std::optional<int> rowAt(double y) const;
    /// Opens the rename field on page `index`; nothing when the document cannot be edited.
    void beginRename(int index);
    [[nodiscard]] QLineEdit* renameField() const { return renameField_; }
    [[nodiscard]] std::optional<NodeID> renaming() const { return renaming_; }
    [[nodiscard]] std::optional<NodeID> hovered() const { return hovered_; }
    /// How far the rows are scrolled under the header, in points (0 ... `maxScroll`).
    [[nodiscard]] double scroll() const { return scroll_; }
    [[nodiscard]] double maxScroll() const;
    void setScroll(double offset);
    /// The context menu entries of page `index` (for the menu and for tests).
    [[nodiscard]] std::unique_ptr<QMenu> contextMenu(int index);
    /// The entries of the "Add page" button's menu.
    [[nodiscard]] std::unique_ptr<QMenu> addMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] QRectF rowRect(int index) const;
    void endRename(bool commit);
    [[nodiscard]] bool hasBriefing() const;

    Editor& editor_;
    MenuPanel::Session& menus_;
    PagesSnapshot snapshot_;
    double rowH_ = 32;
    double scroll_ = 0;
    std::optional<NodeID> renaming_;
    std::optional<NodeID> hovered_;
    std::optional<int> pressIndex_;
    QPointF pressPoint_;
    std::optional<std::pair<NodeID, double>> drag_;
    QPointer<QLineEdit> renameField_;
    IconMenu* add_ = nullptr;
    std::unique_ptr<QMenu> menu_;
};

} // namespace pelto
