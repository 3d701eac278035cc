#include "core/document/file/DocumentFile.h"

#include "core/coding/SchemaDefault.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <set>

namespace pelto::DocumentFile {

namespace {

/// Digits only (no sign, no spaces) within the range of `T`.
template <class T> std::optional<T> decimalKey(std::string_view key) {
    T value = 0;
    const char* end = key.data() + key.size();
    const auto [stop, error] = std::from_chars(key.data(), end, value);
    if (key.empty() || key.front() == '-' || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

template <class T> std::vector<T> sortedByID(const std::map<std::string, T>& map) {
    std::vector<T> values;
    values.reserve(map.size());
    for (const auto& [key, value] : map)
        values.push_back(value);
    // Keys equal the ids unless someone stored a record under another key; sort by the ids anyway.
    std::stable_sort(values.begin(), values.end(), [](const T& a, const T& b) { return a.id < b.id; });
    return values;
}

void collectImageHashes(const std::vector<Paint>& paints, std::set<std::string>& out) {
    for (const Paint& paint : paints) {
        if (paint.imageHash)
            out.insert(*paint.imageHash);
    }
}

} // namespace

const std::set<std::string>& legacyExtensions() {
    static const std::set<std::string> extensions{"pelto"};
    return extensions;
}

bool isDocumentExtension(std::string_view extension) {
    std::string lower(extension);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == fileExtension || legacyExtensions().contains(lower);
}

// ---- Writing the payload

namespace {

// The layers a shared document's merges keep out of the tree: those under a parent a peer deleted,
// waiting for a later move, and deleted components with their subtrees, which their instances still
// follow. Their stamps are written, so they are too: a peer that reopened the file without them
// would drop a later change that brings one back, while the other peers show it. Stray layers that
// no merge keeps (a parent link a read cut to break a cycle) are left out as before.
void appendKeptOutOfTree(const Document& document, std::vector<Node>& nodes) {
    std::set<NodeID> reached;
    for (const Node& n : nodes)
        reached.insert(n.id);
    const std::map<NodeID, std::optional<NodeID>>& tombstones = document.sync().tombstones;
    for (NodeID id : document.allNodeIDs()) {
        if (reached.contains(id))
            continue;
        NodeID top = id;
        for (std::int64_t steps = document.nodeCount() + 1; steps-- > 0;) {
            const Node* n = document.find(top);
            if (!n || !n->parent || !document.contains(*n->parent))
                break;
            top = *n->parent;
        }
        const Node* t = document.find(top);
        const bool waiting = t && t->parent && !document.contains(*t->parent);
        if (waiting || tombstones.contains(top))
            nodes.push_back(*document.find(id));
    }
}

} // namespace

Payload payload(const Document& document) {
    Payload p;
    for (NodeID page : document.pages()) {
        if (const Node* n = document.find(page))
            p.nodes.push_back(*n);
        for (NodeID id : document.descendants(page)) {
            if (const Node* n = document.find(id))
                p.nodes.push_back(*n);
        }
    }
    appendKeptOutOfTree(document, p.nodes);
    p.version = payloadVersion(p.nodes);
    p.name = document.name;
    p.pages = document.pages();
    p.styles = sortedByID(document.styles.get());
    p.collections = document.collections;
    p.variables = sortedByID(document.variables.get());
    std::vector<CommentThread> comments;
    comments.reserve(document.comments.size());
    for (const auto& [id, thread] : document.comments)
        comments.push_back(thread);
    sortComments(comments);
    p.comments = std::move(comments);
    for (const auto& [client, counter] : document.idCounters())
        p.idCounters.emplace(std::to_string(client), counter);
    const SyncState& sync = document.sync();
    p.syncClock = sync.clock;
    for (const auto& [id, groups] : sync.nodeStamps) {
        if (!groups.empty() && document.contains(id))
            p.syncStamps.emplace(id.description(), groups);
    }
    p.entryStamps = sync.entryStamps;
    if (!sync.tombstones.empty()) {
        std::map<std::string, std::optional<NodeID>>& kept = p.syncTombstones.emplace();
        for (const auto& [id, place] : sync.tombstones) {
            if (document.contains(id))
                kept.emplace(id.description(), place);
        }
    }
    return p;
}

std::string encode(const Document& document, bool pretty) {
    return encodePayload(payload(document), pretty);
}

std::set<std::string> usedImages(const Document& document) {
    std::set<std::string> hashes;
    for (const auto& entry : document.nodes()) {
        if (!entry.value)
            continue;
        collectImageHashes(*entry.value->node.fills, hashes);
        collectImageHashes(*entry.value->node.strokes, hashes);
    }
    for (const auto& [id, style] : document.styles)
        collectImageHashes(style.paints, hashes);
    return hashes;
}

std::vector<std::string> typesWithoutDefaults(const Document& document) {
    const std::set<std::string> names = structsWithoutSchemaDefault(payload(document));
    return {names.begin(), names.end()};
}

// ---- Building a document from a payload

Document assemble(Payload p, std::map<std::string, ImageAssetPtr> images) {
    Document doc = Document::empty();
    doc.name = std::move(p.name);

    for (Node& node : p.nodes)
        doc.put(std::move(node));
    // The file's parent fields decide the tree. Its children lists may disagree with them (or the
    // parents may form a cycle, which every walk up the tree would meet); make the lists follow the
    // parents and break cycles before anything walks the tree.
    doc.repairTree();
    for (NodeID id : doc.allNodeIDs()) {
        const Node* n = doc.find(id);
        if (n && !n->children->empty())
            doc.rekey(*n->children, OrderKey::RepairMode::lenient);
    }

    std::vector<NodeID> pages;
    pages.reserve(p.pages.size());
    std::copy_if(p.pages.begin(), p.pages.end(), std::back_inserter(pages),
                 [&](NodeID id) { return doc.contains(id); });
    doc.setPages(std::move(pages));

    for (Style& style : p.styles) {
        std::string id = style.id;
        doc.styles.insert_or_assign(std::move(id), std::move(style));
    }
    for (Variable& variable : p.variables) {
        std::string id = variable.id;
        doc.variables.insert_or_assign(std::move(id), std::move(variable));
    }
    if (p.comments) {
        for (CommentThread& thread : *p.comments) {
            std::string id = thread.id;
            doc.comments.insert_or_assign(std::move(id), std::move(thread));
        }
    }
    doc.collections = std::move(p.collections);
    for (auto& [hash, asset] : images)
        if (asset)
            doc.addImage(std::move(asset));

    std::map<std::uint32_t, std::uint32_t> counters;
    for (const auto& [key, counter] : p.idCounters) {
        if (const auto client = decimalKey<std::uint32_t>(key))
            counters[*client] = counter;
    }
    doc.restoreIDCounters(counters);

    SyncState& sync = doc.writeSync();
    sync.clock = p.syncClock;
    sync.nodeStamps.clear();
    for (auto& [key, groups] : p.syncStamps) {
        if (const auto raw = decimalKey<std::uint64_t>(key))
            sync.nodeStamps[NodeID(*raw)] = std::move(groups);
    }
    sync.entryStamps = std::move(p.entryStamps);
    if (p.syncTombstones) {
        for (const auto& [key, place] : *p.syncTombstones) {
            const auto raw = decimalKey<std::uint64_t>(key);
            if (raw && doc.contains(NodeID(*raw)))
                sync.tombstones.emplace(NodeID(*raw), place);
        }
    }

    if (doc.pages().empty())
        doc.addPage("Page 1");

    // A document just read has nothing to report; the stamps set while building stay.
    (void)doc.takeChanges();
    return doc;
}

Document decode(std::string_view payloadBytes, std::map<std::string, ImageAssetPtr> images) {
    DecodedPayload decoded = decodePayloadNoting(payloadBytes);
    // A file read only by a more lenient road may have lost values to defaults; say where.
    for (const DecodeFallback& fallback : decoded.fallbacks)
        std::fprintf(stderr,
                     "Pelto document file: the %s reader stopped at \"%s\" (%s); reading on leniently.\n",
                     fallback.from == DecodeFallback::Road::fast ? "parallel" : "strict",
                     fallback.codingPath.c_str(), fallback.text.c_str());
    return assemble(std::move(decoded.payload), std::move(images));
}

std::optional<Document> decodeInParallel(std::string_view payloadBytes) {
    std::optional<Payload> p = parallelDecode(payloadBytes);
    if (!p)
        return std::nullopt;
    return assemble(std::move(*p), {});
}

} // namespace pelto::DocumentFile
