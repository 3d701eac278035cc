#include "render/text/TextShaper.h"
#include "render/text/FontLibrary.h"
#include "render/text/Font_p.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace pelto {

namespace {

struct BufferDeleter {
    void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};

std::vector<hb_feature_t> hbFeatures(std::span<const FontFeature> features) {
    std::vector<hb_feature_t> out;
    out.reserve(features.size());
    for (const FontFeature& f : features) {
        if (f.tag.size() != 4)
            continue;
        hb_feature_t h{};
        h.tag = HB_TAG(f.tag[0], f.tag[1], f.tag[2], f.tag[3]);
        h.value = f.value;
        h.start = HB_FEATURE_GLOBAL_START;
        h.end = HB_FEATURE_GLOBAL_END;
        out.push_back(h);
    }
    return out;
}

// Code points that belong to the character before them, whatever font that one took.
bool continuesCluster(char32_t c) {
    if (c == 0x200D || c == 0x200C) // joiners
        return true;
    if ((c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF)) // variation selectors
        return true;
    if (c >= 0x1F3FB && c <= 0x1F3FF) // skin tone modifiers
        return true;
    if (c >= 0xE0020 && c <= 0xE007F) // tag sequences (subdivision flags)
        return true;
    auto category = u_charType(static_cast<UChar32>(c));
    return category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK ||
           category == U_COMBINING_SPACING_MARK;
}

bool isControl(char32_t c) {
    return u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR;
}

// Short runs shaped before, on this thread. A text that changes font at every few characters (emoji
// between letters) is thousands of short runs, most of them repeated; shaping each anew costs more
// than the rest of its layout. An entry is keyed by everything HarfBuzz reads: the font, the features,
// the direction, the run and the context it may look at (5 code points on each side, fewer at the
// text's ends).
class RunMemo {
public:
    static constexpr std::size_t longestRun = 64;
    static constexpr std::size_t entries = 4096;

    /// The key of units start ..< start + length of `text`, or an empty string when the run is too
    /// long to be worth keeping.
    static std::u16string key(std::u16string_view text, std::size_t start, std::size_t length,
                              const Font* font, std::span<const FontFeature> features,
                              TextDirection direction) {
        if (length > longestRun)
            return {};
        std::size_t from = start;
        for (int n = 0; n < 5 && from > 0; ++n)
            from -= from >= 2 && U16_IS_TRAIL(text[from - 1]) && U16_IS_LEAD(text[from - 2]) ? 2 : 1;
        std::size_t to = start + length;
        for (int n = 0; n < 5 && to < text.size(); ++n)
            to += to + 1 < text.size() && U16_IS_LEAD(text[to]) && U16_IS_TRAIL(text[to + 1]) ? 2 : 1;
        std::u16string k;
        k.reserve(16 + (to - from));
        const auto word = [&k](std::uint64_t v) {
            for (int i = 0; i < 4; ++i)
                k.push_back(static_cast<char16_t>(v >> (16 * i)));
        };
        word(reinterpret_cast<std::uintptr_t>(font));
        word(static_cast<std::uint64_t>(direction == TextDirection::rightToLeft));
        word(start - from);
        word(length);
        for (const FontFeature& f : features) {
            k.append(f.tag.begin(), f.tag.end());
            word(f.value);
        }
        k.push_back(u'\0');
        k.append(text.substr(from, to - from));
        return k;
    }

    struct Shaped {
        FontRef font; // keeps the font, so that no other takes its address while the entry lives
        std::vector<ShapedGlyph> glyphs; // clusters from the run's start
        double width = 0;
    };

    static std::unordered_map<std::u16string, Shaped>& ofThisThread() {
        thread_local std::unordered_map<std::u16string, Shaped> memo;
        if (memo.size() >= entries)
            memo.clear();
        return memo;
    }
};

} // namespace

std::vector<FontFeature> TextShaper::features(const std::map<std::string, bool>& enabled) {
    std::vector<FontFeature> out;
    for (const auto& [tag, on] : enabled)
        out.push_back({tag, on ? 1u : 0u});
    return out;
}

ShapedRun TextShaper::shape(std::u16string_view text, std::size_t start, std::size_t length,
                            const FontRef& font, std::span<const FontFeature> features,
                            TextDirection direction) {
    ShapedRun run;
    run.font = font;
    run.direction = direction;
    start = std::min(start, text.size());
    length = std::min(length, text.size() - start);
    run.start = start;
    run.length = length;
    if (!font || length == 0)
        return run;

    const std::u16string key = RunMemo::key(text, start, length, font.get(), features, direction);
    auto& memo = RunMemo::ofThisThread();
    if (!key.empty()) {
        if (const auto it = memo.find(key); it != memo.end()) {
            run.glyphs = it->second.glyphs;
            for (ShapedGlyph& g : run.glyphs)
                g.cluster += static_cast<std::uint32_t>(start);
            run.width = it->second.width;
            return run;
        }
    }

    // One buffer per thread, reused: a fresh one grows its arrays anew on every call.
    thread_local const std::unique_ptr<hb_buffer_t, BufferDeleter> buffer(hb_buffer_create());
    hb_buffer_reset(buffer.get());
    hb_buffer_add_utf16(buffer.get(), reinterpret_cast<const std::uint16_t*>(text.data()),
                        static_cast<int>(text.size()), static_cast<unsigned>(start),
                        static_cast<int>(length));
    hb_buffer_set_direction(buffer.get(),
                            direction == TextDirection::rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer.get());
    auto hb = hbFeatures(features);
    const FontImpl& impl = font->impl();
    hb_shape(impl.hbFont(), buffer.get(), hb.data(), static_cast<unsigned>(hb.size()));

    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), &count);
    const double scale = impl.unitScale();
    run.glyphs.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        ShapedGlyph g;
        g.glyph = infos[i].codepoint;
        g.cluster = infos[i].cluster;
        g.advance = positions[i].x_advance * scale;
        g.xOffset = positions[i].x_offset * scale;
        g.yOffset = positions[i].y_offset * scale;
        run.width += g.advance;
        run.glyphs.push_back(g);
    }
    if (!key.empty()) {
        RunMemo::Shaped kept{font, run.glyphs, run.width};
        for (ShapedGlyph& g : kept.glyphs)
            g.cluster -= static_cast<std::uint32_t>(start);
        memo.emplace(key, std::move(kept));
    }
    return run;
}

std::vector<ShapedRun> TextShaper::shapeWithFallback(std::u16string_view text, std::size_t start,
                                                     std::size_t length, const FontRef& font,
                                                     std::span<const FontFeature> features,
                                                     TextDirection direction) {
    std::vector<ShapedRun> runs;
    start = std::min(start, text.size());
    length = std::min(length, text.size() - start);
    if (!font || length == 0) {
        runs.push_back(shape(text, start, length, font, features, direction));
        return runs;
    }

    const auto end = static_cast<std::int32_t>(start + length);
    auto next = [&](std::int32_t at, char32_t& c) {
        UChar32 cp = 0;
        U16_NEXT(text.data(), at, end, cp);
        c = static_cast<char32_t>(cp);
        return at;
    };
    // Below U+0300 there are no marks, joiners or emoji presentations, so the base font's answer
    // depends on the code point alone: ask it once per code point, not once per character.
    std::array<std::int8_t, 0x300> hasLatin{}; // 0 unknown, 1 has the glyph, -1 lacks it
    auto baseHasLatin = [&](char32_t c, char32_t following) {
        if (c >= hasLatin.size() || following == 0xFE0F)
            return false;
        std::int8_t& has = hasLatin[c];
        if (has == 0)
            has = isControl(c) || font->glyph(c).has_value() ? 1 : -1;
        return has > 0;
    };
    std::unordered_map<std::uint64_t, FontRef> chosenFor;
    auto fontFor = [&](char32_t c, char32_t following) -> FontRef {
        if (baseHasLatin(c, following))
            return font;
        if (isControl(c))
            return font;
        GlyphPresentation presentation = FontLibrary::defaultPresentation(c);
        if (following == 0xFE0F)
            presentation = GlyphPresentation::emoji;
        else if (following == 0xFE0E)
            presentation = GlyphPresentation::text;
        // A character and its presentation choose the same font every time: asked of the font
        // library once per text.
        const std::uint64_t asked =
            (static_cast<std::uint64_t>(c) << 2) | static_cast<std::uint64_t>(presentation);
        if (const auto it = chosenFor.find(asked); it != chosenFor.end())
            return it->second;
        FontRef chosen = font; // nothing has it: the base font's missing glyph
        const bool has = font->glyph(c).has_value();
        if (presentation != GlyphPresentation::text || !has) {
            if (FontRef other = FontLibrary::fallbackFont(*font, c, presentation); other && other->glyph(c))
                chosen = std::move(other);
        }
        return chosenFor.emplace(asked, std::move(chosen)).first->second;
    };

    // Stretches of one font; a stretch's font is compared by identity, which the caches keep.
    std::size_t runStart = start;
    FontRef current;
    std::int32_t at = static_cast<std::int32_t>(start);
    while (at < end) {
        char32_t c = 0;
        const std::int32_t after = next(at, c);
        char32_t following = 0;
        if (after < end)
            next(after, following);
        // Most characters stay in the base font's stretch: no font handle is copied for them.
        if (current.get() == font.get() && c < 0x300 && baseHasLatin(c, following)) {
            at = after;
            continue;
        }
        FontRef chosen = current && c >= 0x300 && continuesCluster(c) ? current : fontFor(c, following);
        if (current && chosen != current && !(*chosen == *current)) {
            runs.push_back(
                shape(text, runStart, static_cast<std::size_t>(at) - runStart, current, features, direction));
            runStart = static_cast<std::size_t>(at);
            current = chosen;
        } else if (!current) {
            current = chosen;
        }
        at = after;
    }
    runs.push_back(
        shape(text, runStart, static_cast<std::size_t>(end) - runStart, current, features, direction));
    return runs;
}

} // namespace pelto
