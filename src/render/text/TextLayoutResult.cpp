#include "render/text/TextLayoutResult.h"

#include <algorithm>

namespace pelto {

TextLayoutResult::TextLayoutResult(Size size, double firstBaseline, std::int64_t lineCount)
    : size_(size), firstBaseline_(firstBaseline), lineCount_(lineCount) {}

TextLayoutResult::TextLayoutResult(Size size, double firstBaseline, std::vector<LaidOutLine> lines,
                                   std::int64_t length, std::vector<TextStyle> styles)
    : size_(size), firstBaseline_(firstBaseline), lineCount_(static_cast<std::int64_t>(lines.size())),
      lines_(std::move(lines)), length_(length), styles_(std::move(styles)) {}

namespace {

std::size_t boundary(const LaidOutLine& line, std::int64_t offset) {
    return static_cast<std::size_t>(std::clamp(offset, line.range.lowerBound, line.range.upperBound));
}

} // namespace

std::size_t TextLayoutResult::lineIndex(std::int64_t offset) const {
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].range.upperBound > offset)
            return i;
    return lines_.size() - 1;
}

std::int64_t TextLayoutResult::offsetOnLine(std::size_t index, double x) const {
    const LaidOutLine& line = lines_[index];
    if (line.range.isEmpty())
        return line.range.lowerBound;
    auto i = static_cast<std::int64_t>(line.line->index(x - line.origin.x));
    i = std::clamp(i, line.range.lowerBound, line.range.upperBound);
    // A click past the end of a line lands before its line feed, not after it.
    if (line.endsWithNewline && i == line.range.upperBound && i > line.range.lowerBound)
        return i - 1;
    return i;
}

Rect TextLayoutResult::caretRect(std::int64_t offset) const {
    if (lines_.empty())
        return {{0, 0}, {0, size_.height}};
    const LaidOutLine& line = lines_[lineIndex(offset)];
    const double x = line.origin.x + line.line->offset(boundary(line, offset));
    return {{x, line.top}, {0, line.height}};
}

std::int64_t TextLayoutResult::offset(Point point) const {
    if (lines_.empty())
        return 0;
    std::size_t index = lines_.size() - 1;
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].top + lines_[i].height > point.y) {
            index = i;
            break;
        }
    return offsetOnLine(index, point.x);
}

std::vector<Rect> TextLayoutResult::selectionRects(TextRange range) const {
    std::vector<Rect> rects;
    const std::int64_t a = range.lowerBound, b = range.upperBound;
    for (const LaidOutLine& line : lines_) {
        const std::int64_t l = line.range.lowerBound, u = line.range.upperBound;
        const std::int64_t lo = std::max(l, a), hi = std::min(u, b);
        if (!(lo < hi || (l >= a && u < b)))
            continue;
        const double x1 = line.origin.x + line.line->offset(static_cast<std::size_t>(std::min(u, lo)));
        double x2 = line.origin.x + line.line->offset(static_cast<std::size_t>(std::min(u, std::max(l, hi))));
        // A selected line break shows as a short stretch past the line's text.
        if (line.endsWithNewline && u <= b)
            x2 += 0.3 * line.height;
        if (x1 < x2)
            rects.push_back({{x1, line.top}, {x2 - x1, line.height}});
    }
    return rects;
}

std::int64_t TextLayoutResult::offsetVertically(std::int64_t offset, std::int64_t lines) const {
    if (lines_.empty())
        return 0;
    const std::size_t i = lineIndex(offset);
    const auto count = static_cast<std::int64_t>(lines_.size());
    const auto from = static_cast<std::int64_t>(i);
    // Compared without adding, so that no count of lines overflows.
    if (lines < -from)
        return 0;
    if (lines >= count - from)
        return length_;
    const auto t = static_cast<std::size_t>(from + lines);
    const LaidOutLine& line = lines_[i];
    const double x = line.origin.x + line.line->offset(boundary(line, offset));
    return offsetOnLine(t, x);
}

TextRange TextLayoutResult::lineRange(std::int64_t offset) const {
    if (lines_.empty())
        return {0, 0};
    return lines_[lineIndex(offset)].range;
}

const TextStyle* TextLayoutResult::styleOf(const GlyphRun& run) const {
    if (run.runIndex < 0 || run.runIndex >= static_cast<std::int64_t>(styles_.size()))
        return nullptr;
    return &styles_[static_cast<std::size_t>(run.runIndex)];
}

} // namespace pelto
