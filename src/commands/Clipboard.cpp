#include "commands/Clipboard.h"

#include "commands/DeleteDuplicate.h"
#include "core/coding/Base64.h"
#include "core/coding/Coder.h"
#include "core/coding/Json.h"
#include "core/coding/JsonWriter.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"

#include <QObject>

#include <atomic>
#include <cmath>
#include <exception>
#include <random>
#include <unordered_map>
#include <unordered_set>

namespace pelto::commands {

namespace {

// Drawn once per run, so that no token of an earlier run names an editor of this one.
std::uint64_t launchSalt() {
    static const std::uint64_t salt = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }();
    return salt;
}

// The token of one editor, owned by it as a child object: it lives exactly as long as the editor, and
// an editor made later at the same address gets a new number.
class ClipboardToken final : public QObject {
public:
    ClipboardToken(Editor& editor, std::string text) : QObject(&editor), text(std::move(text)) {}
    const std::string text;
};

void collectPayloadImages(const Document& doc, const Node& node, ClipboardPayload& payload) {
    for (const auto* list : {&*node.fills, &*node.strokes})
        for (const Paint& paint : *list) {
            if (!paint.imageHash || payload.images.contains(*paint.imageHash))
                continue;
            const auto asset = doc.images()->find(*paint.imageHash);
            if (asset != doc.images()->end() && asset->second)
                payload.images.emplace(*paint.imageHash, asset->second->data());
        }
}

// ---- Reading

[[nodiscard]] std::optional<NodeID> payloadID(const Json& value) {
    if (!value.is_number_unsigned())
        return std::nullopt;
    return NodeID(value.get<std::uint64_t>());
}

[[nodiscard]] std::optional<std::vector<NodeID>> payloadIDs(const Json& value) {
    if (!value.is_array())
        return std::nullopt;
    std::vector<NodeID> out;
    out.reserve(value.size());
    for (const Json& element : value) {
        const std::optional<NodeID> id = payloadID(element);
        if (!id)
            return std::nullopt;
        out.push_back(*id);
    }
    return out;
}

[[nodiscard]] std::optional<double> payloadNumber(const Json& value) {
    if (!value.is_number())
        return std::nullopt;
    const double v = value.get<double>();
    return std::isfinite(v) ? std::optional(v) : std::nullopt;
}

[[nodiscard]] std::optional<Point> payloadPair(const Json& value) {
    if (!value.is_array() || value.size() != 2)
        return std::nullopt;
    const std::optional<double> a = payloadNumber(value[0]);
    const std::optional<double> b = payloadNumber(value[1]);
    if (!a || !b)
        return std::nullopt;
    return Point{*a, *b};
}

// Whether the layers form exactly the trees the roots head: every listed child is a layer of the
// record whose parent names the listing layer, every layer is reached once from the roots, none is a
// page, and no tree is deeper than a document allows.
[[nodiscard]] bool payloadHoldsTogether(const ClipboardPayload& p) {
    if (p.roots.empty() || p.sourceParents.size() != p.roots.size())
        return false;
    std::unordered_map<NodeID, const Node*> byID;
    byID.reserve(p.nodes.size());
    for (const Node& node : p.nodes)
        if (node.kind == NodeKind::page || !byID.emplace(node.id, &node).second)
            return false;
    std::unordered_set<NodeID> reached;
    reached.reserve(p.nodes.size());
    std::vector<std::pair<const Node*, std::int64_t>> stack;
    for (const NodeID root : p.roots) {
        const auto found = byID.find(root);
        if (found == byID.end() || !reached.insert(root).second)
            return false;
        stack.emplace_back(found->second, 1);
        while (!stack.empty()) {
            const auto [node, depth] = stack.back();
            stack.pop_back();
            for (const NodeID child : *node->children) {
                const auto c = byID.find(child);
                if (c == byID.end() || c->second->parent != node->id || !reached.insert(child).second ||
                    depth + 1 > Document::maxDepth)
                    return false;
                stack.emplace_back(c->second, depth + 1);
            }
        }
    }
    return reached.size() == p.nodes.size();
}

} // namespace

// ---- The record as JSON

std::optional<std::string> ClipboardPayload::encode() const {
    TextBuffer out;
    try {
        JsonWriter w(out);
        // Keys in ascending byte order, as the tree writer would put them.
        w.beginObject();
        w.key("bounds");
        w.beginArray();
        w.beginArray();
        w.number(bounds.origin.x);
        w.number(bounds.origin.y);
        w.endArray();
        w.beginArray();
        w.number(bounds.size.width);
        w.number(bounds.size.height);
        w.endArray();
        w.endArray();
        w.key("documentToken");
        w.string(documentToken);
        w.key("images");
        w.beginObject();
        for (const auto& [hash, bytes] : images) {
            w.key(hash);
            w.string(base64Encode(bytes));
        }
        w.endObject();
        w.key("nodes");
        w.beginArray();
        for (const Node& node : nodes)
            writeValue(node, w);
        w.endArray();
        w.key("roots");
        w.beginArray();
        for (const NodeID id : roots)
            w.unsignedInteger(id.raw);
        w.endArray();
        w.key("sourcePage");
        w.unsignedInteger(sourcePage.raw);
        w.key("sourceParents");
        w.beginArray();
        for (const NodeID id : sourceParents)
            w.unsignedInteger(id.raw);
        w.endArray();
        w.endObject();
    } catch (const Error&) {
        return std::nullopt;
    }
    return std::string(out.view());
}

std::optional<ClipboardPayload> ClipboardPayload::decode(std::string_view bytes, Limits limits) {
    try {
        const Json tree = parseJson(bytes);
        if (!tree.is_object())
            return std::nullopt;
        const auto member = [&](const char* key) -> const Json* {
            const auto it = tree.find(key);
            return it == tree.end() ? nullptr : &*it;
        };
        const Json* roots = member("roots");
        const Json* nodes = member("nodes");
        const Json* parents = member("sourceParents");
        const Json* page = member("sourcePage");
        const Json* images = member("images");
        const Json* bounds = member("bounds");
        const Json* token = member("documentToken");
        if (!roots || !nodes || !parents || !page || !images || !bounds || !token)
            return std::nullopt;
        if (!nodes->is_array() || nodes->size() > limits.nodes || !images->is_object() ||
            !token->is_string() || !bounds->is_array() || bounds->size() != 2)
            return std::nullopt;

        ClipboardPayload p;
        std::optional<std::vector<NodeID>> rootIDs = payloadIDs(*roots);
        std::optional<std::vector<NodeID>> parentIDs = payloadIDs(*parents);
        const std::optional<NodeID> pageID = payloadID(*page);
        const std::optional<Point> origin = payloadPair((*bounds)[0]);
        const std::optional<Point> size = payloadPair((*bounds)[1]);
        if (!rootIDs || !parentIDs || !pageID || !origin || !size)
            return std::nullopt;
        p.roots = std::move(*rootIDs);
        p.sourceParents = std::move(*parentIDs);
        p.sourcePage = *pageID;
        p.bounds = {*origin, {size->x, size->y}};
        p.documentToken = token->get<std::string>();

        // The texts' lengths bound what they decode to, so oversized images are refused undecoded.
        std::size_t imageBytes = 0;
        for (const auto& [hash, text] : images->items()) {
            if (!text.is_string())
                return std::nullopt;
            // At most two padding characters: the least this text can decode to.
            const std::size_t least = text.get_ref<const std::string&>().size() / 4 * 3;
            imageBytes += least > 2 ? least - 2 : 0;
            if (imageBytes > limits.imageBytes)
                return std::nullopt;
        }
        std::size_t decoded = 0;
        for (const auto& [hash, text] : images->items()) {
            std::optional<std::vector<std::uint8_t>> data = base64Decode(text.get_ref<const std::string&>());
            if (!data)
                return std::nullopt;
            decoded += data->size();
            p.images.emplace(hash, std::move(*data));
        }
        if (decoded > limits.imageBytes)
            return std::nullopt;

        p.nodes.reserve(nodes->size());
        for (const Json& node : *nodes)
            p.nodes.push_back(decodeJson<Node>(node));
        if (!payloadHoldsTogether(p))
            return std::nullopt;
        return p;
    } catch (const std::exception&) {
        // Our coders' errors, and anything the JSON library or an allocation throws on hostile bytes.
        return std::nullopt;
    }
}

// ---- Copy and cut

std::string documentToken(Editor& editor) {
    for (QObject* child : editor.children())
        if (const auto* token = dynamic_cast<const ClipboardToken*>(child))
            return token->text;
    static std::atomic<std::uint64_t> editors{0};
    const std::uint64_t serial = ++editors;
    // Adding a fixed salt keeps distinct serials distinct (modulo 2^64): no two editors of a run share
    // a token however many come and go.
    const auto* token = new ClipboardToken(editor, std::to_string(launchSalt() + serial));
    return token->text;
}

std::optional<ClipboardPayload> makePayload(Editor& editor) {
    const Document& doc = editor.document();
    ClipboardPayload p;
    for (const NodeID id : doc.topLevel(editor.selection()))
        if (doc.contains(id))
            p.roots.push_back(id);
    if (p.roots.empty())
        return std::nullopt;
    for (const NodeID root : p.roots) {
        // Depth first, parent before children, siblings back to front.
        // A children list that loops (never written by this program) stops at the table's size.
        std::vector<NodeID> pending{root};
        for (std::int64_t budget = doc.nodeCount(); !pending.empty() && budget-- > 0;) {
            const NodeID id = pending.back();
            pending.pop_back();
            const Node* node = doc.find(id);
            if (!node)
                continue;
            pending.insert(pending.end(), node->children->rbegin(), node->children->rend());
            Node copy = *node;
            if (id == root)
                copy.transform = doc.absoluteTransform(root);
            collectPayloadImages(doc, copy, p);
            p.nodes.push_back(std::move(copy));
        }
        p.sourceParents.push_back(doc.parent(root).value_or(editor.currentPage()));
    }
    p.sourcePage = editor.currentPage();
    p.bounds = doc.absoluteBounds(p.roots);
    p.documentToken = documentToken(editor);
    return p;
}

std::optional<std::string> copyPayload(Editor& editor) {
    const std::optional<ClipboardPayload> payload = makePayload(editor);
    if (!payload)
        return std::nullopt;
    return payload->encode();
}

std::optional<std::string> cutSelection(Editor& editor) {
    std::optional<std::string> bytes = copyPayload(editor);
    if (bytes)
        deleteSelection(editor);
    return bytes;
}

} // namespace pelto::commands
