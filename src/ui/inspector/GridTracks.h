#pragma once

// The grid rows of the auto-layout block: column and row counts and, on demand, a list of tracks in
// which each track's sizing and size are edited. The list holds row widgets only for the rows in
// its window (at most `shownRows`, scrolled by a bar of its own), so a file with a huge track count
// opens its list as fast as one with three.

#include "core/model/AutoLayout.h"
#include "ui/controls/NumberEdit.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QScrollBar;

namespace pelto {

class IconButton;
class NumberField;
namespace MenuPanel {
class Session;
}

/// Keeps `count` tracks (clamped to 1...100): the surplus is cut, new ones copy the last track (or
/// `fallback` when there is none).
void resizeTracks(std::vector<GridTrack>& tracks, double count, const GridTrack& fallback);

/// What choosing a sizing does to a track: flex takes value 1, fixed turns a value of 1 or less into
/// 100, hug keeps it.
void setTrackSizing(GridTrack& track, GridTrackSizing sizing);

class GridTracks final : public QWidget {
public:
    /// The write road of the section: a named change of each selected frame's layout, committed on
    /// the commit phase.
    using SetLayout = std::function<void(const std::string&, NumberEdit::Phase, const std::function<void(AutoLayout&)>&)>;

    static constexpr int shownRows = 10;
    static constexpr int trackRowHeight = 32;
    static constexpr int trackSpacing = 4;

    GridTracks(MenuPanel::Session& menus, SetLayout setLayout, QWidget* parent = nullptr);

    void setTracks(const std::vector<GridTrack>& columns, const std::vector<GridTrack>& rows);
    [[nodiscard]] bool tracksOpen() const { return tracksOpen_; }
    void setTracksOpen(bool open);

    /// Column and row count edits: the count from each frame's own, resized; a count that is not
    /// finite is ignored.
    void editCount(const NumberEdit& edit, bool columns);

    [[nodiscard]] NumberField& columnCount() const { return *columnCount_; }
    [[nodiscard]] NumberField& rowCount() const { return *rowCount_; }
    [[nodiscard]] IconButton& listButton() const { return *listButton_; }
    /// The track row widgets that exist (only those in the list's window).
    [[nodiscard]] int builtRows() const;
    [[nodiscard]] int firstShownTrack() const;
    [[nodiscard]] QScrollBar& scrollBar() const { return *bar_; }
    /// The label of list position `index`: "C1"…, then "R1"….
    [[nodiscard]] QString trackLabel(std::size_t index) const;

private:
    class TrackRow;
    void relayoutList();
    void placeRows();
    void bindRows();
    void editTrack(std::size_t index, const std::function<void(GridTrack&)>& change, NumberEdit::Phase phase);

    MenuPanel::Session& menus_;
    SetLayout setLayout_;
    std::vector<GridTrack> columns_;
    std::vector<GridTrack> rows_;
    bool tracksOpen_ = false;
    NumberField* columnCount_;
    NumberField* rowCount_;
    IconButton* listButton_;
    QWidget* list_;
    QScrollBar* bar_;
    std::vector<TrackRow*> pool_;
};

} // namespace pelto
