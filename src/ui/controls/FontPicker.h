#pragma once

// The font family picker shown in a floating overlay: a search field, a kind menu and the families
// in the caller's order, each previewed in its own face. Arrow keys move a highlight, Return
// picks it (or the first match of a search), a click picks a row; the current family's row carries
// a button listing its styles when the caller takes styles. Kinds are classified off the main
// thread (FontKind.h); until that is done, only "All" lists anything.

#include "ui/controls/FontKind.h"

#include <QFont>
#include <QPainterPath>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QScrollArea;

namespace pelto {

class FormTextField;
class ListMessage;
class FontPickerRows;
class FontStylesButton;
template <typename T> class MenuField;
namespace MenuPanel {
class Session;
}

/// How each family previews its own name: a font (main thread) or ready outlines of the name (any
/// thread; the picker's rows are filled from these, made beside the classification off the main
/// thread, so opening a picker never waits for font files to load).
struct FontPreview {
    /// A family's name in its own face, as outlines: the baseline at y 0, the pen starting at x 0.
    struct Face {
        QPainterPath text;
        /// "…" in the same face, for names cut to fit.
        QPainterPath ellipsis;
        double ellipsisWidth = 0;
        /// Where the name's first n UTF-16 units end, for n = 1 … length; infinite where n units would
        /// end inside a surrogate pair.
        std::vector<double> ends;
        double ascent = 0;
        double descent = 0;
    };

    /// The face of `family` at `size`, made on this thread (any thread) unless a process-wide cache
    /// under its own lock has it; null when the family is not installed or its font cannot draw its
    /// own name (the caller then uses the body font). Failures are cached too.
    [[nodiscard]] static std::shared_ptr<const Face> face(const QString& family, double size);
    /// The cached face without making one: none when not yet made.
    [[nodiscard]] static std::optional<std::shared_ptr<const Face>> cachedFace(const QString& family,
                                                                               double size);
    /// Fills `face` in `ink` inside `rect`, vertically centred on its line, cut with "…" when too
    /// wide.
    static void paint(QPainter& painter, const Face& face, const QRectF& rect, const QColor& ink);

    /// The family's font at `size`, when the family exists and draws every UTF-16 unit of its own
    /// name; none otherwise. Main thread only (cached without a lock).
    [[nodiscard]] static std::optional<QFont> font(const QString& family, double size);
    /// Whether `font` itself (not a fallback) has a glyph for every UTF-16 unit of `text`.
    [[nodiscard]] static bool draws(const QString& text, const QFont& font);
    /// The cache key: "Inter|12.0".
    [[nodiscard]] static QString key(const QString& family, double size);
};

class FontPicker final : public QWidget {
public:
    static constexpr int rowHeight = 32;
    static constexpr int listPadding = 8;
    static constexpr int maximumListHeight = 384;

    struct Options {
        std::optional<QString> current = {};
        QString title = {};
        bool showsHeader = false;
        std::vector<QString> families = {};
        std::function<void(const QString&)> onPick = {};
        /// Without it there is no styles button.
        std::function<void(const QString& family, const QString& style)> onPickStyle = {};
        /// Closes the hosting overlay.
        std::function<void()> close = {};
    };

    FontPicker(MenuPanel::Session& menus, Options options, QWidget* parent = nullptr);
    ~FontPicker() override;

    /// The families shown for a query and kind, in the caller's order: the name contains the
    /// trimmed, lower-cased query, and the kind is `all` or the family's cached kind.
    [[nodiscard]] static std::vector<QString> listed(const std::vector<QString>& families,
                                                     const QString& query, FontKind kind);
    /// min(count × 32 + 16, 384).
    [[nodiscard]] static int listHeight(std::size_t count);

    [[nodiscard]] const Options& options() const { return options_; }
    [[nodiscard]] const QString& query() const { return query_; }
    void setQuery(const QString& query);
    [[nodiscard]] FontKind kind() const { return kind_; }
    void setKind(FontKind kind);
    [[nodiscard]] const std::optional<QString>& highlighted() const { return highlighted_; }
    [[nodiscard]] bool isSorted() const { return sorted_; }
    /// The families listed now.
    [[nodiscard]] const std::vector<QString>& list() const { return list_; }

    /// Return in the search field.
    void submit();
    /// Up (-1) and Down (+1).
    void move(int delta);

    [[nodiscard]] FormTextField& searchField() const { return *search_; }
    [[nodiscard]] MenuField<FontKind>& kindField() const { return *kindField_; }
    [[nodiscard]] QScrollArea& scrollArea() const { return *scroll_; }
    [[nodiscard]] const QWidget& rowsView() const;
    /// What stands in place of the list ("Sorting fonts…", "No fonts found"), or empty.
    [[nodiscard]] QString shownText() const;
    /// The row of `family` in the rows view, when listed.
    [[nodiscard]] std::optional<QRect> rowRect(const QString& family) const;
    /// The styles button of the current row, when shown.
    [[nodiscard]] FontStylesButton* stylesButton() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend class FontPickerRows;
    void refresh();
    void setHighlighted(std::optional<QString> family);
    void choose(const QString& family);
    void scrollToRow(const QString& family, bool centre);

    MenuPanel::Session& menus_;
    Options options_;
    QString query_;
    FontKind kind_ = FontKind::all;
    std::optional<QString> highlighted_;
    bool sorted_ = false;
    bool centred_ = false;
    std::vector<QString> list_;
    FormTextField* search_;
    MenuField<FontKind>* kindField_;
    ListMessage* message_;
    QScrollArea* scroll_;
    FontPickerRows* rows_;
};

/// The "more" button on the current row: a menu of the family's styles, 4 below it.
class FontStylesButton final : public QWidget {
public:
    static constexpr int side = 16;

    FontStylesButton(MenuPanel::Session& menus, QWidget* parent = nullptr);
    void setFamily(const QString& family) { family_ = family; }
    [[nodiscard]] const QString& family() const { return family_; }
    std::function<void(const QString& style)> onPick;
    [[nodiscard]] QMenu* lastMenu() const { return menu_.get(); }
    [[nodiscard]] QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    MenuPanel::Session& menus_;
    QString family_;
    std::unique_ptr<QMenu> menu_;
};

} // namespace pelto
