#include "commands/FindReplace.h"

#include "commands/CommandFrame.h"
#include "commands/ViewCommands.h"
#include "core/coding/Utf16.h"
#include "core/document/components/Components.h"
#include "core/document/tree/Document.h"
#include "core/model/TextLimit.h"
#include "core/model/UnicodeText.h"
#include "editor/Editor.h"
#include "interaction/TextNaming.h"

#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/stsearch.h>
#include <unicode/tblcoll.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace pelto::commands {

namespace {

// The most matches the layers panel lists, and the most `countOnOtherPages` looks through.
constexpr std::size_t panelLimit = 2000;

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

icu::UnicodeString unicode(std::u16string_view text) {
    return icu::UnicodeString(text.data(), static_cast<std::int32_t>(text.size()));
}

std::string_view trimmedQuery(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Regular-expression syntax characters of the query, written as themselves.
icu::UnicodeString escapedForPattern(const icu::UnicodeString& text) {
    static const icu::UnicodeString syntax(u"\\^$.|?*+()[]{}-");
    icu::UnicodeString out;
    for (std::int32_t i = 0; i < text.length(); ++i) {
        const char16_t c = text.charAt(i);
        if (syntax.indexOf(c) >= 0)
            out.append(u'\\');
        out.append(c);
    }
    return out;
}

bool isMark(UChar32 c) {
    const std::int8_t type = u_charType(c);
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
}

// `text` case-folded (full folding: "ß" and "SS" both become "ss") and canonically decomposed, one code
// point at a time, with the offset in `text` where the code point behind each folded unit starts.
struct Folded {
    icu::UnicodeString units;
    std::vector<std::int32_t> origin; // one per unit of `units`, then text.length()
};

Folded folded(const icu::UnicodeString& text) {
    Folded out;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    for (std::int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        const std::int32_t next = text.moveIndex32(i, 1);
        icu::UnicodeString piece(c);
        piece.foldCase();
        if (nfd && U_SUCCESS(status))
            piece = nfd->normalize(piece, status);
        out.units.append(piece);
        out.origin.insert(out.origin.end(), static_cast<std::size_t>(piece.length()), i);
        i = next;
    }
    out.origin.push_back(text.length());
    return out;
}

// One compiled comparison, built once per search and asked for every candidate text.
class Matcher {
public:
    enum class Rule {
        exact,            // code unit for code unit
        ignoringCase,     // letter case ignored (full case folding), accents count
        ignoringAccents,  // letter case and accents ignored
        wholeWords,       // the query between word boundaries, accents count
        wholeWordsAnyCase // the same, letter case ignored
    };

    Matcher(const icu::UnicodeString& query, Rule rule) : query_(query), rule_(rule) {
        UErrorCode status = U_ZERO_ERROR;
        if (query_.isEmpty())
            return;
        switch (rule_) {
        case Rule::exact:
            usable_ = true;
            break;
        case Rule::ignoringCase:
            foldedQuery_ = folded(query_).units;
            usable_ = !foldedQuery_.isEmpty();
            break;
        case Rule::ignoringAccents: {
            collator_.reset(dynamic_cast<icu::RuleBasedCollator*>(
                icu::Collator::createInstance(icu::Locale::getRoot(), status)));
            if (U_FAILURE(status) || !collator_)
                return;
            // Primary strength weighs base letters only, so case and accents drop out; a decomposed
            // accent and a composed one compare alike.
            collator_->setStrength(icu::Collator::PRIMARY);
            collator_->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
            search_ = std::make_unique<icu::StringSearch>(query_, icu::UnicodeString(u" "), collator_.get(),
                                                          nullptr, status);
            usable_ = U_SUCCESS(status);
            break;
        }
        case Rule::wholeWords:
        case Rule::wholeWordsAnyCase: {
            icu::UnicodeString pattern(u"\\b");
            pattern.append(escapedForPattern(query_)).append(icu::UnicodeString(u"\\b"));
            regex_ = std::make_unique<icu::RegexMatcher>(
                pattern, rule_ == Rule::wholeWordsAnyCase ? UREGEX_CASE_INSENSITIVE : 0, status);
            usable_ = U_SUCCESS(status);
            break;
        }
        }
    }

    [[nodiscard]] bool usable() const { return usable_; }

    [[nodiscard]] bool contains(const icu::UnicodeString& text) {
        bool found = false;
        each(text, [&](std::int32_t, std::int32_t) {
            found = true;
            return false;
        });
        return found;
    }

    /// The occurrences in `text` from its start, each search resuming after the one before.
    [[nodiscard]] std::vector<std::pair<std::int32_t, std::int32_t>>
    occurrences(const icu::UnicodeString& text) {
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        each(text, [&](std::int32_t start, std::int32_t end) {
            out.emplace_back(start, end);
            return true;
        });
        return out;
    }

private:
    // Calls `found(start, end)` for each occurrence until it answers false.
    void each(const icu::UnicodeString& text, const std::function<bool(std::int32_t, std::int32_t)>& found) {
        if (!usable_ || text.isEmpty())
            return;
        UErrorCode status = U_ZERO_ERROR;
        switch (rule_) {
        case Rule::exact:
            for (std::int32_t at = text.indexOf(query_); at >= 0;
                 at = text.indexOf(query_, at + query_.length()))
                if (!found(at, at + query_.length()))
                    return;
            return;
        case Rule::ignoringCase: {
            // An occurrence must cover whole characters of the text: it neither starts nor ends inside
            // the folding of one ("s" is not found in "ß") and leaves no accent behind its end.
            const Folded f = folded(text);
            const std::int32_t length = foldedQuery_.length();
            for (std::int32_t at = f.units.indexOf(foldedQuery_); at >= 0;) {
                const std::int32_t end = at + length;
                const auto index = [](std::int32_t i) { return static_cast<std::size_t>(i); };
                const bool whole =
                    (at == 0 || f.origin[index(at - 1)] != f.origin[index(at)]) &&
                    f.origin[index(end - 1)] != f.origin[index(end)] &&
                    (f.origin[index(end)] >= text.length() || !isMark(text.char32At(f.origin[index(end)])));
                if (whole) {
                    if (!found(f.origin[index(at)], f.origin[index(end)]))
                        return;
                    at = f.units.indexOf(foldedQuery_, end);
                } else {
                    at = f.units.indexOf(foldedQuery_, at + 1);
                }
            }
            return;
        }
        case Rule::ignoringAccents:
            search_->setText(text, status);
            for (std::int32_t at = search_->first(status); U_SUCCESS(status) && at != USEARCH_DONE;
                 at = search_->next(status))
                if (!found(at, at + search_->getMatchedLength()))
                    return;
            return;
        case Rule::wholeWords:
        case Rule::wholeWordsAnyCase:
            regex_->reset(text);
            while (regex_->find(status) && U_SUCCESS(status))
                if (!found(regex_->start(status), regex_->end(status)))
                    return;
            return;
        }
    }

    icu::UnicodeString query_;
    icu::UnicodeString foldedQuery_;
    Rule rule_;
    bool usable_ = false;
    std::unique_ptr<icu::RuleBasedCollator> collator_;
    std::unique_ptr<icu::StringSearch> search_;
    std::unique_ptr<icu::RegexMatcher> regex_;
};

// Visits the layers of `pages`, each page to the end before the next: a layer before its children,
// the last child first. `visit` answers false to stop. Each layer is taken at most once however its
// lists are damaged.
void walk(const Document& doc, const std::vector<NodeID>& pages,
          const std::function<bool(const Node&)>& visit) {
    std::int64_t budget = doc.nodeCount();
    for (const NodeID page : pages) {
        std::vector<NodeID> stack = doc.children(page);
        while (!stack.empty() && budget-- > 0) {
            const NodeID id = stack.back();
            stack.pop_back();
            const Node* n = doc.find(id);
            if (!n)
                continue;
            if (!visit(*n))
                return;
            stack.insert(stack.end(), n->children->begin(), n->children->end());
        }
    }
}

bool hasImageFill(const Node& n) {
    return std::any_of(n.fills->begin(), n.fills->end(),
                       [](const Paint& p) { return p.kind == PaintKind::image; });
}

bool kindMatches(FindOptions::Kind filter, const Node& n) {
    using K = FindOptions::Kind;
    switch (filter) {
    case K::all:
        return true;
    case K::text:
        return n.kind == NodeKind::text;
    case K::frameGroup:
        return n.kind == NodeKind::frame || n.kind == NodeKind::group || n.kind == NodeKind::section;
    case K::component:
        return n.kind == NodeKind::component || n.kind == NodeKind::componentSet;
    case K::instance:
        return n.kind == NodeKind::instance;
    case K::image:
        return hasImageFill(n);
    case K::shape:
        switch (n.kind) {
        case NodeKind::rectangle:
        case NodeKind::ellipse:
        case NodeKind::polygon:
        case NodeKind::star:
        case NodeKind::line:
        case NodeKind::vector:
        case NodeKind::booleanOperation:
            return !hasImageFill(n);
        default:
            return false;
        }
    case K::other:
        return (n.kind == NodeKind::slice || n.kind == NodeKind::page) && !hasImageFill(n);
    }
    return false;
}

Matcher::Rule findRule(bool caseSensitive) {
    return caseSensitive ? Matcher::Rule::exact : Matcher::Rule::ignoringAccents;
}

Matcher::Rule replaceRule(bool caseSensitive) {
    return caseSensitive ? Matcher::Rule::exact : Matcher::Rule::ignoringCase;
}

// `text` with each occurrence replaced, last to first so that the earlier offsets hold.
icu::UnicodeString replaced(icu::UnicodeString text,
                            const std::vector<std::pair<std::int32_t, std::int32_t>>& at,
                            const icu::UnicodeString& replacement) {
    for (auto it = at.rbegin(); it != at.rend(); ++it)
        text.replace(it->first, it->second - it->first, replacement);
    return text;
}

} // namespace

std::string_view toString(FindOptions::Kind kind) {
    using K = FindOptions::Kind;
    switch (kind) {
    case K::all:
        return "all";
    case K::text:
        return "text";
    case K::frameGroup:
        return "frameGroup";
    case K::component:
        return "component";
    case K::instance:
        return "instance";
    case K::image:
        return "image";
    case K::shape:
        return "shape";
    case K::other:
        return "other";
    }
    return "all";
}

std::optional<FindOptions::Kind> findKindFromString(std::string_view raw) {
    for (const FindOptions::Kind kind : FindOptions::allCases)
        if (toString(kind) == raw)
            return kind;
    return std::nullopt;
}

std::string_view findKindTitle(FindOptions::Kind kind) {
    using K = FindOptions::Kind;
    switch (kind) {
    case K::all:
        return "All";
    case K::text:
        return "Text";
    case K::frameGroup:
        return "Frame / Group";
    case K::component:
        return "Component";
    case K::instance:
        return "Instance";
    case K::image:
        return "Image";
    case K::shape:
        return "Shape";
    case K::other:
        return "Other";
    }
    return "All";
}

std::vector<NodeID> findLayers(const Editor& editor, std::string_view query, const FindOptions& options,
                               bool allPages, std::size_t limit) {
    std::vector<NodeID> out;
    const std::string_view wanted = trimmedQuery(query);
    if (wanted.empty())
        return out;
    Matcher matcher(unicode(wanted),
                    options.wholeWords
                        ? (options.matchCase ? Matcher::Rule::wholeWords : Matcher::Rule::wholeWordsAnyCase)
                        : findRule(options.matchCase));
    if (!matcher.usable())
        return out;
    const Document& doc = editor.document();
    const std::vector<NodeID> pages = allPages ? doc.pages() : std::vector<NodeID>{editor.currentPage()};
    walk(doc, pages, [&](const Node& n) {
        if (out.size() >= limit)
            return false;
        if (kindMatches(options.kind, n) && (matcher.contains(unicode(n.name)) ||
                                             (n.text && matcher.contains(unicode((*n.text)->characters)))))
            out.push_back(n.id);
        return true;
    });
    return out;
}

std::size_t countOnOtherPages(const Editor& editor, std::string_view query, const FindOptions& options) {
    const Document& doc = editor.document();
    const std::vector<NodeID> found = findLayers(editor, query, options, true, panelLimit);
    return static_cast<std::size_t>(std::count_if(found.begin(), found.end(), [&](NodeID id) {
        return doc.page(id) != std::optional<NodeID>(editor.currentPage());
    }));
}

std::vector<NodeID> findMatches(const Editor& editor, std::string_view query, bool inNames, bool inText,
                                bool caseSensitive) {
    std::vector<NodeID> out;
    if (query.empty())
        return out;
    Matcher matcher(unicode(query), findRule(caseSensitive));
    if (!matcher.usable())
        return out;
    walk(editor.document(), {editor.currentPage()}, [&](const Node& n) {
        if ((inNames && matcher.contains(unicode(n.name))) ||
            (inText && n.text && matcher.contains(unicode((*n.text)->characters))))
            out.push_back(n.id);
        return true;
    });
    return out;
}

void findNext(Editor& editor, int step) {
    const std::vector<NodeID> matches =
        findMatches(editor, viewOptions(editor).findQuery(), true, true, false);
    if (matches.empty())
        return;
    const auto count = static_cast<std::int64_t>(matches.size());
    std::int64_t target = step >= 1 ? 0 : count - 1;
    const std::vector<NodeID>& selection = editor.selection();
    if (!selection.empty()) {
        const auto at = std::find(matches.begin(), matches.end(), selection.back());
        if (at != matches.end()) {
            const std::int64_t position = at - matches.begin();
            target = ((position + step) % count + count) % count;
        }
    }
    const NodeID chosen = matches[static_cast<std::size_t>(target)];
    editor.select(std::vector<NodeID>{chosen});
    editor.zoomToFit(editor.document().absoluteBounds(chosen), std::max(editor.viewport().zoom, 1.0), 64);
}

ReplaceOutcome replaceAll(Editor& editor, const std::string& query, const std::string& replacement,
                          bool inNames, bool inText, bool caseSensitive) {
    if (query.empty())
        return {};
    viewOptions(editor).setFindQuery(query);
    std::vector<NodeID> kept;
    {
        const Document& doc = editor.document();
        for (const NodeID id : findMatches(editor, query, inNames, inText, caseSensitive)) {
            const Node* n = doc.find(id);
            if (n && (n->kind == NodeKind::text || !Components::enclosingInstance(doc, id)))
                kept.push_back(id);
        }
    }
    if (kept.empty())
        return {};
    endTextEditing(editor);

    const icu::UnicodeString pattern = unicode(query);
    const icu::UnicodeString with = unicode(replacement);
    const std::u16string insert(with.getBuffer(), static_cast<std::size_t>(with.length()));
    const std::int64_t inserted = TextLimit::characterCount(insert);
    std::int64_t count = 0;
    std::optional<std::string> refusal;
    editor.perform("Replace", [&](Document& d) {
        count = 0;
        refusal.reset();
        Matcher matcher(pattern, replaceRule(caseSensitive));
        if (!matcher.usable())
            return;
        for (const NodeID id : kept) {
            const Node* n = d.find(id);
            if (!n)
                continue;
            // A name that follows the text takes the text's replacement, once, or keeps with a text
            // that keeps its occurrences: replacing in it again would replace the occurrences the
            // replacement itself brought.
            bool nameFollowed = false;
            if (inText && n->text) {
                const std::u16string old = (*n->text)->characters;
                const auto at = matcher.occurrences(unicode(old));
                if (!at.empty()) {
                    std::int64_t removed = 0;
                    for (const auto& [start, end] : at)
                        removed += TextLimit::characterCount(std::u16string_view(old).substr(
                            static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
                    const std::int64_t before = TextLimit::characterCount(old);
                    nameFollowed = TextNaming::followingName(n->name, old, old).has_value();
                    if (std::optional<std::string> tooLong = TextLimit::refusal(
                            before, before - removed + static_cast<std::int64_t>(at.size()) * inserted)) {
                        if (!refusal)
                            refusal = std::move(tooLong);
                    } else {
                        d.mutate(id, [&](Node& layer) {
                            TextData& text = layer.text->write();
                            for (auto it = at.rbegin(); it != at.rend(); ++it)
                                text.replace(it->first, it->second, insert);
                            text.lines = resizedLines(std::move(text.lines), text.characters);
                            if (nameFollowed)
                                layer.name = *TextNaming::followingName(layer.name, old, text.characters);
                        });
                        count += static_cast<std::int64_t>(at.size());
                    }
                }
            }
            if (inNames && !nameFollowed) {
                const Node* current = d.find(id);
                const icu::UnicodeString name = unicode(current->name);
                const auto at = matcher.occurrences(name);
                if (!at.empty()) {
                    std::string renamed;
                    replaced(name, at, with).toUTF8String(renamed);
                    if (renamed != current->name) {
                        d.mutate(id, [&](Node& layer) { layer.name = renamed; });
                        ++count;
                    }
                }
            }
        }
    });
    return {count, refusal};
}

std::vector<TextLine> resizedLines(std::vector<TextLine> lines, std::u16string_view text) {
    if (lines.empty())
        return lines;
    const auto paragraphs = static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\n')) + 1;
    if (lines.size() > paragraphs)
        lines.resize(paragraphs);
    else if (lines.size() < paragraphs) {
        const TextLine last = lines.back();
        lines.resize(paragraphs, last);
    }
    return lines;
}

} // namespace pelto::commands
