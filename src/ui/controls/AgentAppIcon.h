#pragma once

// The small app icon of a coding agent: a rounded tile in the tool's colour with a mark on it, or a
// panel-coloured tile with the "more" glyph for agents the application does not know. The marks are
// plain geometric placeholders drawn in a 24-unit box; each tool's tile colour, ink and mark scale
// tell them apart.

#include "editor/AgentSetup.h"

#include <QWidget>

#include <map>
#include <string>

class QPainter;
class QPainterPath;

namespace pelto {

class Path;

class AgentAppIcon final : public QWidget {
public:
    struct Mark {
        /// SVG path data in a 24 × 24 box.
        std::string d;
        /// Side of the mark relative to the icon's side.
        double scale = 0;
        bool evenOdd = false;
    };

    /// One mark for every agent but `other`; built once.
    [[nodiscard]] static const std::map<AgentSetup::Agent, Mark>& marks();
    /// The parsed marks by their path data; data that does not parse has no entry. Built once, on
    /// first use, from any thread.
    [[nodiscard]] static const std::map<std::string, Path>& paths();

    /// A mark's path fitted into `rect`: scaled uniformly by min(width, height) / 24 and anchored at
    /// its top-left corner.
    [[nodiscard]] static QPainterPath fitted(const Path& mark, const QRectF& rect);
    /// The square the mark of `agent` is framed in, centred in an icon at `rect`; empty for `other`.
    [[nodiscard]] static QRectF markRect(AgentSetup::Agent agent, const QRectF& rect);
    [[nodiscard]] static double cornerRadius(double size) { return 0.225 * size; }

    /// Draws the icon of `agent` into the square `rect`; token colours resolve against `widget`.
    /// `mark` replaces the agent's own mark (the caller's, for a mark of its own).
    static void paint(QPainter& painter, const QRectF& rect, AgentSetup::Agent agent, const QWidget& widget,
                      const Mark* mark = nullptr);

    AgentAppIcon(AgentSetup::Agent agent, double size, QWidget* parent = nullptr);
    [[nodiscard]] AgentSetup::Agent agent() const { return agent_; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AgentSetup::Agent agent_;
    double size_;
};

} // namespace pelto
