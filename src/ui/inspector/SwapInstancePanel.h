#pragma once

// The floating panel in which a person picks the component an instance should use: the swap targets
// by folder with a back row, a search that lists matches across folders, arrow keys and Return, a
// thumbnail per row, and rows that drag onto the canvas as a component. Picking only hands the
// component to `onPick`; the opener decides what happens. The list paints only the rows in view and
// asks thumbnails only for them, so ten thousand components scroll as fast as ten.

#include "core/model/NodeID.h"
#include "ui/inspector/SwapIndex.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QScrollBar;

namespace pelto {

class Editor;
class OverlaySearchRow;
class ThumbnailStore;

class SwapInstancePanel final : public QWidget {
public:
    static constexpr int width = 256;
    static constexpr int folderRowHeight = 32;
    static constexpr int itemRowHeight = 56;
    static constexpr int maxListHeight = 392;

    struct Shown {
        std::vector<std::string> folders;
        std::vector<SwapIndex::Entry> items;
        bool browsing = true;
    };
    /// The rows for `entries` at folder `path` under `query` (spaces and tabs around it ignored).
    [[nodiscard]] static Shown visible(const std::vector<SwapIndex::Entry>& entries,
                                       const std::vector<std::string>& path, const std::string& query);
    /// The list's height for F folder rows and I item rows.
    [[nodiscard]] static int listHeight(std::size_t folders, std::size_t items);

    SwapInstancePanel(Editor& editor, std::optional<NodeID> current, std::vector<NodeID> preferred,
                      std::function<void(NodeID)> onPick, QWidget* parent = nullptr);
    ~SwapInstancePanel() override;

    [[nodiscard]] Shown shownRows();
    [[nodiscard]] std::vector<std::string> effectivePath();
    [[nodiscard]] std::optional<int> keyed() const { return keyed_; }
    void setQuery(const QString& query);
    void move(int step);
    void activate();
    /// Browses `path` (explicitly, so the current component no longer decides the folder).
    void setPath(std::vector<std::string> path);
    /// What picking an entry hands on: a set's variant that keeps the current one's name.
    [[nodiscard]] NodeID target(const SwapIndex::Entry& entry) const;
    [[nodiscard]] SwapIndex::Index& index() { return index_; }
    [[nodiscard]] QWidget& list() const;
    [[nodiscard]] QWidget& backRow() const;
    [[nodiscard]] OverlaySearchRow& search() const { return *search_; }
    /// The number of list rows the last paint drew.
    [[nodiscard]] int paintedRows() const;
    [[nodiscard]] QScrollBar& scrollBar() const;

    void refresh();

private:
    class List;
    class BackRow;
    void setKeyed(std::optional<int> keyed);
    [[nodiscard]] std::optional<NodeID> currentKey() const;
    void pick(const SwapIndex::Entry& entry);

    Editor& editor_;
    std::optional<NodeID> current_;
    std::vector<NodeID> preferred_;
    std::function<void(NodeID)> onPick_;
    std::string query_;
    std::optional<std::vector<std::string>> path_;
    std::optional<int> keyed_;
    SwapIndex::Index index_;
    ThumbnailStore* thumbs_;
    OverlaySearchRow* search_;
    BackRow* back_;
    List* list_;
    QLabel* message_;
};

} // namespace pelto
