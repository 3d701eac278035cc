// Text layers: the base character style, runs in UTF-16 code units from per-character style numbers,
// paragraph settings and list lines.

#include "figimport/FigImporter.h"

#include "core/coding/Utf16.h"

#include <cmath>
#include <unordered_map>

namespace pelto {

namespace {

// A style number as the files give it: a signed integer as is, an unsigned one capped, a finite float
// truncated (its range clamped).
std::optional<std::int64_t> styleNumber(const KiwiValue* value) {
    return value ? value->asInt() : std::nullopt;
}

} // namespace

void FigImporter::textStyle(const KiwiObject& object, TextStyle& into, bool isRun) {
    if (const KiwiObject* font = object.object("fontName")) {
        if (const auto family = font->string("family"); family && !family->empty())
            into.fontFamily = *family == "Inter UI" ? std::string("Inter") : std::string(*family);
        if (const auto style = font->string("style"); style && !style->empty())
            into.fontStyle = std::string(*style);
    }
    if (const auto v = object.number("fontSize"))
        into.fontSize = *v;
    if (const KiwiObject* lh = object.object("lineHeight")) {
        const double value = lh->number("value").value_or(100);
        const std::string_view units = lh->string("units").value_or("PERCENT");
        if (units == "PIXELS")
            into.lineHeight = {LineHeightUnit::pixels, value};
        else if (units == "RAW")
            into.lineHeight = {LineHeightUnit::percent, value * 100};
        else if (std::abs(value - 100) <= 0.01)
            into.lineHeight = {LineHeightUnit::auto_, 0};
        else
            into.lineHeight = {LineHeightUnit::percent, value * 1.2};
    }
    if (const KiwiObject* ls = object.object("letterSpacing")) {
        into.letterSpacing = {ls->string("units") == "PIXELS" ? LetterSpacingUnit::pixels
                                                              : LetterSpacingUnit::percent,
                              ls->number("value").value_or(0)};
    } else if (const auto tracking = object.number("textTracking")) {
        into.letterSpacing = {LetterSpacingUnit::percent, *tracking * 100};
    }
    if (const auto v = object.string("textCase")) {
        static const std::unordered_map<std::string_view, TextCase> cases{
            {"UPPER", TextCase::upper},
            {"LOWER", TextCase::lower},
            {"TITLE", TextCase::title},
            {"SMALL_CAPS", TextCase::smallCaps},
            {"SMALL_CAPS_FORCED", TextCase::smallCapsForced}};
        const auto found = cases.find(*v);
        into.textCase = found == cases.end() ? TextCase::original : found->second;
    }
    if (const auto v = object.string("textDecoration"))
        into.decoration = *v == "UNDERLINE"       ? TextDecoration::underline
                          : *v == "STRIKETHROUGH" ? TextDecoration::strikethrough
                                                  : TextDecoration::none;
    if (const KiwiObject* link = object.object("hyperlink"))
        if (const auto url = link->string("url"); url && !url->empty())
            into.link = std::string(*url);
    if (isRun && object.has("fillPaints"))
        into.fills = paints(object.objects("fillPaints"));
    if (const KiwiObject* ref = object.object("styleIdForText"))
        if (const auto g = guid(ref->object("guid")))
            if (const auto found = styleMap_.find(*g); found != styleMap_.end())
                into.styleID = found->second;
}

void FigImporter::applyText(const KiwiObject& node, Node& layer) {
    TextData text = layer.text ? layer.text->get() : TextData();
    textStyle(node, text.style, false);
    if (const auto v = node.string("textAlignHorizontal"))
        text.alignH = *v == "CENTER"      ? TextAlignH::center
                      : *v == "RIGHT"     ? TextAlignH::right
                      : *v == "JUSTIFIED" ? TextAlignH::justified
                                          : TextAlignH::left;
    if (const auto v = node.string("textAlignVertical"))
        text.alignV = *v == "CENTER"   ? TextAlignV::center
                      : *v == "BOTTOM" ? TextAlignV::bottom
                                       : TextAlignV::top;
    if (const auto v = node.string("textAutoResize"))
        text.autoResize = *v == "WIDTH_AND_HEIGHT" ? TextAutoResize::widthAndHeight
                          : *v == "HEIGHT"         ? TextAutoResize::height
                                                   : TextAutoResize::none;
    if (const auto v = node.number("paragraphSpacing"))
        text.paragraphSpacing = *v;
    if (const auto v = node.number("paragraphIndent"))
        text.paragraphIndent = *v;
    if (const auto v = node.string("textTruncation"))
        text.truncate = *v == "ENDING";
    if (const auto v = node.integer("maxLines"); v && *v > 0)
        text.maxLines = *v;
    if (const auto v = node.string("leadingTrim"))
        text.leadingTrim = *v == "CAP_HEIGHT" ? LeadingTrim::capHeight : LeadingTrim::none;
    if (const auto v = node.boolean("hangingPunctuation"))
        text.hangingPunctuation = *v;
    if (const auto v = node.boolean("hangingList"))
        text.hangingList = *v;

    if (const KiwiObject* data = node.object("textData")) {
        if (const auto characters = data->string("characters")) {
            text.characters = toUtf16(*characters);
            text.runs.clear();
        }
        std::vector<std::int64_t> numbers;
        if (const KiwiValue* ids = (*data)["characterStyleIDs"]; ids && ids->asArray())
            for (const KiwiValue& e : *ids->asArray())
                if (const auto n = e.asInt())
                    numbers.push_back(*n);
        std::unordered_map<std::int64_t, const KiwiObject*> table;
        for (const KiwiObject* entry : data->objects("styleOverrideTable"))
            if (const auto n = styleNumber((*entry)["styleID"]))
                table.insert_or_assign(*n, entry);
        const auto unitCount = static_cast<std::int64_t>(text.characters.size());
        if (!numbers.empty() && !table.empty() && unitCount > 0) {
            std::vector<TextRun> runs;
            const auto numberAt = [&](std::int64_t k) {
                return k < static_cast<std::int64_t>(numbers.size()) ? numbers[static_cast<std::size_t>(k)]
                                                                     : 0;
            };
            for (std::int64_t start = 0; start < unitCount;) {
                const std::int64_t n = numberAt(start);
                std::int64_t end = start + 1;
                while (end < unitCount && numberAt(end) == n)
                    ++end;
                TextStyle style = text.style;
                if (n != 0)
                    if (const auto entry = table.find(n); entry != table.end())
                        textStyle(*entry->second, style, true);
                runs.emplace_back(end - start, std::move(style));
                start = end;
            }
            runs = TextData::merged(std::move(runs));
            if (runs.size() >= 2) {
                text.runs = std::move(runs);
            } else {
                if (runs.size() == 1)
                    text.style = std::move(runs.front().style);
                text.runs.clear();
            }
        }
        const auto lines = data->objects("lines");
        if (!lines.empty()) {
            std::vector<TextLine> made;
            bool plain = true;
            for (const KiwiObject* line : lines) {
                const std::string_view type = line->string("lineType").value_or("");
                TextLine l;
                l.list = type == "ORDERED_LIST"     ? ListType::ordered
                         : type == "UNORDERED_LIST" ? ListType::unordered
                                                    : ListType::none;
                l.indent = line->integer("indentationLevel").value_or(0);
                plain = plain && l.list == ListType::none && l.indent == 0;
                made.push_back(l);
            }
            text.lines = plain ? std::vector<TextLine>{} : std::move(made);
        }
    }
    layer.text = Cow<TextData>(std::move(text));
}

} // namespace pelto
