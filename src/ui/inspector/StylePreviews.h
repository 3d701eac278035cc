#pragma once

// What a shared style looks like: the 144-point preview band of the create and edit overlays (a chip
// for a colour style, a text sample in the style's font, a card carrying the effects, a miniature of
// the guides), the guide miniature itself, and the font lookup of style previews and rows.

#include "core/model/LayoutGrid.h"
#include "core/model/Style.h"

#include <QFont>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <vector>

class QImage;
class QPainter;

namespace pelto {

class Editor;

/// A style's family and style name as a font: the family's member whose style name matches (case
/// ignored), else its "Regular", else its first; resolved once per family and style and kept. A family
/// the font library does not know gives that family when Qt confirms it has it, else the body font.
namespace StyleFonts {
[[nodiscard]] QFont font(const QString& family, const QString& style, double size);
/// How many times a family's members were looked at (one per family and style, not per call).
[[nodiscard]] int resolutions();
} // namespace StyleFonts

class GuidePreview final : public QWidget {
public:
    explicit GuidePreview(std::vector<LayoutGrid> grids, QWidget* parent = nullptr);
    void setGrids(std::vector<LayoutGrid> grids);

    /// The bands of a column or row guide in a W × H frame: at most 24; 6 points in from the ends,
    /// 4 apart, except that the gap shrinks (to 0 at the least) so that no band is under 1 point.
    [[nodiscard]] static std::vector<QRectF> bands(const LayoutGrid& grid, double width, double height);
    /// The positions of a square grid's lines along one side: 0, step, 2 × step … while ≤ length; the
    /// step is half the section size, at least 4.
    [[nodiscard]] static std::vector<double> gridLines(const LayoutGrid& grid, double length);
    static void paintGuides(QPainter& painter, const QRectF& frame, const std::vector<LayoutGrid>& grids);

    [[nodiscard]] QSize sizeHint() const override { return {112, 88}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<LayoutGrid> grids_;
};

class StylePreview final : public QWidget {
public:
    static constexpr int bandHeight = 144;
    static constexpr const char* sample = "Rag 123";

    StylePreview(Editor& editor, Style style, QWidget* parent = nullptr);
    void setStyle(Style style);
    [[nodiscard]] const Style& style() const { return style_; }

    /// The text sample's size: the font size within 8 … 44.
    [[nodiscard]] static double sampleSize(const TextStyle& text);
    /// Its tracking: the letter spacing in points, a percentage of the sample size.
    [[nodiscard]] static double tracking(const TextStyle& text);
    [[nodiscard]] static QString sampleText(const TextStyle& text);
    /// The sample's font: the style's font at the sample size, tracked, underlined or struck.
    [[nodiscard]] static QFont sampleFont(const TextStyle& text);
    /// The effect card (88 × 64 points, radius 16) with the visible effects, drawn at `ratio`.
    [[nodiscard]] static QImage effectCard(const std::vector<Effect>& effects, double ratio);

    [[nodiscard]] QSize sizeHint() const override { return {240, bandHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Editor& editor_;
    Style style_;
};

} // namespace pelto
