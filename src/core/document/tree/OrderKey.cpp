#include "core/document/tree/OrderKey.h"

#include <algorithm>

namespace pelto::OrderKey {

namespace {

constexpr int base = 62;

bool isDigit(char c) {
    return value[static_cast<unsigned char>(c)] != notADigit;
}

int digitValue(char c) {
    return value[static_cast<unsigned char>(c)];
}

char digitOf(int v) {
    return digits[static_cast<std::size_t>(v)];
}

// The length of the integer part a head announces; 0 when the head is not a letter.
std::size_t integerLength(char head) {
    if (head >= 'a' && head <= 'z')
        return static_cast<std::size_t>(head - 'a') + 2;
    if (head >= 'A' && head <= 'Z')
        return static_cast<std::size_t>('Z' - head) + 2;
    return 0;
}

std::optional<std::string_view> validOrNothing(std::optional<std::string_view> key) {
    if (key && isValid(*key))
        return key;
    return std::nullopt;
}

} // namespace

bool less(std::string_view a, std::string_view b) {
    // char_traits<char> compares as unsigned char, which is byte order.
    return a < b;
}

bool isValid(std::string_view key) {
    if (key.empty())
        return false;
    const std::size_t n = integerLength(key.front());
    if (n == 0 || key.size() < n)
        return false;
    if (!std::all_of(key.begin() + 1, key.end(), isDigit))
        return false;
    if (key.size() > n && key.back() == '0')
        return false;
    if (key.front() == 'A' && key.find_first_not_of('0', 1) == std::string_view::npos)
        return false;
    return true;
}

Split split(std::string_view key) {
    // Callers pass valid keys; clamping keeps a stray short key from reading past its end.
    const std::size_t n = key.empty() ? 0 : std::min(integerLength(key.front()), key.size());
    return {key.substr(0, n), key.substr(n)};
}

std::optional<std::string> increment(std::string_view integer) {
    std::string result(integer);
    for (std::size_t i = result.size(); i-- > 1;) {
        const int v = digitValue(result[i]);
        if (v < base - 1) {
            result[i] = digitOf(v + 1);
            return result;
        }
        result[i] = '0';
    }
    // Every digit carried: the integer part grows (or shrinks towards zero) by one byte.
    const char head = result.front();
    if (head == 'z')
        return std::nullopt;
    if (head == 'Z')
        return std::string(first);
    result.front() = static_cast<char>(head + 1);
    if (result.front() > 'a')
        result.push_back('0');
    else
        result.pop_back();
    return result;
}

std::optional<std::string> decrement(std::string_view integer) {
    std::string result(integer);
    for (std::size_t i = result.size(); i-- > 1;) {
        const int v = digitValue(result[i]);
        if (v > 0) {
            result[i] = digitOf(v - 1);
            return result;
        }
        result[i] = 'z';
    }
    const char head = result.front();
    if (head == 'A')
        return std::nullopt;
    if (head == 'a')
        return std::string("Zz");
    result.front() = static_cast<char>(head - 1);
    if (result.front() < 'Z')
        result.push_back('z');
    else
        result.pop_back();
    return result;
}

std::string midpoint(std::string_view a, std::optional<std::string_view> b) {
    std::string result;
    // Iterative form of the recursion: each step either settles the answer or emits one byte and
    // moves both fractions on.
    for (;;) {
        const bool bounded = b && !b->empty();
        if (bounded) {
            std::size_t n = 0;
            while (n < b->size() && (n < a.size() ? a[n] : '0') == (*b)[n])
                ++n;
            if (n > 0) {
                result.append(b->substr(0, n));
                a = a.substr(std::min(n, a.size()));
                b = b->substr(n);
                continue;
            }
        }
        const int da = a.empty() ? 0 : digitValue(a.front());
        const int db = bounded ? digitValue(b->front()) : base;
        if (db - da > 1) {
            result.push_back(digitOf((da + db + 1) / 2));
            return result;
        }
        if (bounded && b->size() > 1) {
            result.push_back(b->front());
            return result;
        }
        result.push_back(digitOf(da));
        a = a.empty() ? a : a.substr(1);
        b = std::nullopt;
    }
}

std::string generate(std::optional<std::string_view> lower, std::optional<std::string_view> upper) {
    if (!lower && !upper)
        return std::string(first);
    if (!lower) {
        const auto [integer, fraction] = split(*upper);
        if (integer == smallestInteger)
            return std::string(integer) + midpoint({}, fraction);
        if (less(integer, *upper))
            return std::string(integer);
        auto previous = decrement(integer);
        if (!previous)
            return std::string(integer) + midpoint({}, fraction);
        // The integer just above the smallest decrements to the smallest, which is not a key on
        // its own; a fraction makes it one.
        if (*previous == smallestInteger)
            return *previous + midpoint({}, std::nullopt);
        return *previous;
    }
    if (!upper) {
        const auto [integer, fraction] = split(*lower);
        if (auto next = increment(integer))
            return *next;
        return std::string(integer) + midpoint(fraction, std::nullopt);
    }
    const auto [lowerInteger, lowerFraction] = split(*lower);
    const auto [upperInteger, upperFraction] = split(*upper);
    if (lowerInteger == upperInteger)
        return std::string(lowerInteger) + midpoint(lowerFraction, upperFraction);
    if (auto next = increment(lowerInteger); next && less(*next, *upper))
        return *next;
    return std::string(lowerInteger) + midpoint(lowerFraction, std::nullopt);
}

namespace {

void appendN(std::vector<std::string>& out, std::optional<std::string_view> lower,
             std::optional<std::string_view> upper, std::int64_t count) {
    if (count <= 0)
        return;
    if (count == 1) {
        out.push_back(generate(lower, upper));
        return;
    }
    if (!upper) {
        std::string key = generate(lower, std::nullopt);
        out.push_back(key);
        for (std::int64_t i = 1; i < count; ++i) {
            key = generate(key, std::nullopt);
            out.push_back(key);
        }
        return;
    }
    if (!lower) {
        const std::size_t start = out.size();
        std::string key = generate(std::nullopt, upper);
        out.push_back(key);
        for (std::int64_t i = 1; i < count; ++i) {
            key = generate(std::nullopt, key);
            out.push_back(key);
        }
        std::reverse(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
        return;
    }
    // Splitting at a middle key keeps the keys short: their length grows with log(count).
    const std::string middle = generate(lower, upper);
    appendN(out, lower, middle, count / 2);
    out.push_back(middle);
    appendN(out, middle, upper, count - 1 - count / 2);
}

} // namespace

std::vector<std::string> generateN(std::optional<std::string_view> lower,
                                   std::optional<std::string_view> upper, std::int64_t count) {
    std::vector<std::string> out;
    if (count > 0)
        out.reserve(static_cast<std::size_t>(count));
    appendN(out, lower, upper, count);
    return out;
}

namespace {

struct Bounds {
    std::optional<std::string_view> lower;
    std::optional<std::string_view> upper;
};

Bounds usableBounds(std::optional<std::string_view> lower, std::optional<std::string_view> upper) {
    Bounds bounds{validOrNothing(lower), validOrNothing(upper)};
    if (bounds.lower && bounds.upper && !less(*bounds.lower, *bounds.upper))
        bounds.upper = std::nullopt;
    return bounds;
}

} // namespace

std::string between(std::optional<std::string_view> lower, std::optional<std::string_view> upper) {
    const Bounds bounds = usableBounds(lower, upper);
    return generate(bounds.lower, bounds.upper);
}

std::vector<std::string> keys(std::optional<std::string_view> lower, std::optional<std::string_view> upper,
                              std::int64_t count) {
    const Bounds bounds = usableBounds(lower, upper);
    return generateN(bounds.lower, bounds.upper, count);
}

std::vector<bool> longestIncreasingRun(std::span<const std::string> keys) {
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::vector<std::size_t> tails;
    std::vector<std::size_t> predecessor(keys.size(), none);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!isValid(keys[i]))
            continue;
        const auto at =
            std::lower_bound(tails.begin(), tails.end(), i,
                             [&](std::size_t tail, std::size_t key) { return less(keys[tail], keys[key]); });
        const auto p = static_cast<std::size_t>(at - tails.begin());
        if (p > 0)
            predecessor[i] = tails[p - 1];
        if (p == tails.size())
            tails.push_back(i);
        else
            tails[p] = i;
    }
    std::vector<bool> kept(keys.size(), false);
    for (std::size_t i = tails.empty() ? none : tails.back(); i != none; i = predecessor[i])
        kept[i] = true;
    return kept;
}

std::optional<std::vector<std::string>> repair(std::span<const std::string> keys, std::span<const NodeID> ids,
                                               RepairMode mode) {
    if (keys.empty())
        return std::nullopt;

    auto inOrder = [&](std::size_t i) {
        if (!isValid(keys[i]))
            return false;
        if (i == 0 || less(keys[i - 1], keys[i]))
            return true;
        return mode == RepairMode::lenient && keys[i - 1] == keys[i] && i < ids.size() &&
               ids[i - 1].raw < ids[i].raw;
    };
    bool accepted = true;
    for (std::size_t i = 0; i < keys.size() && accepted; ++i)
        accepted = inOrder(i);
    if (accepted)
        return std::nullopt;

    const std::vector<bool> kept = longestIncreasingRun(keys);
    std::vector<std::string> result(keys.begin(), keys.end());
    std::size_t i = 0;
    while (i < keys.size()) {
        if (kept[i]) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < keys.size() && !kept[j])
            ++j;
        const std::optional<std::string_view> lower =
            i > 0 ? std::optional<std::string_view>(result[i - 1]) : std::nullopt;
        const std::optional<std::string_view> upper =
            j < keys.size() ? std::optional<std::string_view>(keys[j]) : std::nullopt;
        std::vector<std::string> fresh = OrderKey::keys(lower, upper, static_cast<std::int64_t>(j - i));
        std::move(fresh.begin(), fresh.end(), result.begin() + static_cast<std::ptrdiff_t>(i));
        i = j;
    }
    return result;
}

} // namespace pelto::OrderKey
