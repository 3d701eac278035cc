#pragma once

// The actions palette: a dark panel on the window's top layer with a search field above a list of
// commands. Typing ranks the commands by `PaletteScore`; Up, Down, Page Up and Page Down move the
// highlight; Return or a click runs the highlighted command one event-loop turn after the palette has
// gone; Escape, a click outside, the focus leaving it or the application going inactive close it. At
// most one is open: opening another replaces it.
//
//     ActionsPalette::show(items, window, QStringLiteral("Search keyboard shortcuts…"));

#include "ui/controls/SearchItem.h"

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <vector>

class QLineEdit;
class QScrollArea;

namespace pelto {

class ActionsPaletteList;

class ActionsPalette final : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 540;
    static constexpr int rowHeight = 30;
    static constexpr int visibleRows = 12;
    static constexpr int pageRows = 12;
    /// Asked again after a command that keeps the palette open ran, so switches show their new state.
    using Refresh = std::function<std::vector<SearchItem>()>;

    /// Closes the open palette, if any, and opens one over `over`'s window listing `items`.
    static ActionsPalette* show(std::vector<SearchItem> items, QWidget* over, const QString& placeholder,
                                Refresh refresh = {});
    /// The palette on screen, if any.
    [[nodiscard]] static ActionsPalette* current();
    /// The panel's height for `rows` listed entries (at least one row, at most twelve).
    [[nodiscard]] static int heightFor(std::size_t rows);
    /// How many times a palette refused to run a disabled entry (each time with the system beep).
    [[nodiscard]] static int beepCount();
    /// A key spec as the menus of this platform show it: "⇧⌘Z" → "Shift+Ctrl+Z".
    [[nodiscard]] static QString displayShortcut(const std::string& spec);

    ~ActionsPalette() override;

    /// Hides the palette and gives up being `current`; it is deleted on a later turn.
    void dismiss();
    [[nodiscard]] QLineEdit& field() const { return *field_; }
    /// The entries listed now, in display order (positions in the given list).
    [[nodiscard]] const std::vector<std::size_t>& shown() const { return shown_; }
    [[nodiscard]] const SearchItem& item(std::size_t position) const { return all_[position]; }
    /// The highlighted row, −1 when none.
    [[nodiscard]] int selectedRow() const { return selected_; }
    void setSelectedRow(int row);
    void moveSelection(int delta);
    void runSelected();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ActionsPalette(std::vector<SearchItem> items, QWidget* window, const QString& placeholder,
                   Refresh refresh);
    void filter();
    void place();
    void scrollToSelected();

    std::vector<SearchItem> all_;
    std::vector<std::size_t> shown_;
    int selected_ = -1;
    Refresh refresh_;
    QPointer<QWidget> over_;
    QLineEdit* field_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    ActionsPaletteList* list_ = nullptr;
    bool dismissed_ = false;
    friend class ActionsPaletteList;
};

} // namespace pelto
