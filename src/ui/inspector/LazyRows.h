#pragma once

// A column of rows of one height whose widgets exist only while their row is on screen (plus a few
// rows either side): the instance properties of a component can number in the thousands in a file
// from elsewhere, and a widget per row would stall every refresh. Rows are made by `make` when they
// scroll into view and dropped when they leave it, except a row holding the keyboard focus.

#include <QWidget>

#include <cstddef>
#include <functional>
#include <map>

namespace pelto {

class LazyRows final : public QWidget {
public:
    static constexpr int rowHeight = 32;
    static constexpr int spacing = 8;
    /// Rows built beyond each edge of the visible part.
    static constexpr int margin = 4;

    explicit LazyRows(std::function<QWidget*(std::size_t)> make, QWidget* parent = nullptr);

    /// Drops every row and shows `count` new ones.
    void reset(std::size_t count);
    [[nodiscard]] std::size_t count() const { return count_; }
    /// The built row at `index`, or null while it is not built.
    [[nodiscard]] QWidget* row(std::size_t index) const;
    [[nodiscard]] std::size_t builtCount() const { return rows_.size(); }
    /// Builds the rows now visible and drops the others.
    void updateRows();
    /// Makes the built row at `index` again (a row not built is left to be made when it shows).
    void remake(std::size_t index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void drop(std::map<std::size_t, QWidget*>::iterator at);
    void scheduleUpdate();

    std::function<QWidget*(std::size_t)> make_;
    std::size_t count_ = 0;
    std::map<std::size_t, QWidget*> rows_;
    bool scheduled_ = false;
    QMetaObject::Connection scrolling_;
};

} // namespace pelto
