#include "core/model/MoodboardOrder.h"

#include <optional>

namespace pelto {
namespace {

MoodboardPrecedence knownFirst(bool aKnown, bool bKnown) {
    if (aKnown == bKnown)
        return MoodboardPrecedence::undecided;
    return aKnown ? MoodboardPrecedence::before : MoodboardPrecedence::notBefore;
}

MoodboardPrecedence ascending(auto a, auto b) {
    if (a < b)
        return MoodboardPrecedence::before;
    if (b < a)
        return MoodboardPrecedence::notBefore;
    return MoodboardPrecedence::undecided;
}

} // namespace

MoodboardPrecedence compareByBoard(const MoodboardItemRef* a, const MoodboardItemRef* b,
                                   const std::unordered_map<std::string, std::size_t>& boardPositions) {
    auto rank = [&](const MoodboardItemRef* item) -> std::optional<std::size_t> {
        if (!item)
            return std::nullopt;
        const auto it = boardPositions.find(item->id);
        return it == boardPositions.end() ? std::nullopt : std::optional(it->second);
    };
    const auto ra = rank(a);
    const auto rb = rank(b);
    if (!ra || !rb)
        return knownFirst(ra.has_value(), rb.has_value());
    return ascending(*ra, *rb);
}

MoodboardPrecedence compareByColor(const MoodboardItemRef* a, const MoodboardItemRef* b) {
    const MoodboardColors* ca = a && a->colors ? &*a->colors : nullptr;
    const MoodboardColors* cb = b && b->colors ? &*b->colors : nullptr;
    if (!ca || !cb)
        return knownFirst(ca != nullptr, cb != nullptr);
    const MoodboardHue ha = ca->leading();
    const MoodboardHue hb = cb->leading();
    if (ha != hb)
        return ha < hb ? MoodboardPrecedence::before : MoodboardPrecedence::notBefore;
    // Lighter first.
    return ascending(cb->lightness, ca->lightness);
}

} // namespace pelto
