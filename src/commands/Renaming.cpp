#include "commands/Renaming.h"

#include "core/document/components/Components.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"

#include <unicode/coll.h>
#include <unicode/regex.h>
#include <unicode/stsearch.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace pelto::commands {

namespace {

// At least `width` characters, a minus sign counted among them ("-05" for -5 at width 3).
std::string paddedCounter(std::int64_t value, std::size_t width) {
    const bool negative = value < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    const std::size_t room = width > (negative ? 1u : 0u) ? width - (negative ? 1 : 0) : 0;
    if (digits.size() < room)
        digits.insert(0, room - digits.size(), '0');
    return negative ? "-" + digits : digits;
}

// Work budget of one pattern search, in the regex engine's steps (about a millisecond each): a pattern
// that backtracks without end gives up and leaves the name as it was.
constexpr std::int32_t renameRegexTimeLimit = 200;

std::optional<std::string> regexReplaced(const std::string& name, const std::string& pattern,
                                         const std::string& replacement) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher matcher(icu::UnicodeString::fromUTF8(pattern), 0, status);
    if (U_FAILURE(status))
        return std::nullopt;
    matcher.setTimeLimit(renameRegexTimeLimit, status);
    // The matcher keeps a reference to its subject, not a copy: it must outlive the replacement.
    const icu::UnicodeString subject = icu::UnicodeString::fromUTF8(name);
    matcher.reset(subject);
    const icu::UnicodeString result = matcher.replaceAll(icu::UnicodeString::fromUTF8(replacement), status);
    if (U_FAILURE(status))
        return std::nullopt;
    std::string out;
    result.toUTF8String(out);
    return out;
}

std::string_view trimmedQuery(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

namespace renamer {

std::string expand(std::string_view replaceTemplate, std::string_view name, std::int64_t up,
                   std::int64_t down, bool literalName) {
    // "$", "&", "n" and "N" are ASCII, and no byte of a longer UTF-8 character equals one, so reading
    // bytes reads whole characters here.
    std::string out;
    for (std::size_t i = 0; i < replaceTemplate.size();) {
        const char c = replaceTemplate[i];
        if (c != '$' || i + 1 == replaceTemplate.size()) {
            out.push_back(c);
            ++i;
            continue;
        }
        const char next = replaceTemplate[i + 1];
        if (next == '&') {
            for (const char n : name) {
                if (literalName && (n == '$' || n == '\\'))
                    out.push_back('\\');
                out.push_back(n);
            }
            i += 2;
        } else if (next == 'n' || next == 'N') {
            std::size_t run = 1;
            while (i + 1 + run < replaceTemplate.size() && replaceTemplate[i + 1 + run] == next)
                ++run;
            out += paddedCounter(next == 'n' ? up : down, run);
            i += 1 + run;
        } else {
            out.push_back('$');
            ++i;
        }
    }
    return out;
}

std::string rename(const std::string& name, const RenameRule& rule, std::int64_t up, std::int64_t down) {
    if (rule.match.empty())
        return rule.replace.empty() ? name : expand(rule.replace, name, up, down);
    if (rule.regex)
        return regexReplaced(name, rule.match, expand(rule.replace, name, up, down, true)).value_or(name);
    const std::string replacement = expand(rule.replace, name, up, down);
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = name.find(rule.match, from)) != std::string::npos;
         from = at + rule.match.size())
        out.append(name, from, at - from).append(replacement);
    out.append(name, from);
    return out;
}

std::vector<std::string> preview(const std::vector<std::string>& names, const RenameRule& rule) {
    std::vector<std::string> out;
    out.reserve(names.size());
    const auto n = static_cast<std::int64_t>(names.size());
    for (std::int64_t i = 0; i < n; ++i)
        out.push_back(
            rename(names[static_cast<std::size_t>(i)], rule, rule.start + i, rule.start + n - 1 - i));
    return out;
}

std::optional<std::string> typedName(std::string_view typed) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    std::string_view trimmed = typed;
    while (!trimmed.empty() && blank(trimmed.front()))
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && blank(trimmed.back()))
        trimmed.remove_suffix(1);
    if (!trimmed.empty())
        return std::string(trimmed);
    std::string spaces(static_cast<std::size_t>(std::count(typed.begin(), typed.end(), ' ')), ' ');
    if (spaces.empty())
        return std::nullopt;
    return spaces;
}

} // namespace renamer

std::vector<NodeID> selectionInListOrder(const Editor& editor) {
    std::vector<NodeID> ids = editor.document().sortedInDocumentOrder(editor.selection());
    std::reverse(ids.begin(), ids.end());
    return ids;
}

void bulkRename(Editor& editor, const RenameRule& rule) {
    const Document& doc = editor.document();
    std::vector<NodeID> layers;
    std::vector<std::string> names;
    for (const NodeID id : selectionInListOrder(editor)) {
        const Node* n = doc.find(id);
        if (n && n->kind != NodeKind::instance && Components::enclosingInstance(doc, id))
            continue;
        layers.push_back(id);
        if (n)
            names.push_back(n->name);
    }
    const std::vector<std::string> renamed = renamer::preview(names, rule);
    if (layers.empty() || renamed.size() != layers.size())
        return;
    editor.perform("Rename layers", [&](Document& d) {
        for (std::size_t i = 0; i < layers.size(); ++i)
            if (!renamed[i].empty())
                d.mutate(layers[i], [&](Node& n) { n.name = renamed[i]; });
    });
}

std::vector<NodeID> findLayersByName(const Editor& editor, std::string_view query, std::size_t limit) {
    const std::string_view wanted = trimmedQuery(query);
    std::vector<NodeID> out;
    if (wanted.empty() || limit == 0)
        return out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        return out;
    // Primary strength: letters compare without their case and accents.
    collator->setStrength(icu::Collator::PRIMARY);
    auto* rules = dynamic_cast<icu::RuleBasedCollator*>(collator.get());
    if (!rules)
        return out;
    const icu::UnicodeString pattern = icu::UnicodeString::fromUTF8(
        icu::StringPiece(wanted.data(), static_cast<std::int32_t>(wanted.size())));
    icu::StringSearch search(pattern, icu::UnicodeString(" "), rules, nullptr, status);
    if (U_FAILURE(status))
        return out;
    const Document& doc = editor.document();
    std::vector<NodeID> stack = doc.children(editor.currentPage());
    // Each layer is visited at most once however its lists are damaged.
    for (std::int64_t budget = doc.nodeCount(); !stack.empty() && budget-- > 0;) {
        const NodeID id = stack.back();
        stack.pop_back();
        const Node* n = doc.find(id);
        if (!n)
            continue;
        if (!n->name.empty()) {
            UErrorCode textStatus = U_ZERO_ERROR;
            search.setText(icu::UnicodeString::fromUTF8(n->name), textStatus);
            if (U_SUCCESS(textStatus) && search.first(textStatus) != USEARCH_DONE && U_SUCCESS(textStatus)) {
                out.push_back(id);
                if (out.size() >= limit)
                    break;
            }
        }
        stack.insert(stack.end(), n->children->begin(), n->children->end());
    }
    return out;
}

RenameRequests& RenameRequests::shared() {
    static RenameRequests* requests = new RenameRequests;
    return *requests;
}

} // namespace pelto::commands
