#pragma once

// The content of Home: the items of the shown place as a grid of cards or a list of rows, each one
// custom-drawn scroll view that paints only what is visible, or the empty state of the place. Clicks,
// menus, drags and drops go through a click catcher per item and `HomeItemActions`. Pictures come
// from the thumbnail cache and are asked for only while their card or row is on screen.

#include "ui/home/HomeClickCatcher.h"
#include "ui/home/HomeMenu.h"
#include "ui/home/HomeThumbnails.h"
#include "ui/home/HomeTypes.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPixmap>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QMimeData;

namespace pelto {

class DSFont;
class DocumentCache;
class EditorClock;
class HomeStore;

class HomeItemsView : public QAbstractScrollArea {
    Q_OBJECT
public:
    HomeItemsView(HomeStore& store, HomeThumbnails* thumbnails, DocumentCache* cache,
                  QWidget* parent = nullptr);
    ~HomeItemsView() override;

    /// Takes the store's items, selection and stars again.
    void refresh();
    /// The item under a point of the viewport, if any.
    [[nodiscard]] std::optional<std::size_t> itemAt(QPoint viewportPoint) const;
    /// An item's rectangle in viewport coordinates.
    [[nodiscard]] QRectF itemRect(std::size_t index) const;
    /// The picture shown for a file, once it came (tests).
    [[nodiscard]] std::optional<QImage> shownPicture(const HomeItem& item) const;
    /// The clickable rectangle of the empty state's button, when shown.
    [[nodiscard]] std::optional<QRectF> emptyButtonRect() const { return emptyButton_; }

    /// A picture that arrives from the renderer fades in over 0.15 s of `clock`; without a clock, and
    /// for a picture the cache already holds, it shows at once.
    void setMotionClock(std::shared_ptr<EditorClock> clock) { clock_ = std::move(clock); }

    /// The tag telling where a file lives, with its tooltip; none for Trash entries and unknown places.
    /// A file shared with others lives with them too, whichever folder holds this computer's copy.
    struct PlaceTag {
        QString title;
        QString help;
    };
    enum class Sharing { notShared, shared };
    [[nodiscard]] static std::optional<PlaceTag> placeTag(const HomeItem& item,
                                                          Sharing sharing = Sharing::notShared);
    /// The picture a drag of `count` items carries: the dragged card or row once per item, each 4
    /// points right of and below the one before, at most four deep.
    [[nodiscard]] static QPixmap stackedDragImage(const QPixmap& image, std::size_t count);

    /// Where this view's menus open.
    [[nodiscard]] HomeMenu::Presenter& menus() { return menus_; }

    /// The MIME type marking a drag that a Home view of this process started.
    static const char* homeDragType();

protected:
    /// Fills `rects_` (content coordinates) and `contentHeight_` for a viewport width.
    virtual void relayout(double width) = 0;
    virtual void paintItem(QPainter& painter, std::size_t index, const QRectF& rect) = 0;
    virtual void paintAbove(QPainter&) {}
    [[nodiscard]] virtual double topInset() const { return 0; }

    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    [[nodiscard]] bool isSelected(const HomeItem& item) const;
    /// The picture for a file item, asking the cache when none is held.
    [[nodiscard]] const QImage* picture(const HomeItem& item);
    void paintThumbnail(QPainter& painter, const HomeItem& item, const QRectF& rect, bool badge);
    void paintFolderPicture(QPainter& painter, const QRectF& rect, const DSFont& icon);
    /// Draws the place tag at the top-right corner of `picture` and remembers where, for its tooltip.
    void paintPlaceTag(QPainter& painter, const HomeItem& item, const QRectF& picture);

    HomeStore& store_;
    HomeThumbnails* thumbnails_;
    DocumentCache* cache_;
    std::vector<HomeItem> items_;
    std::vector<QRectF> rects_;
    double contentHeight_ = 0;
    std::optional<std::size_t> hovered_;
    std::optional<std::size_t> dropTarget_;
    /// The place tags drawn last, in viewport coordinates, with their tooltips.
    std::vector<std::pair<QRectF, QString>> tags_;

private:
    void fadeTick();
    void updateScrollRange();
    /// Prewarms the first listed files when they changed since the last prewarm and Home is shown.
    void prewarmListed();
    void prepareCatcher(std::size_t index);
    void startDrag(const std::vector<std::string>& paths, std::size_t index);
    void cancelHiddenRequests();
    void paintEmptyState(QPainter& painter);
    [[nodiscard]] std::vector<std::string> dragPaths(const QMimeData* mime, bool& fromHome) const;

    HomeClickCatcher catcher_;
    std::optional<std::size_t> pressed_;
    bool backgroundPressed_ = false;
    HomeClickCatcher dropCatcher_;
    std::optional<std::size_t> dropIndex_;
    std::map<std::string, QImage> pictures_;
    std::map<std::string, HomeThumbnails::Ticket> requests_;
    std::set<std::string> failed_;
    std::vector<std::string> prewarmed_;
    std::optional<QRectF> emptyButton_;
    bool emptyHovered_ = false;
    HomeMenu::Presenter menus_;
    std::shared_ptr<EditorClock> clock_;
    /// When each fading picture arrived.
    std::map<std::string, double> fades_;
    bool fadeTicking_ = false;
};

/// Cards in as many columns of at least 208 points as fit.
class HomeGrid final : public HomeItemsView {
    Q_OBJECT
public:
    using HomeItemsView::HomeItemsView;
    static constexpr double minimumColumn = 208, gap = 16, sidePadding = 24, footerHeight = 56;
    /// Columns for the width inside the side paddings.
    [[nodiscard]] static int columns(double innerWidth);

protected:
    void relayout(double width) override;
    void paintItem(QPainter& painter, std::size_t index, const QRectF& rect) override;
};

/// Rows with the columns Name, Location and a date.
class HomeList final : public HomeItemsView {
    Q_OBJECT
public:
    using HomeItemsView::HomeItemsView;
    static constexpr double rowHeight = 56, headerHeight = 33, locationWidth = 240, dateWidth = 152;

protected:
    void relayout(double width) override;
    void paintItem(QPainter& painter, std::size_t index, const QRectF& rect) override;
    void paintAbove(QPainter& painter) override;
    [[nodiscard]] double topInset() const override { return headerHeight; }
};

} // namespace pelto
