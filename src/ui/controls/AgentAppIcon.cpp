#include "ui/controls/AgentAppIcon.h"

#include "ui/controls/ControlPaint.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/Sym.h"

#include "render/path/SVGPath.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace pelto {

using AgentSetup::Agent;

namespace {

QColor srgb(double r, double g, double b) {
    return QColor::fromRgbF(float(r), float(g), float(b));
}

QColor tileColor(Agent agent, const QWidget& widget) {
    switch (agent) {
    case Agent::claude:
        return srgb(0.851, 0.467, 0.341);
    case Agent::codex:
    case Agent::antigravity:
    case Agent::vsCode:
        return Qt::white;
    case Agent::cursor:
    case Agent::openCode:
    case Agent::copilot:
        return srgb(0.09, 0.09, 0.09);
    case Agent::other:
        break;
    }
    return tokenColor(DS::Color::panel, widget);
}

/// The ink of a mark over `square` (gradients run top to bottom of the mark).
QBrush markInk(Agent agent, const QRectF& square) {
    switch (agent) {
    case Agent::codex: {
        QLinearGradient g(square.topLeft(), square.bottomLeft());
        g.setColorAt(0, srgb(0.694, 0.655, 1));
        g.setColorAt(0.5, srgb(0.478, 0.616, 1));
        g.setColorAt(1, srgb(0.224, 0.255, 1));
        return g;
    }
    case Agent::antigravity: {
        QLinearGradient g(square.topLeft(), square.bottomLeft());
        g.setColorAt(0, srgb(1, 0.894, 0.196));
        g.setColorAt(0.35, srgb(0.988, 0.255, 0.239));
        g.setColorAt(0.6, srgb(0, 0.725, 0.361));
        g.setColorAt(1, srgb(0.192, 0.525, 1));
        return g;
    }
    case Agent::vsCode:
        return srgb(0, 0.478, 0.8);
    default:
        return QColor(Qt::white);
    }
}

} // namespace

const std::map<Agent, AgentAppIcon::Mark>& AgentAppIcon::marks() {
    // Neutral geometric marks: a star, an octagon ring, a pointer, a square frame, a triangle frame,
    // two eyes over a bar, and a bracket.
    static const std::map<Agent, Mark> table{
        {Agent::claude, {"M12 0 L14.5 9.5 L24 12 L14.5 14.5 L12 24 L9.5 14.5 L0 12 L9.5 9.5 Z", 0.68, false}},
        {Agent::codex,
         {"M7 0 H17 L24 7 V17 L17 24 H7 L0 17 V7 Z M9 6 H15 L18 9 V15 L15 18 H9 L6 15 V9 Z", 0.66, true}},
        {Agent::cursor, {"M2 1 L23 12 L2 23 L7 12 Z", 0.62, false}},
        {Agent::openCode, {"M0 0 H24 V24 H0 Z M6 6 H18 V18 H6 Z", 0.5, true}},
        {Agent::antigravity, {"M12 1 L23 22 H1 Z M12 9 L17 18 H7 Z", 0.66, true}},
        {Agent::copilot, {"M3 4 H10 V11 H3 Z M14 4 H21 V11 H14 Z M3 15 H21 V20 H3 Z", 0.64, false}},
        {Agent::vsCode, {"M17 0 L24 3 V21 L17 24 L6 14 L2 17 V7 L6 10 Z", 0.66, false}},
    };
    return table;
}

const std::map<std::string, Path>& AgentAppIcon::paths() {
    static const std::map<std::string, Path> table = [] {
        std::map<std::string, Path> out;
        for (const auto& [agent, mark] : marks())
            if (auto path = SVGPath::parse(mark.d))
                out.emplace(mark.d, std::move(*path));
        return out;
    }();
    return table;
}

QPainterPath AgentAppIcon::fitted(const Path& mark, const QRectF& rect) {
    // The icon renderer fits a 16-unit box; a 24-unit box is the same fit over two thirds of the side.
    return AppIcons::pathIn(mark, QRectF(rect.topLeft(), rect.size() * (16.0 / 24.0)));
}

QRectF AgentAppIcon::markRect(Agent agent, const QRectF& rect) {
    const auto it = marks().find(agent);
    if (it == marks().end())
        return {};
    const double side = std::min(rect.width(), rect.height()) * it->second.scale;
    return {rect.center().x() - side / 2, rect.center().y() - side / 2, side, side};
}

void AgentAppIcon::paint(QPainter& painter, const QRectF& rect, Agent agent, const QWidget& widget,
                         const Mark* mark) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double size = std::min(rect.width(), rect.height());
    const QRectF tile(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size);
    fillRounded(painter, tile, cornerRadius(size), tileColor(agent, widget));

    const auto own = marks().find(agent);
    if (!mark && own != marks().end())
        mark = &own->second;
    if (mark) {
        const double side = size * mark->scale;
        const QRectF square(tile.center().x() - side / 2, tile.center().y() - side / 2, side, side);
        const auto parsed = paths().find(mark->d);
        std::optional<Path> local;
        if (parsed == paths().end())
            local = SVGPath::parse(mark->d); // a caller's mark; the table's own are parsed once
        const Path* path = parsed != paths().end() ? &parsed->second : (local ? &*local : nullptr);
        if (path) {
            QPainterPath shape = fitted(*path, square);
            shape.setFillRule(mark->evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
            painter.fillPath(shape, markInk(agent, square));
        }
    } else {
        paintIconAt(painter, Sym::more, 0.5 * size, tile.center(),
                    tokenColor(DS::Color::textSecondary, widget));
    }
    if (agent != Agent::claude)
        strokeRoundedInside(painter, tile, cornerRadius(size), 1, tokenColor(DS::Color::border, widget));
    painter.restore();
}

AgentAppIcon::AgentAppIcon(Agent agent, double size, QWidget* parent)
    : QWidget(parent), agent_(agent), size_(size) {
    setFixedSize(sizeHint());
}

QSize AgentAppIcon::sizeHint() const {
    const int side = int(std::ceil(size_));
    return {side, side};
}

void AgentAppIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(0, 0, size_, size_), agent_, *this);
}

} // namespace pelto
