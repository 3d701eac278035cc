#pragma once

// The layer list: one self-painting widget for all rows of a LayerTreeModel, drawing only the rows
// that meet the dirty rectangle and holding no child widget but the rename field while a layer is
// renamed. It draws selection blocks, hover outlines, chevrons, kind icons, names and the visibility
// and lock toggles, keeps its hover and the canvas's in step, and takes clicks, drags, keys and
// renames (LayerListInput.cpp). `LayersList` hosts it in the panel's scroll area.
//
// Geometry of row i, in points, w the width and G = depth × 16 + 16: the band y ∈ [32 i, 32 (i + 1)),
// the chevron centred on x = G + 8, the icon on G + 24, the name from G + 36, the lock on w − 40 and
// the eye on w − 24.

#include "ui/left/LayerTree.h"
#include "ui/left/MoodboardIcons.h"
#include "ui/left/SymbolCache.h"

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <map>

#include <memory>
#include <optional>
#include <vector>

class QMenu;

#include <QLineEdit>

namespace pelto {

class Editor;
class LayerTreeModel;

class LayerListView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double rowH = 32;
    static constexpr double indent = 16;
    static constexpr double leftPad = 16;
    static constexpr double slot = 16;
    /// How far the pointer travels before a press becomes a drag.
    static constexpr double dragThreshold = 4;
    /// Seconds between two autoscroll steps.
    static constexpr double autoscrollInterval = 0.03;

    /// The hit zones of a row, tested in this order.
    enum class Zone { eye, lock, chevron, icon, name };

    explicit LayerListView(LayerTreeModel& model, QWidget* parent = nullptr);
    ~LayerListView() override;

    [[nodiscard]] LayerTreeModel& model() const { return model_; }
    /// Fits the height to the rows (at least the visible height), keeps an open rename on its layer's
    /// row (ending it unwritten when the row is gone) and redraws.
    void reload();

    [[nodiscard]] std::optional<int> rowAt(double y) const;
    [[nodiscard]] Zone zoneAt(double x, int row) const;
    /// Starts renaming the layer of `row`; nothing when the document cannot be edited.
    void beginRename(int row);
    /// Ends an open rename, writing the typed name when `commit`.
    void endRename(bool commit);
    [[nodiscard]] QLineEdit* renameField() const { return renameField_; }
    [[nodiscard]] std::optional<NodeID> renamingID() const { return renameID_; }
    [[nodiscard]] const std::optional<LayerDrop>& currentDrop() const { return drop_; }
    [[nodiscard]] bool dragging() const { return moving_.has_value(); }
    [[nodiscard]] std::optional<int> hoverRow() const { return hoverRow_; }

    /// Scrolls row `index` into view with a row of margin above and below.
    void reveal(int index, double margin);

    /// The context menu for row `index` (none: the empty area), built from the selection of this
    /// moment; an unselected row is first selected alone. The menu's handlers reach the editor and
    /// the model, which outlive it.
    [[nodiscard]] std::unique_ptr<QMenu> contextMenu(std::optional<int> index);
    /// A right click on row `row` (none: the empty area) at `at` (view coordinates); the panel, which
    /// owns the menus, builds `contextMenu` and shows it.
    std::function<void(std::optional<int> row, QPoint at)> onContextMenu;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Drawing (LayerListView.cpp)
    void drawRow(QPainter& painter, int index, Appearance look, bool inBlock, bool prevInBlock,
                 bool nextInBlock) const;
    void drawDrop(QPainter& painter, Appearance look) const;
    [[nodiscard]] std::vector<bool> rowsInsideSelection(int first, int last) const;
    void updateHover(std::optional<QPointF> point);
    [[nodiscard]] QRect visibleArea() const;
    void placeRenameField();

    // Input (LayerListInput.cpp)
    void press(QPointF point, Qt::KeyboardModifiers modifiers, int clicks);
    void drag(QPointF point);
    [[nodiscard]] std::optional<LayerDrop> computeDrop(QPointF point) const;
    void autoscrollTick(unsigned generation);
    void setAutoscroll(bool on);
    void toggleTargets(int row, bool lockZone);
    void moveSelection(int step);
    void renameRequested();

    LayerTreeModel& model_;
    Editor& editor_;
    mutable SymbolCache symbols_;
    mutable MoodboardIcons moodboardIcons_;
    /// Per moodboard service of the rows, the size of its favicon when last looked (0: none).
    std::map<MoodboardService, std::size_t> faviconsSeen_;
    std::optional<int> hoverRow_;
    std::optional<NodeID> canvasHover_;
    std::optional<NodeID> anchorID_;
    std::optional<NodeID> pressRow_;
    QPointF pressPoint_;
    std::optional<NodeID> collapseOnUp_;
    std::optional<std::vector<NodeID>> moving_;
    std::optional<LayerDrop> drop_;
    QPointer<QLineEdit> renameField_;
    std::optional<NodeID> renameID_;
    QPointF lastDragPoint_;
    /// A drag past the visible rows scrolls on the editor's clock until it comes back or ends.
    bool autoscrolling_ = false;
    unsigned autoscrollGeneration_ = 0; ///< a restarted autoscroll drops the earlier chain of steps
};

/// The scroll area that hosts a LayerListView: the panel scroller, no background, and a reload of the
/// list whenever the visible area changes size.
class LayersList final : public QScrollArea {
public:
    explicit LayersList(LayerTreeModel& model, QWidget* parent = nullptr);
    [[nodiscard]] LayerListView& list() const { return *list_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    LayerListView* list_;
};

} // namespace pelto
