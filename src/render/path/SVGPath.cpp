#include "render/path/SVGPath.h"

#include "base/DecimalText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace pelto::SVGPath {

namespace {

bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isCommand(char c) {
    switch (c) {
    case 'M':
    case 'm':
    case 'L':
    case 'l':
    case 'H':
    case 'h':
    case 'V':
    case 'v':
    case 'C':
    case 'c':
    case 'S':
    case 's':
    case 'Q':
    case 'q':
    case 'T':
    case 't':
    case 'A':
    case 'a':
    case 'Z':
    case 'z':
        return true;
    default:
        return false;
    }
}

// The read cursor over the data's bytes. Borrows the data for the parse only.
class Tokens {
public:
    explicit Tokens(std::string_view data) : data_(data) {}

    void skipSeparators() {
        while (pos_ < data_.size() && isSeparator(data_[pos_]))
            ++pos_;
    }
    [[nodiscard]] bool atEnd() const { return pos_ >= data_.size(); }
    [[nodiscard]] char peek() const { return data_[pos_]; }
    void advance() { ++pos_; }

    // The next number, or nothing with the cursor back where the number would have started. A number
    // whose value does not fit a double (it would round to infinity) is not a number.
    std::optional<double> number() {
        skipSeparators();
        const std::size_t start = pos_;
        std::size_t p = pos_;
        bool negative = false;
        if (p < data_.size() && (data_[p] == '+' || data_[p] == '-')) {
            negative = data_[p] == '-';
            ++p;
        }
        const std::size_t mantissaStart = p;
        std::size_t integerDigits = 0;
        while (p < data_.size() && isDigit(data_[p])) {
            ++p;
            ++integerDigits;
        }
        std::size_t fractionDigits = 0;
        if (p < data_.size() && data_[p] == '.') {
            std::size_t q = p + 1;
            while (q < data_.size() && isDigit(data_[q])) {
                ++q;
                ++fractionDigits;
            }
            if (integerDigits > 0 || fractionDigits > 0)
                p = q;
        }
        if (integerDigits == 0 && fractionDigits == 0) {
            pos_ = start;
            return std::nullopt;
        }
        const std::size_t mantissaEnd = p;
        if (p < data_.size() && (data_[p] == 'e' || data_[p] == 'E')) {
            std::size_t q = p + 1;
            if (q < data_.size() && (data_[q] == '+' || data_[q] == '-'))
                ++q;
            if (q < data_.size() && isDigit(data_[q])) {
                while (q < data_.size() && isDigit(data_[q]))
                    ++q;
                p = q;
            }
        }
        const std::string_view text = data_.substr(mantissaStart, p - mantissaStart);
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc::result_out_of_range) {
            // Too small rounds to zero as the usual decimal conversion does; too large is refused.
            const std::size_t mantissaLength = mantissaEnd - mantissaStart;
            const std::string_view exponent =
                mantissaLength < text.size() ? text.substr(mantissaLength + 1) : std::string_view{};
            if (decimalOrder(text.substr(0, mantissaLength), exponent) > 0) {
                pos_ = start;
                return std::nullopt;
            }
            value = 0;
        } else if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
            pos_ = start;
            return std::nullopt;
        }
        pos_ = p;
        return negative ? -value : value;
    }

    // A single arc flag byte, 0 or 1, after optional separators.
    std::optional<bool> flag() {
        skipSeparators();
        if (atEnd() || (peek() != '0' && peek() != '1'))
            return std::nullopt;
        const bool value = peek() == '1';
        advance();
        return value;
    }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

bool isFinite(Point p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The elliptical arc from p1 to p2 as cubics. A zero radius, equal end points or an arc whose centre
// or angles cannot be computed in doubles (radii so large that their squares overflow) draw a straight
// line, so no segment count is ever taken from a non-finite angle.
void appendArc(Path& path, Point p1, double rx, double ry, double angleDegrees, bool largeArc, bool sweep,
               Point p2) {
    if (rx == 0 || ry == 0 || std::isnan(rx) || std::isnan(ry) || p1 == p2) {
        path.lineTo(p2);
        return;
    }
    const double phi = angleDegrees * std::numbers::pi / 180;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const double dx = (p1.x - p2.x) / 2, dy = (p1.y - p2.y) / 2;
    const double x1p = cosPhi * dx + sinPhi * dy;
    const double y1p = cosPhi * dy - sinPhi * dx;

    const double lambda = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
    const double s = lambda > 1 ? std::sqrt(lambda) : 1;
    rx = std::abs(rx) * s;
    ry = std::abs(ry) * s;

    const double a = rx * rx * y1p * y1p;
    const double b = ry * ry * x1p * x1p;
    double coef = a + b == 0 ? 0 : std::sqrt(std::max(rx * rx * ry * ry - a - b, 0.0) / (a + b));
    if (largeArc == sweep)
        coef = -coef;
    const double cxp = coef * rx * y1p / ry;
    const double cyp = -coef * ry * x1p / rx;
    const double cx = cosPhi * cxp - sinPhi * cyp + (p1.x + p2.x) / 2;
    const double cy = sinPhi * cxp + cosPhi * cyp + (p1.y + p2.y) / 2;

    const Point u = {(x1p - cxp) / rx, (y1p - cyp) / ry};
    const Point v = {(-x1p - cxp) / rx, (-y1p - cyp) / ry};
    const double theta1 = std::atan2(u.y, u.x);
    double deltaTheta = std::atan2(u.x * v.y - u.y * v.x, u.x * v.x + u.y * v.y);
    if (sweep && deltaTheta < 0)
        deltaTheta += 2 * std::numbers::pi;
    else if (!sweep && deltaTheta > 0)
        deltaTheta -= 2 * std::numbers::pi;

    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(theta1) || !std::isfinite(deltaTheta)) {
        path.lineTo(p2);
        return;
    }

    // |Δθ| ≤ 2π, so at most four segments.
    int n = static_cast<int>(std::ceil(std::abs(deltaTheta) / (std::numbers::pi / 2)));
    if (n < 2)
        n = 1;
    const double delta = deltaTheta / n;
    const double k = 4.0 / 3.0 * std::tan(delta / 4);
    auto at = [&](double theta) -> Point {
        return {cx + cosPhi * rx * std::cos(theta) - sinPhi * ry * std::sin(theta),
                cy + sinPhi * rx * std::cos(theta) + cosPhi * ry * std::sin(theta)};
    };
    auto tangent = [&](double theta) -> Point {
        return {-cosPhi * rx * std::sin(theta) - sinPhi * ry * std::cos(theta),
                -sinPhi * rx * std::sin(theta) + cosPhi * ry * std::cos(theta)};
    };
    std::array<std::array<Point, 3>, 4> segments{};
    for (int i = 0; i < n; ++i) {
        const double theta = theta1 + i * delta;
        const bool last = i == n - 1;
        const Point end = last ? p2 : at(theta + delta);
        const Point endTangent = tangent(last ? theta1 + deltaTheta : theta + delta);
        segments[static_cast<std::size_t>(i)] = {at(theta) + tangent(theta) * k, end - endTangent * k, end};
    }
    for (int i = 0; i < n; ++i) {
        const auto& seg = segments[static_cast<std::size_t>(i)];
        if (!isFinite(seg[0]) || !isFinite(seg[1])) {
            path.lineTo(p2);
            return;
        }
    }
    for (int i = 0; i < n; ++i) {
        const auto& seg = segments[static_cast<std::size_t>(i)];
        path.curveTo(seg[0], seg[1], seg[2]);
    }
}

std::size_t numberCount(char command) {
    switch (command) {
    case 'M':
    case 'm':
    case 'L':
    case 'l':
    case 'T':
    case 't':
        return 2;
    case 'H':
    case 'h':
    case 'V':
    case 'v':
        return 1;
    case 'C':
    case 'c':
        return 6;
    case 'S':
    case 's':
    case 'Q':
    case 'q':
        return 4;
    default:
        return 0;
    }
}

} // namespace

std::optional<Path> parse(std::string_view data) {
    Tokens tokens(data);
    Path path;
    Point current{}, subpathStart{};
    char previous = 0;
    Point lastCubicControl{}, lastQuadControl{};
    bool afterCubic = false, afterQuad = false;
    bool drawn = false;

    while (true) {
        tokens.skipSeparators();
        if (tokens.atEnd())
            break;
        char command = tokens.peek();
        if (isCommand(command)) {
            tokens.advance();
        } else if (previous != 0) {
            command = previous;
        } else {
            return std::nullopt;
        }
        const bool relative = command >= 'a' && command <= 'z';
        const Point origin = relative ? current : Point{};

        std::array<double, 7> n{};
        if (command == 'A' || command == 'a') {
            for (std::size_t i = 0; i < 3; ++i) {
                const std::optional<double> value = tokens.number();
                if (!value)
                    return std::nullopt;
                n[i] = *value;
            }
            const std::optional<bool> largeArc = tokens.flag();
            if (!largeArc)
                return std::nullopt;
            const std::optional<bool> sweep = tokens.flag();
            if (!sweep)
                return std::nullopt;
            n[3] = *largeArc ? 1 : 0;
            n[4] = *sweep ? 1 : 0;
            for (std::size_t i = 5; i < 7; ++i) {
                const std::optional<double> value = tokens.number();
                if (!value)
                    return std::nullopt;
                n[i] = *value;
            }
        } else {
            for (std::size_t i = 0; i < numberCount(command); ++i) {
                const std::optional<double> value = tokens.number();
                if (!value)
                    return std::nullopt;
                n[i] = *value;
            }
        }

        bool cubicNow = false, quadNow = false;
        switch (command) {
        case 'M':
        case 'm':
            current = origin + Point{n[0], n[1]};
            subpathStart = current;
            path.moveTo(current);
            break;
        case 'L':
        case 'l':
            current = origin + Point{n[0], n[1]};
            path.lineTo(current);
            break;
        case 'H':
        case 'h':
            current = {origin.x + n[0], current.y};
            path.lineTo(current);
            break;
        case 'V':
        case 'v':
            current = {current.x, origin.y + n[0]};
            path.lineTo(current);
            break;
        case 'C':
        case 'c': {
            const Point c1 = origin + Point{n[0], n[1]};
            const Point c2 = origin + Point{n[2], n[3]};
            current = origin + Point{n[4], n[5]};
            path.curveTo(c1, c2, current);
            lastCubicControl = c2;
            cubicNow = true;
            break;
        }
        case 'S':
        case 's': {
            const Point c1 = afterCubic ? current * 2 - lastCubicControl : current;
            const Point c2 = origin + Point{n[0], n[1]};
            current = origin + Point{n[2], n[3]};
            path.curveTo(c1, c2, current);
            lastCubicControl = c2;
            cubicNow = true;
            break;
        }
        case 'Q':
        case 'q': {
            const Point q = origin + Point{n[0], n[1]};
            current = origin + Point{n[2], n[3]};
            path.quadTo(q, current);
            lastQuadControl = q;
            quadNow = true;
            break;
        }
        case 'T':
        case 't': {
            const Point q = afterQuad ? current * 2 - lastQuadControl : current;
            current = origin + Point{n[0], n[1]};
            path.quadTo(q, current);
            lastQuadControl = q;
            quadNow = true;
            break;
        }
        case 'A':
        case 'a': {
            const Point end = origin + Point{n[5], n[6]};
            appendArc(path, current, n[0], n[1], n[2], n[3] != 0, n[4] != 0, end);
            current = end;
            break;
        }
        case 'Z':
        case 'z':
            path.close();
            current = subpathStart;
            break;
        default:
            return std::nullopt;
        }
        afterCubic = cubicNow;
        afterQuad = quadNow;
        if (command == 'Z' || command == 'z') {
            previous = 0;
        } else {
            previous = command == 'M' ? 'L' : command == 'm' ? 'l' : command;
            drawn = true;
        }
        if (!isFinite(current))
            return std::nullopt;
    }
    if (!drawn)
        return std::nullopt;
    for (Point p : path.points())
        if (!isFinite(p))
            return std::nullopt;
    return path;
}

} // namespace pelto::SVGPath
