// In-canvas text editing: the session, pointer presses and caret moves, typing, marked text,
// deletion by composed character, word and line, and styles.

#include "core/document/tree/Document.h"
#include "core/model/OverrideKey.h"
#include "core/model/TextLimit.h"
#include "editor/Editor.h"
#include "interaction/Interaction.h"
#include "interaction/TextBoundaries.h"
#include "interaction/TextNaming.h"
#include "render/text/TextLayout.h"
#include "render/text/TextLayoutResult.h"

#include <algorithm>

namespace pelto {

namespace {

constexpr double textHitMargin = 4; // view points around a text box

const TextData* textOf(const Document& doc, NodeID id) {
    const Node* n = doc.find(id);
    return n && n->text ? &**n->text : nullptr;
}

TextLayoutResultRef layoutOf(const Document& doc, NodeID id) {
    const Node* n = doc.find(id);
    return TextLayout::layout(**n->text, n->size);
}

std::int64_t length(const TextData& t) {
    return static_cast<std::int64_t>(t.characters.size());
}

} // namespace

void Interaction::followDocument() {
    if (!textEdit_)
        return;
    const TextData* text = textOf(editor_.document(), textEdit_->node);
    if (!text) {
        // Deleted (or emptied of its text record) by a peer or an agent: the session ends with nothing
        // of its own left to commit, since every keystroke was committed as it was typed.
        textEdit_.reset();
        Q_EMIT editor_.overlayChanged();
        return;
    }
    const std::int64_t n = length(*text);
    TextEditSession& s = *textEdit_;
    s.anchor = std::clamp<std::int64_t>(s.anchor, 0, n);
    s.focus = std::clamp<std::int64_t>(s.focus, 0, n);
    if (s.marked) {
        s.marked->first = std::clamp<std::int64_t>(s.marked->first, 0, n);
        s.marked->second = std::clamp<std::int64_t>(s.marked->second, s.marked->first, n);
        if (s.marked->first == s.marked->second)
            s.marked.reset();
    }
}

void Interaction::beginTextEditing(NodeID id, std::optional<Point> at, bool selectAll, bool isNew) {
    const Document& doc = editor_.document();
    const Node* n = doc.find(id);
    if (!editor_.canEdit() || !n || n->kind != NodeKind::text || !n->text || n->locked)
        return;
    if (textEdit_ && textEdit_->node == id)
        return;
    endTextEditing(true);
    // One editing session at a time: the points of a vector being edited lose their handles.
    closeVectorSession();
    TextEditSession session;
    session.node = id;
    session.focus = length(**n->text);
    session.isNew = isNew;
    if (at && !selectAll) {
        const Point local = doc.absoluteTransform(id).inverted().apply(*at);
        session.anchor = session.focus = layoutOf(doc, id)->offset(local);
    }
    textEdit_ = session;
    editor_.select(id);
    if (editor_.hovered())
        editor_.setHovered(std::nullopt);
    Q_EMIT editor_.repaintAll();
    Q_EMIT editor_.overlayChanged();
}

void Interaction::endTextEditing(bool /*commit*/) {
    if (!textEdit_)
        return;
    const TextEditSession session = *textEdit_;
    textEdit_.reset();
    if (editor_.isEditing())
        editor_.commit("Edit text", true);
    const Node* n = editor_.document().find(session.node);
    if (n && (!n->text || (*n->text)->characters.empty())) {
        std::vector<NodeID> rest = editor_.selection();
        std::erase(rest, session.node);
        const NodeID id = session.node;
        editor_.perform("Delete", [id](Document& d) { d.remove(id); });
        editor_.select(rest);
    } else if (n && (n->name == "Text" || session.isNew)) {
        const std::string name = TextNaming::nameAfter((*n->text)->characters);
        if (name != n->name && !n->overrides->contains(std::string(OverrideKey::name))) {
            const NodeID id = session.node;
            editor_.perform("Edit text", [&](Document& d) {
                d.withoutOverrides([&](Document& w) { w.mutate(id, [&](Node& m) { m.name = name; }); });
            });
        }
    }
    Q_EMIT editor_.repaintAll();
    Q_EMIT editor_.overlayChanged();
}

bool Interaction::textContains(NodeID id, Point page) const {
    const Node* n = editor_.document().find(id);
    if (!n)
        return false;
    const Point p = editor_.document().absoluteTransform(id).inverted().apply(page);
    const double m = textHitMargin / editor_.viewport().zoom;
    return p.x >= -m && p.y >= -m && p.x <= n->size.width + m && p.y <= n->size.height + m;
}

void Interaction::textMouseDown(Point page, int clickCount, bool shift) {
    if (!textEdit_)
        return;
    const Document& doc = editor_.document();
    const TextData* text = textOf(doc, textEdit_->node);
    if (!text)
        return;
    const std::int64_t o =
        layoutOf(doc, textEdit_->node)->offset(doc.absoluteTransform(textEdit_->node).inverted().apply(page));
    const std::int64_t n = length(*text);
    TextEditSession& s = *textEdit_;
    if (clickCount == 2) {
        s.anchor = TextBoundaries::wordBoundary(text->characters, std::min(n, o + 1), false);
        s.focus = TextBoundaries::wordBoundary(text->characters, std::max(s.anchor, o), true);
    } else if (clickCount >= 3) {
        const TextBoundaries::Range r = TextBoundaries::paragraph(text->characters, std::min(n, o));
        s.anchor = r.lower;
        s.focus = r.upper;
    } else {
        s.focus = o;
        if (!shift)
            s.anchor = o;
    }
    s.marked.reset();
    s.preferredX.reset();
    Q_EMIT editor_.overlayChanged();
}

void Interaction::textMouseDragged(Point page) {
    if (!textEdit_ || !textOf(editor_.document(), textEdit_->node))
        return;
    const Document& doc = editor_.document();
    textEdit_->focus =
        layoutOf(doc, textEdit_->node)->offset(doc.absoluteTransform(textEdit_->node).inverted().apply(page));
    Q_EMIT editor_.overlayChanged();
}

void Interaction::moveCaret(CaretMove move, bool extend) {
    if (!textEdit_)
        return;
    const Document& doc = editor_.document();
    const TextData* text = textOf(doc, textEdit_->node);
    if (!text)
        return;
    TextEditSession& s = *textEdit_;
    const std::u16string& chars = text->characters;
    const std::int64_t n = length(*text);
    const std::int64_t f = std::clamp<std::int64_t>(s.focus, 0, n);
    const bool collapse = s.hasSelection() && !extend;
    std::int64_t to = f;
    switch (move) {
    case CaretMove::left:
        to = collapse ? s.lower() : TextBoundaries::composedStart(chars, f);
        break;
    case CaretMove::right:
        to = collapse ? s.upper() : TextBoundaries::composedEnd(chars, f);
        break;
    case CaretMove::up:
    case CaretMove::down:
        to = std::max<std::int64_t>(
            0, layoutOf(doc, s.node)->offsetVertically(f, move == CaretMove::up ? -1 : 1));
        break;
    case CaretMove::wordLeft:
    case CaretMove::wordRight:
        to = TextBoundaries::wordBoundary(chars, f, move == CaretMove::wordRight);
        break;
    case CaretMove::lineStart:
        to = layoutOf(doc, s.node)->lineRange(f).lowerBound;
        break;
    case CaretMove::lineEnd: {
        const TextRange line = layoutOf(doc, s.node)->lineRange(f);
        to = line.upperBound;
        if (!line.isEmpty() && to <= n && to > 0 && chars[static_cast<std::size_t>(to - 1)] == u'\n')
            --to;
        break;
    }
    case CaretMove::documentStart:
        to = 0;
        break;
    case CaretMove::documentEnd:
        to = n;
        break;
    }
    s.focus = std::clamp<std::int64_t>(to, 0, n);
    if (!extend)
        s.anchor = s.focus;
    if (move != CaretMove::up && move != CaretMove::down)
        s.preferredX.reset();
    s.marked.reset();
    Q_EMIT editor_.overlayChanged();
}

void Interaction::selectAllText() {
    if (!textEdit_)
        return;
    const TextData* text = textOf(editor_.document(), textEdit_->node);
    if (!text)
        return;
    textEdit_->anchor = 0;
    textEdit_->focus = length(*text);
    Q_EMIT editor_.overlayChanged();
}

std::optional<std::u16string> Interaction::selectedText() const {
    if (!textEdit_ || !textEdit_->hasSelection())
        return std::nullopt;
    const TextData* text = textOf(editor_.document(), textEdit_->node);
    if (!text)
        return std::nullopt;
    // Clamped again on read: the offsets may trail a change that arrived in the same signal cascade.
    const std::int64_t n = length(*text);
    const auto lo = static_cast<std::size_t>(std::clamp<std::int64_t>(textEdit_->lower(), 0, n));
    const auto hi = static_cast<std::size_t>(std::clamp<std::int64_t>(textEdit_->upper(), 0, n));
    return text->characters.substr(lo, hi - lo);
}

std::optional<TextOverlay> Interaction::textOverlay() const {
    if (!textEdit_ || !textOf(editor_.document(), textEdit_->node))
        return std::nullopt;
    const Document& doc = editor_.document();
    const TextLayoutResultRef layout = layoutOf(doc, textEdit_->node);
    TextOverlay overlay{doc.absoluteTransform(textEdit_->node), std::nullopt, {}};
    if (!textEdit_->hasSelection())
        overlay.caret = layout->caretRect(textEdit_->anchor);
    else
        overlay.selection = layout->selectionRects({textEdit_->lower(), textEdit_->upper()});
    return overlay;
}

void Interaction::replaceText(std::int64_t lower, std::int64_t upper, std::u16string_view text) {
    if (!textEdit_)
        return;
    const NodeID id = textEdit_->node;
    editor_.edit([&](Document& d) {
        d.mutate(id, [&](Node& n) {
            if (n.text)
                n.text->write().replace(lower, upper, text);
        });
    });
    editor_.commit("Typing", true);
    if (!textEdit_)
        return; // the layer vanished with the change
    textEdit_->anchor = textEdit_->focus = lower + static_cast<std::int64_t>(text.size());
    textEdit_->preferredX.reset();
    followDocument();
    Q_EMIT editor_.overlayChanged();
}

std::optional<std::string> Interaction::replacementRefusal(std::int64_t lower, std::int64_t upper,
                                                           std::u16string_view text) const {
    const TextData* data = textOf(editor_.document(), textEdit_->node);
    if (!data)
        return std::nullopt;
    const std::u16string_view all = data->characters;
    const auto n = static_cast<std::int64_t>(all.size());
    const auto lo = static_cast<std::size_t>(std::clamp<std::int64_t>(lower, 0, n));
    const auto hi = static_cast<std::size_t>(std::clamp<std::int64_t>(upper, std::int64_t(lo), n));
    const std::int64_t before = TextLimit::characterCount(all);
    return TextLimit::refusal(before, before - TextLimit::characterCount(all.substr(lo, hi - lo)) +
                                          TextLimit::characterCount(text));
}

std::optional<std::string> Interaction::insertText(std::u16string_view text) {
    if (!textEdit_)
        return std::nullopt;
    const auto range = textEdit_->marked.value_or(std::pair(textEdit_->lower(), textEdit_->upper()));
    if (std::optional<std::string> refused = replacementRefusal(range.first, range.second, text))
        return refused;
    replaceText(range.first, range.second, text);
    if (textEdit_)
        textEdit_->marked.reset();
    return std::nullopt;
}

std::optional<std::string> Interaction::setMarkedText(std::u16string_view text) {
    if (!textEdit_)
        return std::nullopt;
    const auto range = textEdit_->marked.value_or(std::pair(textEdit_->lower(), textEdit_->upper()));
    if (std::optional<std::string> refused = replacementRefusal(range.first, range.second, text))
        return refused;
    replaceText(range.first, range.second, text);
    if (!textEdit_)
        return std::nullopt;
    if (text.empty())
        textEdit_->marked.reset();
    else
        textEdit_->marked = std::pair(range.first, range.first + static_cast<std::int64_t>(text.size()));
    return std::nullopt;
}

void Interaction::unmarkText() {
    if (textEdit_)
        textEdit_->marked.reset();
}

void Interaction::deleteBackward(bool word, bool toLineStart) {
    if (!textEdit_)
        return;
    const TextData* text = textOf(editor_.document(), textEdit_->node);
    if (!text)
        return;
    if (textEdit_->hasSelection()) {
        replaceText(textEdit_->lower(), textEdit_->upper(), {});
        return;
    }
    const std::int64_t caret = std::clamp<std::int64_t>(textEdit_->focus, 0, length(*text));
    if (caret == 0)
        return;
    std::int64_t start = 0;
    if (toLineStart) {
        start = layoutOf(editor_.document(), textEdit_->node)->lineRange(caret).lowerBound;
        if (start == caret)
            start = caret - 1;
    } else if (word) {
        start = TextBoundaries::wordBoundary(text->characters, caret, false);
    } else {
        start = TextBoundaries::composedStart(text->characters, caret);
    }
    replaceText(start, caret, {});
}

void Interaction::deleteForward(bool word) {
    if (!textEdit_)
        return;
    const TextData* text = textOf(editor_.document(), textEdit_->node);
    if (!text)
        return;
    if (textEdit_->hasSelection()) {
        replaceText(textEdit_->lower(), textEdit_->upper(), {});
        return;
    }
    const std::int64_t caret = textEdit_->focus;
    if (caret >= length(*text))
        return;
    const std::int64_t end = word ? TextBoundaries::wordBoundary(text->characters, caret, true)
                                  : TextBoundaries::composedEnd(text->characters, caret);
    replaceText(caret, end, {});
}

std::optional<TextStyle> Interaction::currentTextStyle() const {
    const Document& doc = editor_.document();
    if (textEdit_)
        if (const TextData* text = textOf(doc, textEdit_->node)) {
            const std::int64_t at = textEdit_->hasSelection()
                                        ? textEdit_->lower()
                                        : std::max<std::int64_t>(0, textEdit_->focus - 1);
            return text->styleAt(at);
        }
    for (const NodeID id : editor_.selection()) {
        const Node* n = doc.find(id);
        if (n && n->kind == NodeKind::text)
            return n->text ? std::optional<TextStyle>((*n->text)->style) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<EditorInteraction::TextSelection> Interaction::textSelection() const {
    if (!textEdit_ || !textEdit_->hasSelection())
        return std::nullopt;
    return TextSelection{textEdit_->node, textEdit_->lower(), textEdit_->upper()};
}

void Interaction::applyTextStyle(const std::string& name, bool live,
                                 const std::function<void(TextStyle&)>& change) {
    const auto run = [&](const Editor::Body& body) {
        if (live)
            editor_.edit(body);
        else
            editor_.perform(name, body);
    };
    if (textEdit_ && textEdit_->hasSelection()) {
        const NodeID id = textEdit_->node;
        const std::int64_t lo = textEdit_->lower();
        const std::int64_t hi = textEdit_->upper();
        run([&](Document& d) {
            d.mutate(id, [&](Node& n) {
                if (n.text)
                    n.text->write().updateStyle(lo, hi, change);
            });
        });
        Q_EMIT editor_.overlayChanged();
        return;
    }
    std::vector<NodeID> targets;
    for (const NodeID id : editor_.selection()) {
        const Node* n = editor_.document().find(id);
        if (n && n->kind == NodeKind::text)
            targets.push_back(id);
    }
    if (targets.empty())
        return;
    run([&](Document& d) {
        for (const NodeID id : targets)
            d.mutate(id, [&](Node& n) {
                if (n.text)
                    n.text->write().updateStyle(0, std::max<std::int64_t>(length(**n.text), 1), change);
            });
    });
}

} // namespace pelto
