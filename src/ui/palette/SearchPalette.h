#pragma once

// The search palette: a panel on the window's top layer with a search field, a row of tabs and a list
// of sections (pages, components, pictures, commands, settings) kept by a `SearchModel`. Up and Down
// move the highlight (wrapping), Tab and Shift-Tab switch tabs, Return or a click runs the entry,
// hovering moves the highlight; Escape, a click outside, the focus leaving it or the application going
// inactive close it. At most one is open: opening another replaces it.
//
//     SearchPalette::show([&] { return catalogue(); }, window, SearchTab::all);

#include "ui/palette/SearchModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;
class QScrollArea;

namespace pelto {

class SearchPaletteList;

class SearchPalette final : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 560;
    static constexpr int panelHeight = 480;
    static constexpr int rowHeight = 36;

    /// Closes the open palette, if any, and opens one over `over`'s window.
    static SearchPalette* show(SearchModel::Provider items, QWidget* over, SearchTab tab);
    [[nodiscard]] static SearchPalette* current();

    ~SearchPalette() override;

    /// Hides the palette and gives up being `current`; it is deleted on a later turn.
    void dismiss();
    [[nodiscard]] SearchModel& model() { return *model_; }
    [[nodiscard]] QLineEdit& field() const { return *field_; }
    /// Where tab `index` of the model's tabs is drawn, in the palette's coordinates.
    [[nodiscard]] QRect tabRect(int index) const;
    /// The list's rows and headings, drawn; rows report their entry id under `rowAt`.
    [[nodiscard]] QWidget& list() const;
    /// The text shown when there are no sections ("" while there are).
    [[nodiscard]] QString emptyMessage() const;
    /// How many thumbnails the rows asked their entries for so far.
    [[nodiscard]] int thumbnailsMade() const;
    /// Brings the view up to the model after it changed.
    void refresh();
    /// A row was dragged out: the palette hides, the drag carries the entry's drag text as plain text,
    /// and the palette closes when the drop (or its cancel) ends the drag.
    void dragOut(const SearchItem& item);
    /// Runs the drag of `text`; Qt's drag when empty. Tests record instead.
    std::function<void(const QString& text)> performDrag;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    SearchPalette(SearchModel::Provider items, QWidget* window, SearchTab tab);
    void place();

    std::unique_ptr<SearchModel> model_;
    QLineEdit* field_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    SearchPaletteList* list_ = nullptr;
    bool dismissed_ = false;
};

} // namespace pelto
