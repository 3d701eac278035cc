#include "ui/foundation/AppIcons.h"

#include "render/path/SVGPath.h"
#include "ui/foundation/IconSet.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>

namespace pelto::AppIcons {

namespace {

const IconSet::Entry* findIn(std::span<const IconSet::Entry> entries, std::string_view name) {
    const auto it = std::lower_bound(entries.begin(), entries.end(), name,
                                     [](const IconSet::Entry& e, std::string_view n) { return e.name < n; });
    return it != entries.end() && it->name == name ? &*it : nullptr;
}

const IconSet::Entry* find(std::string_view name) {
    return findIn(IconSet::entries(), name);
}

/// The text after `marker` up to the next double quote; nothing without the marker or the quote.
std::optional<std::string_view> attribute(std::string_view element, std::string_view marker) {
    const std::size_t at = element.find(marker);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t begin = at + marker.size();
    const std::size_t end = element.find('"', begin);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    return element.substr(begin, end - begin);
}

struct Cache {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<const Parts>, std::less<>> parts;
};

Cache& cache() {
    static Cache instance;
    return instance;
}

} // namespace

bool isCustom(std::string_view name) {
    // The program's own set only: a platform symbol that has stand-in art is still a platform symbol.
    return findIn(IconSet::entries(), name) != nullptr;
}

std::optional<std::string_view> svg(std::string_view name) {
    if (const IconSet::Entry* entry = find(name)) {
        return entry->svg;
    }
    return std::nullopt;
}

Parts parse(std::string_view source) {
    constexpr std::string_view open = "<path";
    constexpr std::string_view close = "/>";
    Parts parts;
    std::string_view rest = source;
    while (true) {
        const std::size_t start = rest.find(open);
        if (start == std::string_view::npos) {
            break;
        }
        const std::size_t end = rest.find(close, start + open.size());
        if (end == std::string_view::npos) {
            break;
        }
        const std::string_view element = rest.substr(start + open.size(), end - start - open.size());
        rest = rest.substr(end + close.size());
        const std::optional<std::string_view> data = attribute(element, " d=\"");
        if (!data) {
            continue;
        }
        std::optional<Path> path = SVGPath::parse(*data);
        if (!path) {
            continue;
        }
        const bool evenOdd =
            attribute(element, " fill-rule=\"") == std::optional<std::string_view>("evenodd");
        parts.push_back(Part{std::move(*path), evenOdd});
    }
    return parts;
}

std::shared_ptr<const Parts> parts(std::string_view name) {
    Cache& c = cache();
    const std::lock_guard guard(c.lock);
    if (const auto it = c.parts.find(name); it != c.parts.end()) {
        return it->second;
    }
    const IconSet::Entry* entry = find(name);
    if (entry == nullptr) {
        return nullptr;
    }
    auto parsed = std::make_shared<const Parts>(parse(entry->svg));
    c.parts.emplace(std::string(name), parsed);
    return parsed;
}

double side(double pointSize) {
    return std::round(pointSize * artSize / 14);
}

QPainterPath pathIn(const Path& path, const QRectF& rect) {
    const double scale = std::min(rect.width(), rect.height()) / artSize;
    const auto at = [&](Point p) { return QPointF(rect.x() + p.x * scale, rect.y() + p.y * scale); };
    QPainterPath out;
    for (const PathElement& e : path) {
        switch (e.verb) {
        case PathVerb::move:
            out.moveTo(at(e.points[0]));
            break;
        case PathVerb::line:
            out.lineTo(at(e.points[0]));
            break;
        case PathVerb::quad:
            out.quadTo(at(e.points[0]), at(e.points[1]));
            break;
        case PathVerb::cubic:
            out.cubicTo(at(e.points[0]), at(e.points[1]), at(e.points[2]));
            break;
        case PathVerb::close:
            out.closeSubpath();
            break;
        }
    }
    return out;
}

bool paint(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& color) {
    const std::shared_ptr<const Parts> icon = parts(name);
    if (!icon) {
        return false;
    }
    const double s = std::min(rect.width(), rect.height());
    const QRectF square(rect.center().x() - s / 2, rect.center().y() - s / 2, s, s);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (const Part& part : *icon) {
        QPainterPath path = pathIn(part.path, square);
        path.setFillRule(part.evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
        painter.drawPath(path);
    }
    painter.restore();
    return true;
}

std::optional<QImage> image(std::string_view name, double pointSize, double scale,
                            std::optional<QColor> color) {
    if (!parts(name)) {
        return std::nullopt;
    }
    const double s = side(pointSize);
    const int pixels = std::max(1, static_cast<int>(std::ceil(s * scale)));
    QImage out(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(scale);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    paint(painter, name, QRectF(0, 0, s, s), color.value_or(QColor(Qt::black)));
    return out;
}

} // namespace pelto::AppIcons
