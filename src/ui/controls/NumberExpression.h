#pragma once

// What a person types into a numeric field: a number, arithmetic ("2*8+1"), a value with a unit
// ("12px", "45°"), a percentage of the shown value ("50%") or a change of it ("+4", "*2", "/3"); and
// the way such fields show numbers. Pure and stateless: nothing here touches the document or the
// screen.
//
//     auto r = NumberExpression::parse(u"50%", u"px");   // relative: current -> current * 0.5
//     double v = r->resolve(12);                          // 6
//     NumberExpression::format(12.3456, 2);                // "12.35"

#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace pelto::NumberExpression {

/// The outcome of a successful parse: a value named outright, or a change of the current value.
class Result {
public:
    using Relative = std::function<double(double current)>;

    static Result absolute(double value) { return Result(value); }
    static Result relative(Relative change) { return Result(std::move(change)); }

    [[nodiscard]] bool isRelative() const { return std::holds_alternative<Relative>(value_); }
    /// The absolute value, or the change applied to `current`. Finiteness is not checked.
    [[nodiscard]] double resolve(double current) const;

private:
    explicit Result(double value) : value_(value) {}
    explicit Result(Relative change) : value_(std::move(change)) {}
    std::variant<double, Relative> value_;
};

/// Deeper than this many nested signs or parentheses, an entry fails instead of recursing on: a pasted
/// run of thousands of "-" or "(" would otherwise exhaust the stack.
inline constexpr int maximumDepth = 256;

/// The entry `text` of a field whose unit is `unit` ("" for none; "%" for percentage fields); nothing
/// when it is not a valid entry.
[[nodiscard]] std::optional<Result> parse(const QString& text, const QString& unit);

/// `text` resolved against the field's current value; nothing when it does not parse or the outcome is
/// not finite.
[[nodiscard]] std::optional<double> evaluate(const QString& text, double current, const QString& unit);

/// `value` rounded to `precision` decimals (halves away from zero) without trailing zeros: 12.3456 at 2
/// is "12.35", 1.10 is "1.1", -0.001 is "0".
[[nodiscard]] QString format(double value, int precision);

} // namespace pelto::NumberExpression
