#pragma once

// A layout that places its children left to right and starts a new line when the next one does not
// fit, for rows of chips and swatches whose count the content decides.

#include <QLayout>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

namespace pelto {

/// Left-to-right placement that starts a new line when the next child does not fit; the first child of
/// a line never moves down, however wide.
class WrapRow final : public QLayout {
public:
    /// One frame per child size, in order, for a width (infinity: one line).
    [[nodiscard]] static std::vector<QRectF> arrange(const std::vector<QSizeF>& sizes, double width,
                                                     double spacing);
    /// The size `arrange` reports: the given width (or the widest line without one) by the lowest bottom.
    [[nodiscard]] static QSizeF measure(const std::vector<QSizeF>& sizes, std::optional<double> width,
                                        double spacing);

    explicit WrapRow(double spacing, QWidget* parent = nullptr);
    ~WrapRow() override;

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override { return int(items_.size()); }
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    [[nodiscard]] QSize sizeHint() const override;
    /// The widest child by the height of one child per line: the row wraps rather than holding every
    /// child on one line.
    [[nodiscard]] QSize minimumSize() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    [[nodiscard]] std::vector<QSizeF> sizes() const;
    double spacing_;
    std::vector<QLayoutItem*> items_;
};

} // namespace pelto
