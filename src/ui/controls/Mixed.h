#pragma once

// The value of one inspector field over a multi-selection: the common value, nothing folded yet, or
// values that differ. `T` needs only `==`; an optional `T` treats absence as an ordinary value, and
// floating-point values compare as floating point (a NaN equals nothing, so it folds to mixed).
//
//     Mixed<double> width;            // none
//     for (const Node& n : nodes) width.add(n.width());
//     if (auto w = width.value()) ... // every node has *w

#include <optional>
#include <utility>

namespace pelto {

template <typename T> class Mixed {
public:
    enum class Case { value, none, mixed };

    Mixed() = default;
    static Mixed of(T value) {
        Mixed m;
        m.add(std::move(value));
        return m;
    }
    static Mixed mixedValue() {
        Mixed m;
        m.case_ = Case::mixed;
        return m;
    }
    /// Folds the elements of `range` in order and stops reading it once the values differ.
    template <typename Range> static Mixed folding(const Range& range) {
        Mixed m;
        for (const auto& element : range) {
            m.add(element);
            if (m.isMixed()) {
                break;
            }
        }
        return m;
    }

    void add(const T& x) {
        switch (case_) {
        case Case::none:
            value_ = x;
            case_ = Case::value;
            break;
        case Case::value:
            if (!(*value_ == x)) {
                value_.reset();
                case_ = Case::mixed;
            }
            break;
        case Case::mixed:
            break;
        }
    }

    [[nodiscard]] Case kind() const { return case_; }
    /// The common value; nothing when none was folded or they differ.
    [[nodiscard]] const std::optional<T>& value() const { return value_; }
    [[nodiscard]] bool isMixed() const { return case_ == Case::mixed; }

    /// The common value transformed by `f`, which is called at most once and only for a common value.
    template <typename F>
    [[nodiscard]] auto map(F&& f) const -> Mixed<decltype(f(std::declval<const T&>()))> {
        using U = decltype(f(std::declval<const T&>()));
        switch (case_) {
        case Case::value:
            return Mixed<U>::of(f(*value_));
        case Case::mixed:
            return Mixed<U>::mixedValue();
        case Case::none:
            break;
        }
        return Mixed<U>();
    }

    friend bool operator==(const Mixed& a, const Mixed& b) {
        return a.case_ == b.case_ && (a.case_ != Case::value || *a.value_ == *b.value_);
    }

private:
    Case case_ = Case::none;
    std::optional<T> value_;
};

} // namespace pelto
