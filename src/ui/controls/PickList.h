#pragma once

// The searchable one-choice list shown in floating overlays: a search field, the items filtered and
// grouped under headings, an empty text, and an optional footer action. It reports the id of the
// clicked row and never closes itself (the caller's pick, or the overlay stack, does). It has no
// keyboard selection: typing goes to the search field and rows are chosen by clicking.

#include "core/model/Paint.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QScrollArea;

namespace pelto {

class ListMessage;
class OverlaySearchRow;
class PickRows;

struct PickItem {
    QString id;
    QString title;
    QString subtitle = {};
    std::optional<QString> symbol = {};
    /// Drawn as a small round chip; takes precedence over `symbol`.
    std::optional<Paint> swatch = {};
    bool isSelected = false;
    QString group = {};

    friend bool operator==(const PickItem&, const PickItem&) = default;
};

/// The sizes and headings of one kind of pick list; the defaults are the floating lists' own.
struct PickListMetrics {
    int rowHeight = 28;
    int maximumHeight = 320;
    /// Added to the rows and headings: 12 for the floating lists (their short list scrolls by 4
    /// points, as it always has), the whole 16 of the padding otherwise.
    int padding = 12;
    /// The heading over items without a folder. With it every run of items starts under a heading,
    /// those without a folder included; without it only folders get headings, and only when there
    /// is more than one group.
    std::optional<QString> ungroupedHeading = {};
    /// Headings in the strong body font rather than the medium one.
    bool strongHeadings = false;
    /// Swatches as squares of 16 points rather than circles of 14.
    bool squareSwatches = false;
    /// The empty text only while the query is empty, "No results" for any query; otherwise the
    /// empty text whenever the list has no items at all.
    bool emptyTextFollowsQuery = false;
};

class PickList final : public QWidget {
public:
    static constexpr int rowHeight = 28;
    static constexpr int headingHeight = 32;
    static constexpr int maximumHeight = 320;

    struct Options {
        /// The search field's placeholder.
        QString title = {};
        std::vector<PickItem> items = {};
        QString emptyText = {};
        std::optional<std::pair<QString, std::function<void()>>> footer = {};
        std::optional<QString> header = {};
        QString initialQuery = {};
        std::function<void(const QString&)> onPick = {};
        PickListMetrics metrics = {};
    };

    explicit PickList(Options options, QWidget* parent = nullptr);
    ~PickList() override;

    /// The items whose title, subtitle or group contains the query (trimmed of spaces and tabs, ignoring
    /// case, however its accents are written), in their order; every item for an empty query.
    [[nodiscard]] static std::vector<PickItem> filter(const std::vector<PickItem>& items,
                                                      const QString& query);
    /// Ungrouped items first, then each group in the order its first item appears.
    [[nodiscard]] static std::vector<PickItem> grouped(const std::vector<PickItem>& items);
    /// Whether a heading is drawn before item `index`.
    [[nodiscard]] static bool heading(std::size_t index, const std::vector<PickItem>& items, bool grouped);
    /// Whether a list of these (filtered, grouped) items shows headings: more than one distinct group.
    [[nodiscard]] static bool isGrouped(const std::vector<PickItem>& items);
    /// min(28 n + 32 h + 12, 320) for n rows and h headings.
    [[nodiscard]] static int listHeight(std::size_t rows, std::size_t headings);
    /// The same for a list of other metrics: min(row n + 32 h + padding, maximum).
    [[nodiscard]] static int listHeight(std::size_t rows, std::size_t headings,
                                        const PickListMetrics& metrics);

    void setQuery(const QString& query);
    /// Replaces the listed items in place: the query, the scroll position and the hovered row (while
    /// still listed) stay, so a list that follows the document does not jump under the pointer.
    void setItems(std::vector<PickItem> items);
    [[nodiscard]] const std::vector<PickItem>& items() const { return options_.items; }
    [[nodiscard]] const QString& query() const { return query_; }
    [[nodiscard]] OverlaySearchRow& searchRow() const { return *search_; }
    /// The list's scroll area; hidden while the filtered list is empty.
    [[nodiscard]] QScrollArea& scrollArea() const { return *scroll_; }
    [[nodiscard]] const QWidget& rowsView() const;
    /// What is shown in place of the list, or empty while the list shows.
    [[nodiscard]] QString shownEmptyText() const;
    [[nodiscard]] std::optional<QString> hovered() const;
    /// The footer button, or null.
    [[nodiscard]] QWidget* footerButton() const { return footer_; }
    [[nodiscard]] QString footerIcon() const;
    /// The row rectangle of `id` in the rows view, when listed.
    [[nodiscard]] std::optional<QRect> rowRect(const QString& id) const;
    /// The heading rectangles in the rows view, top to bottom.
    [[nodiscard]] std::vector<QRect> headingRects() const;

private:
    friend class PickRows;
    void refresh();

    Options options_;
    QString query_;
    OverlaySearchRow* search_;
    QScrollArea* scroll_;
    PickRows* rows_;
    ListMessage* empty_;
    QWidget* footer_ = nullptr;
};

} // namespace pelto
