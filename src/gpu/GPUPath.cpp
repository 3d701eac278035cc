#include "gpu/GPUPath.h"

#include "core/model/RectAlgebra.h"
#include "render/path/Path.h"

#include <algorithm>
#include <limits>

namespace pelto::GPU {

namespace {

// The cubic approximation of a quarter circle: handle length over radius.
constexpr double kappa = 0.5522847498;

const std::vector<Path::El>& emptyEls() {
    static const std::vector<Path::El> empty;
    return empty;
}

} // namespace

Path::Path(const pelto::Path& path, const AffineTransform& t) {
    auto els = std::make_shared<std::vector<El>>();
    els->reserve(std::max<std::size_t>(path.elementCount(), 10));
    constexpr double inf = std::numeric_limits<double>::infinity();
    double minX = inf, minY = inf, maxX = -inf, maxY = -inf;
    const auto grow = [&](Point p) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    };
    Point current{0, 0};
    for (const PathElement& e : path) {
        switch (e.verb) {
        case PathVerb::move:
        case PathVerb::line: {
            const Point p = t.apply(e.points[0]);
            els->push_back(e.verb == PathVerb::move ? El::move(p) : El::line(p));
            grow(p);
            current = p;
            break;
        }
        case PathVerb::quad: {
            const Point c = t.apply(e.points[0]);
            const Point end = t.apply(e.points[1]);
            const Point c1 = current + (c - current) * (2.0 / 3.0);
            const Point c2 = end + (c - end) * (2.0 / 3.0);
            els->push_back(El::cubic(c1, c2, end));
            grow(c1);
            grow(c2);
            grow(end);
            current = end;
            break;
        }
        case PathVerb::cubic: {
            const Point c1 = t.apply(e.points[0]);
            const Point c2 = t.apply(e.points[1]);
            const Point end = t.apply(e.points[2]);
            els->push_back(El::cubic(c1, c2, end));
            grow(c1);
            grow(c2);
            grow(end);
            current = end;
            break;
        }
        case PathVerb::close:
            els->push_back(El::close());
            break;
        }
    }
    els_ = std::move(els);
    bounds = minX <= maxX ? Rect{{minX, minY}, {maxX - minX, maxY - minY}} : Rect::null();
}

Path Path::rect(const Rect& r) {
    Path p;
    p.mutableEls().reserve(5);
    p.move({r.minX(), r.minY()});
    p.line({r.maxX(), r.minY()});
    p.line({r.maxX(), r.maxY()});
    p.line({r.minX(), r.maxY()});
    p.close();
    p.interior = r;
    return p;
}

Path Path::roundedRect(const Rect& r, double radius) {
    const double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    const double q = radius, k = kappa * radius;
    Path p;
    p.mutableEls().reserve(10);
    p.move({x0 + q, y0});
    p.line({x1 - q, y0});
    p.cubic({x1 - q + k, y0}, {x1, y0 + q - k}, {x1, y0 + q});
    p.line({x1, y1 - q});
    p.cubic({x1, y1 - q + k}, {x1 - q + k, y1}, {x1 - q, y1});
    p.line({x0 + q, y1});
    p.cubic({x0 + q - k, y1}, {x0, y1 - q + k}, {x0, y1 - q});
    p.line({x0, y0 + q});
    p.cubic({x0, y0 + q - k}, {x0 + q - k, y0}, {x0 + q, y0});
    p.close();
    p.interior = RectAlgebra::inset(r, 0.3 * radius, 0.3 * radius);
    if (p.interior->isNull())
        p.interior.reset();
    return p;
}

Path Path::ellipse(const Rect& r) {
    const double cx = r.midX(), cy = r.midY();
    const double rx = r.size.width / 2, ry = r.size.height / 2;
    Path p;
    p.mutableEls().reserve(6);
    p.move({cx + rx, cy});
    p.cubic({cx + rx, cy + kappa * ry}, {cx + kappa * rx, cy + ry}, {cx, cy + ry});
    p.cubic({cx - kappa * rx, cy + ry}, {cx - rx, cy + kappa * ry}, {cx - rx, cy});
    p.cubic({cx - rx, cy - kappa * ry}, {cx - kappa * rx, cy - ry}, {cx, cy - ry});
    p.cubic({cx + kappa * rx, cy - ry}, {cx + rx, cy - kappa * ry}, {cx + rx, cy});
    p.close();
    return p;
}

void Path::move(Point p) {
    mutableEls().push_back(El::move(p));
    bounds = RectAlgebra::united(bounds, p);
}

void Path::line(Point p) {
    mutableEls().push_back(El::line(p));
    bounds = RectAlgebra::united(bounds, p);
}

void Path::cubic(Point c1, Point c2, Point e) {
    mutableEls().push_back(El::cubic(c1, c2, e));
    bounds = RectAlgebra::united(RectAlgebra::united(RectAlgebra::united(bounds, c1), c2), e);
}

void Path::close() {
    mutableEls().push_back(El::close());
}

void Path::append(const Path& other) {
    if (!other.els().empty()) {
        std::vector<El>& els = mutableEls();
        const std::vector<El>& add = other.els();
        if (&els == &add) {
            const std::vector<El> copy = add;
            els.insert(els.end(), copy.begin(), copy.end());
        } else {
            els.insert(els.end(), add.begin(), add.end());
        }
    }
    bounds = RectAlgebra::united(bounds, other.bounds);
    interior.reset();
}

Point Path::lastPoint() const {
    const std::vector<El>& list = els();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        switch (it->kind) {
        case El::Kind::move:
        case El::Kind::line:
            return it->p0;
        case El::Kind::cubic:
            return it->p2;
        case El::Kind::close:
            break;
        }
    }
    return {0, 0};
}

const std::vector<Path::El>& Path::els() const {
    return els_ ? *els_ : emptyEls();
}

void Path::setEls(std::vector<El> els) {
    els_ = std::make_shared<std::vector<El>>(std::move(els));
}

std::vector<Path::El>& Path::mutableEls() {
    if (!els_)
        els_ = std::make_shared<std::vector<El>>();
    else if (els_.use_count() > 1)
        els_ = std::make_shared<std::vector<El>>(*els_);
    return *els_;
}

bool Path::operator==(const Path& other) const {
    return els() == other.els() && bounds == other.bounds && evenOdd == other.evenOdd &&
           interior == other.interior && key == other.key;
}

} // namespace pelto::GPU
