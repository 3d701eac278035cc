#include "ui/controls/NumberExpression.h"

#include "ui/controls/TextBlanks.h"

#include <QChar>
#include <QList>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace pelto::NumberExpression {

namespace {

// Text is read as Unicode scalar values: "×", "÷" and the minus sign U+2212 are single characters,
// and a digit of another script written outside the basic plane is still one numeric character.
using Text = std::u32string;

constexpr char32_t minusSign = 0x2212;
constexpr char32_t timesSign = 0x00D7;
constexpr char32_t divisionSign = 0x00F7;

Text toText(const QString& s) {
    const QList<uint> units = s.toUcs4();
    return Text(units.begin(), units.end());
}

Text lowered(Text s) {
    for (char32_t& c : s) {
        c = QChar::toLower(c);
    }
    return s;
}

Text trimmed(const Text& s) {
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && isBlank(s[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(s[end - 1])) {
        --end;
    }
    return s.substr(begin, end - begin);
}

bool endsWith(const Text& s, const Text& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

/// Removes the first unit suffix that ends `s` right after a number, a ")", ".", " " or "%".
Text stripUnit(Text s, const QString& unit) {
    const Text candidates[] = {lowered(toText(unit)), U"px", U"pt", U"deg", U"\u00B0"};
    for (const Text& suffix : candidates) {
        if (suffix.empty() || suffix == U"%" || !endsWith(s, suffix) || s.size() <= suffix.size()) {
            continue;
        }
        const char32_t before = s[s.size() - suffix.size() - 1];
        const bool numeric = QChar::isNumber(before);
        if (numeric || before == U')' || before == U'.' || before == U' ' || before == U'%') {
            return trimmed(s.substr(0, s.size() - suffix.size()));
        }
    }
    return s;
}

// The recursive-descent reader of one expression. Each rule returns nothing on failure, which ends
// the whole parse.
class Parser {
public:
    Parser(const Text& text, bool percentAllowed, double percentBase)
        : text_(text), percentAllowed_(percentAllowed), percentBase_(percentBase) {}

    /// The whole text as one expression followed only by spaces.
    std::optional<double> whole() {
        const std::optional<double> value = expr();
        skipSpaces();
        if (!value || position_ != text_.size()) {
            return std::nullopt;
        }
        return value;
    }

    [[nodiscard]] bool percentUsed() const { return percentUsed_; }

private:
    std::optional<double> expr() {
        std::optional<double> value = term();
        while (value) {
            skipSpaces();
            const char32_t c = peek();
            if (c != U'+' && c != U'-' && c != minusSign) {
                break;
            }
            ++position_;
            const std::optional<double> right = term();
            if (!right) {
                return std::nullopt;
            }
            value = c == U'+' ? *value + *right : *value - *right;
        }
        return value;
    }

    std::optional<double> term() {
        std::optional<double> value = factor();
        while (value) {
            skipSpaces();
            const char32_t c = peek();
            const bool times = c == U'*' || c == U'x' || c == timesSign;
            const bool divide = c == U'/' || c == divisionSign;
            if (!times && !divide) {
                break;
            }
            ++position_;
            const std::optional<double> right = factor();
            if (!right || (divide && *right == 0)) {
                return std::nullopt;
            }
            value = times ? *value * *right : *value / *right;
        }
        return value;
    }

    std::optional<double> factor() {
        skipSpaces();
        if (position_ == text_.size()) {
            return std::nullopt;
        }
        const char32_t c = text_[position_];
        if (c == U'-' || c == minusSign || c == U'(') {
            // Signs and parentheses are the only recursion; bounding them bounds the stack.
            if (depth_ >= maximumDepth) {
                return std::nullopt;
            }
            ++depth_;
            ++position_;
            std::optional<double> value;
            if (c == U'(') {
                value = expr();
                skipSpaces();
                if (value && peek() == U')') {
                    ++position_;
                    value = percent(*value);
                } else {
                    value.reset();
                }
            } else if ((value = factor())) {
                value = -*value;
            }
            --depth_;
            return value;
        }
        const std::optional<double> number = readNumber();
        if (!number) {
            return std::nullopt;
        }
        return percent(*number);
    }

    double percent(double value) {
        skipSpaces();
        if (peek() != U'%') {
            return value;
        }
        ++position_;
        if (!percentAllowed_) {
            return value;
        }
        percentUsed_ = true;
        return value * percentBase_ / 100;
    }

    std::optional<double> readNumber() {
        std::string digits;
        bool separator = false;
        while (position_ < text_.size()) {
            const char32_t c = text_[position_];
            if (c >= U'0' && c <= U'9') {
                digits.push_back(static_cast<char>(c));
            } else if (c == U'.' || c == U',') {
                if (separator) {
                    break;
                }
                separator = true;
                digits.push_back('.');
            } else {
                break;
            }
            ++position_;
        }
        if (digits.empty() || digits == ".") {
            return std::nullopt;
        }
        double value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error == std::errc::result_out_of_range) {
            return HUGE_VAL; // a run of digits past the largest double: not finite, refused by the caller
        }
        if (error != std::errc() || end != digits.data() + digits.size()) {
            return std::nullopt;
        }
        return value;
    }

    void skipSpaces() {
        while (position_ < text_.size() && text_[position_] == U' ') {
            ++position_;
        }
    }

    [[nodiscard]] char32_t peek() const { return position_ < text_.size() ? text_[position_] : 0; }

    const Text& text_;
    std::size_t position_ = 0;
    bool percentAllowed_;
    double percentBase_;
    bool percentUsed_ = false;
    int depth_ = 0;
};

} // namespace

double Result::resolve(double current) const {
    if (const double* value = std::get_if<double>(&value_)) {
        return *value;
    }
    return std::get<Relative>(value_)(current);
}

std::optional<Result> parse(const QString& text, const QString& unit) {
    Text s = lowered(trimmed(toText(text)));
    if (s.empty()) {
        return std::nullopt;
    }
    s = stripUnit(std::move(s), unit);
    const bool percentAllowed = unit != QStringLiteral("%");
    if (!percentAllowed && !s.empty() && s.back() == U'%') {
        s.pop_back();
        s = trimmed(s);
    }
    if (s.empty()) {
        return std::nullopt;
    }

    const char32_t first = s.front();
    if (first == U'*' || first == U'x' || first == timesSign || first == U'/' || first == divisionSign ||
        first == U'+') {
        const Text rest = trimmed(s.substr(1));
        const std::optional<double> n = Parser(rest, false, 0).whole();
        if (!n) {
            return std::nullopt;
        }
        const double by = *n;
        if (first == U'+') {
            return Result::relative([by](double current) { return current + by; });
        }
        if (first == U'/' || first == divisionSign) {
            if (by == 0) {
                return std::nullopt;
            }
            return Result::relative([by](double current) { return current / by; });
        }
        return Result::relative([by](double current) { return current * by; });
    }

    Parser check(s, percentAllowed, 0);
    const std::optional<double> value = check.whole();
    if (!value) {
        return std::nullopt;
    }
    if (check.percentUsed()) {
        return Result::relative([s, percentAllowed](double current) {
            return Parser(s, percentAllowed, current).whole().value_or(current);
        });
    }
    if (!std::isfinite(*value)) {
        return std::nullopt;
    }
    return Result::absolute(*value);
}

std::optional<double> evaluate(const QString& text, double current, const QString& unit) {
    const std::optional<Result> result = parse(text, unit);
    if (!result) {
        return std::nullopt;
    }
    const double value = result->resolve(current);
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

QString format(double value, int precision) {
    const int p = std::max(precision, 0);
    const double scale = std::pow(10.0, p);
    // Past 15 digits there are no decimals to round, and value × scale could overflow to infinity
    // (1e307 at two decimals would read "inf").
    double r = std::isfinite(value) && std::fabs(value) >= 1e15 ? value : std::round(value * scale) / scale;
    if (r == 0) {
        r = 0; // never "-0"
    }
    if (std::isnan(r)) {
        return QStringLiteral("nan");
    }
    if (std::isinf(r)) {
        return r > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    }
    if (r == std::floor(r) && std::fabs(r) < 1e15) {
        return QString::number(static_cast<std::int64_t>(r));
    }
    if (std::fabs(r) >= 1e15) {
        // Past 15 digits the magnitude is what a field can show: "1e300", "-2.5e18", not 301 digits
        // that any field cuts (where 1e300 and -1e300 would differ only in a sign cut off).
        QString text = QString::number(r, 'g', 6);
        const qsizetype e = text.indexOf(u'e');
        if (e >= 0) {
            qsizetype digits = e + 1;
            if (digits < text.size() && text[digits] == u'+')
                text.remove(digits, 1);
            while (digits + 1 < text.size() && text[digits] == u'0')
                text.remove(digits, 1);
        }
        return text;
    }
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", p, r);
    std::string text = buffer;
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') {
            text.pop_back();
        }
        if (!text.empty() && text.back() == '.') {
            text.pop_back();
        }
    }
    return QString::fromStdString(text);
}

} // namespace pelto::NumberExpression
