#pragma once

// The rows of an inspector list that can be shown, hidden, removed and reordered (paints, effects,
// guides): each row is its content, an eye button and a remove button, with a drag handle in the
// margin left of the row while the list has two rows or more. The list keeps its row widgets across
// refreshes (`setCount` only adds or drops rows at the end), so an overlay anchored in a row stays
// open while the document changes under it.
//
// The handle lies outside the row, in the section's margin, so it is a child of `handleHost` (the
// section) and follows its row there. While a handle is dragged its row moves with the pointer above
// the others, which stay put; the drop is the owner's `onMove`.

#include "ui/controls/Sliders.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class QGraphicsOpacityEffect;

namespace pelto {

class IconButton;

class StackRow final : public QWidget {
public:
    static constexpr int rowHeight = 32;

    struct Options {
        bool visible = true;
        /// Display index and number of rows.
        int index = 0;
        int count = 1;
        double pitch = 40;
        /// Guides are not reordered: no handle whatever the count.
        bool reorderable = true;
        std::function<void(int from, int to)> onMove = {};
        std::function<void()> onToggle = {};
        std::function<void()> onRemove = {};
    };

    StackRow(QWidget* content, QWidget& handleHost, std::function<void(ReorderHandle::Drag)> setDragging,
             QWidget* parent);
    ~StackRow() override;

    void setOptions(Options options);
    [[nodiscard]] const Options& options() const { return options_; }
    [[nodiscard]] QWidget& content() const { return *content_; }
    [[nodiscard]] IconButton& eye() const { return *eye_; }
    [[nodiscard]] IconButton& removeButton() const { return *remove_; }
    /// The drag handle while the list shows one, else null.
    [[nodiscard]] ReorderHandle* handle() const;
    /// Whether the handle is drawn now (pointer over the row or the handle, or this row dragged).
    [[nodiscard]] bool handleShown() const;
    void setDragged(bool dragged);
    /// Puts the handle beside the row in the host's coordinates.
    void placeHandle();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void refreshHandle();

    Options options_;
    QWidget* content_;
    IconButton* eye_;
    IconButton* remove_;
    std::function<void(ReorderHandle::Drag)> setDragging_;
    QPointer<ReorderHandle> handle_;
    const QObject* watchedHandle_ = nullptr;
    QGraphicsOpacityEffect* dim_;
    QGraphicsOpacityEffect* handleLook_;
    bool hovering_ = false;
    bool handleHovering_ = false;
    bool dragged_ = false;
};

/// A column of StackRows 8 points apart. A list may hold thousands of entries (a file from elsewhere
/// with 10,000 fills): with a binder, row widgets exist only while their row is in view (plus a few
/// either side) and are bound to their entry as they are made; without one, every row asked for is
/// made and kept.
class StackRows final : public QWidget {
public:
    static constexpr int spacing = 8;
    /// Rows built beyond each edge of the visible part.
    static constexpr int margin = 4;
    using Bind = std::function<void(StackRow& row, std::size_t displayIndex)>;

    /// `handleHost` holds the drag handles; `makeContent` builds a new row's content.
    StackRows(QWidget& handleHost, std::function<QWidget*()> makeContent, QWidget* parent = nullptr);

    /// Shows entry `displayIndex` in a row: run when a row is made and, for every built row, on each
    /// `setCount`. With a binder the rows out of view are dropped.
    void setBinder(Bind bind);
    /// Whether the row of an entry stays built out of view (an overlay open from it).
    std::function<bool(std::size_t displayIndex)> keeps;

    /// The number of entries; rows past it go, built rows are bound again.
    void setCount(std::size_t count);
    [[nodiscard]] std::size_t count() const { return count_; }
    /// The row of entry `displayIndex`, made (and bound) now when it is not built.
    [[nodiscard]] StackRow& row(std::size_t displayIndex) const;
    /// The row of an entry while built, else null.
    [[nodiscard]] StackRow* builtRow(std::size_t displayIndex) const;
    [[nodiscard]] std::size_t builtCount() const { return rows_.size(); }
    /// Each built row with its entry index, in order.
    void forEachBuilt(const std::function<void(std::size_t displayIndex, StackRow& row)>& visit) const;
    [[nodiscard]] const ReorderHandle::Drag& dragging() const { return dragging_; }
    /// Builds the rows in view and, with a binder, drops the others.
    void updateRows();

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    StackRow& build(std::size_t displayIndex) const;
    void place(std::size_t displayIndex, StackRow& row) const;
    void setDragging(ReorderHandle::Drag drag);
    void relayout();
    void scheduleUpdate();

    QWidget& handleHost_;
    std::function<QWidget*()> makeContent_;
    Bind bind_;
    std::size_t count_ = 0;
    mutable std::map<std::size_t, StackRow*> rows_;
    ReorderHandle::Drag dragging_;
    bool scheduled_ = false;
    QMetaObject::Connection scrolling_;
};

} // namespace pelto
