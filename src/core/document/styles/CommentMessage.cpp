#include "core/document/styles/CommentMessage.h"

#include "core/coding/Record.h"

#include "core/model/UnicodeText.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace pelto {

Json Coder<CommentMessage>::encode(const CommentMessage& m, const Encoder& e) {
    Json out = Json::object();
    out.emplace("id", m.id);
    out.emplace("author", m.author);
    out.emplace("authorID", m.authorID);
    out.emplace("isAgent", m.isAgent);
    out.emplace("text", m.text);
    out.emplace("date", e.encodeChild("date", m.date));
    if (m.progress)
        out.emplace("progress", true);
    if (!m.nodes.empty())
        out.emplace("nodes", e.encodeChild("nodes", m.nodes));
    return out;
}

CommentMessage Coder<CommentMessage>::decode(const Decoder& d) {
    const KeyedReader r = d.keyed();
    CommentMessage m; // every key but "id" falls back to the member's initial value
    m.id = r.decode<std::string>("id");
    m.author = r.decodeOr<std::string>("author", m.author);
    m.authorID = r.decodeOr<std::string>("authorID", m.authorID);
    m.isAgent = r.decodeOr<bool>("isAgent", m.isAgent);
    m.text = r.decodeOr<std::string>("text", m.text);
    m.date = r.decodeOr<Date>("date", m.date);
    m.progress = r.decodeOr<bool>("progress", m.progress);
    m.nodes = r.decodeOr<std::vector<NodeID>>("nodes", m.nodes);
    return m;
}

} // namespace pelto

namespace pelto {

namespace {

// A letter or a number by general category (L* or N*), judged on the first scalar of a character, so
// a letter with combining marks counts as a letter.
bool isLetterOrNumber(UChar32 c) {
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

bool isNameCharacter(UChar32 c) {
    return isLetterOrNumber(c) || c == '-' || c == '_';
}

} // namespace

std::vector<std::string> CommentMessage::mentions(std::string_view text) {
    std::vector<std::string> names;
    const icu::UnicodeString s =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    // The characters as [start, end) offsets into `s`.
    const std::vector<std::pair<std::int32_t, std::int32_t>> bounds =
        unicode::characterRanges(std::u16string_view(s.getBuffer(), static_cast<std::size_t>(s.length())));
    auto first = [&](std::size_t i) { return s.char32At(bounds[i].first); };
    auto isAt = [&](std::size_t i) {
        return bounds[i].second - bounds[i].first == 1 && s.charAt(bounds[i].first) == u'@';
    };

    std::size_t i = 0;
    while (i < bounds.size()) {
        if (!isAt(i)) {
            ++i;
            continue;
        }
        const bool insideWord = i > 0 && isLetterOrNumber(first(i - 1));
        std::size_t end = i + 1;
        while (end < bounds.size() && isNameCharacter(first(end)))
            ++end;
        if (end > i + 1 && !insideWord) {
            std::string name;
            s.tempSubStringBetween(bounds[i + 1].first, bounds[end - 1].second).toUTF8String(name);
            name = unicode::lowercased(name);
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(std::move(name));
        }
        i = end; // past the name, or just past the "@" when it had none
    }
    return names;
}

} // namespace pelto
