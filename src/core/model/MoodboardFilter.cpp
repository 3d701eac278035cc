#include "core/model/MoodboardFilter.h"

#include "core/model/UnicodeText.h"

#include <algorithm>

namespace pelto {

bool MoodboardFilter::isEmpty() const {
    return hues.empty() && !shape && !tone && unicode::trim(text, unicode::TrimSet::spaces).empty();
}

bool MoodboardFilter::matches(std::string_view name, Size size, const MoodboardItemRef* item) const {
    const MoodboardColors* colors = item && item->colors ? &*item->colors : nullptr;
    if (!hues.empty() && colors &&
        std::none_of(hues.begin(), hues.end(), [colors](MoodboardHue h) { return colors->has(h); }))
        return false;
    if (shape && moodboardShapeOf(size) != *shape)
        return false;
    if (tone && colors && colors->tone() != *tone)
        return false;
    const std::string_view needle = unicode::trim(text, unicode::TrimSet::spaces);
    return needle.empty() || unicode::containsIgnoringCaseAndDiacritics(name, needle);
}

} // namespace pelto
