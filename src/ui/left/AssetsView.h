#pragma once

// The Assets tab: the document's own components as a two-column grid of thumbnails under headings
// from their slash names (or from the component set a variant belongs to), with a search field. A
// click inserts an instance in the middle of the visible canvas, a drag carries the component out as
// "pelto-component:<id>" text, and the context menu inserts or goes to the main component. The list
// follows a snapshot recomputed at most every 0.4 s while edits stream in; thumbnails come from a
// ThumbnailStore that lives as long as the view.

#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QScrollArea;

namespace pelto {

class Editor;
class ThumbnailStore;
namespace MenuPanel {
class Session;
}

struct AssetsSnapshot {
    struct Item {
        NodeID id;
        std::string name;
        std::string group;
        Size size;
        bool operator==(const Item&) const = default;
    };
    std::vector<Item> items;

    /// The document's components, page by page in tree order.
    [[nodiscard]] static AssetsSnapshot make(const Editor& editor);
    bool operator==(const AssetsSnapshot&) const = default;
};

struct AssetGroup {
    std::string name;
    std::vector<AssetsSnapshot::Item> items;
    bool operator==(const AssetGroup&) const = default;
};

/// The items whose name or group contains `query` (trimmed, ignoring case, however its accents are
/// written), collected by group in the order each group first occurs.
[[nodiscard]] std::vector<AssetGroup> assetGroups(const AssetsSnapshot& snapshot, std::string_view query);

class AssetsGrid;

class AssetsView final : public QWidget {
    Q_OBJECT
public:
    /// Seconds between two recomputes of the snapshot.
    static constexpr double throttle = 0.4;

    AssetsView(Editor& editor, MenuPanel::Session& menus, QWidget* parent = nullptr);
    ~AssetsView() override;

    [[nodiscard]] const AssetsSnapshot& snapshot() const { return snapshot_; }
    [[nodiscard]] QLineEdit& searchField() const { return *search_; }
    [[nodiscard]] AssetsGrid& grid() const { return *grid_; }
    [[nodiscard]] ThumbnailStore& thumbnails() const { return *thumbs_; }
    [[nodiscard]] QLabel& emptyTitle() const { return *emptyTitle_; }
    [[nodiscard]] QLabel& emptyHint() const { return *emptyHint_; }
    [[nodiscard]] bool showsEmptyState() const;

    /// The drag data of a component: the text "pelto-component:" and its id in decimal.
    [[nodiscard]] static std::unique_ptr<QMimeData> dragData(NodeID id);
    /// The context menu of a cell.
    [[nodiscard]] std::unique_ptr<QMenu> contextMenu(NodeID id);
    /// Inserts an instance of `id` in the middle of the visible canvas ("Insert instance").
    void insert(NodeID id);
    /// Switches to the component's page when it is elsewhere, selects it alone and zooms to it.
    void goToMainComponent(NodeID id);

private:
    void revisionChanged();
    void recompute();
    void refresh();

    Editor& editor_;
    MenuPanel::Session& menus_;
    AssetsSnapshot snapshot_;
    std::unique_ptr<ThumbnailStore> thumbs_;
    QLineEdit* search_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    AssetsGrid* grid_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyHint_ = nullptr;
    std::unique_ptr<QMenu> menu_;
    double lastRecompute_ = -1e9;
    bool recomputeScheduled_ = false;

    friend class AssetsGrid;
};

/// The grid of cells under their headings; draws only what is visible, so only those cells ask the
/// store for pictures.
class AssetsGrid final : public QWidget {
    Q_OBJECT
public:
    static constexpr double cellH = 72;
    static constexpr double nameH = 16;

    explicit AssetsGrid(AssetsView& view);

    void setGroups(std::vector<AssetGroup> groups);
    [[nodiscard]] const std::vector<AssetGroup>& groups() const { return groups_; }
    /// The rectangle of each cell, in grid coordinates (for hit tests and tests).
    [[nodiscard]] std::optional<QRectF> cellRect(NodeID id) const;
    [[nodiscard]] std::optional<NodeID> cellAt(QPointF point) const;
    [[nodiscard]] std::optional<NodeID> hovered() const { return hovered_; }
    void relayout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Placed {
        NodeID id;
        QRectF rect;
        QString name;
    };
    struct Heading {
        QString name;
        QRectF rect;
    };

    AssetsView& view_;
    std::vector<AssetGroup> groups_;
    std::vector<Placed> cells_;
    std::vector<Heading> headings_;
    double contentHeight_ = 0;
    std::optional<NodeID> hovered_;
    std::optional<NodeID> pressed_;
    QPointF pressPoint_;
};

} // namespace pelto
