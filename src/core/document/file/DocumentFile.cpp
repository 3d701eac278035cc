#include "core/document/file/DocumentFile.h"

#include "base/Nesting.h"
#include "base/ParallelFor.h"
#include "core/coding/CodingError.h"
#include "core/document/file/LayerPlacement.h"
#include "core/document/file/PayloadWriter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <span>
#include <unordered_map>
#include <unordered_set>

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

template <class Map> std::vector<typename Map::mapped_type> sortedByID(const Map& map) {
    using T = typename Map::mapped_type;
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

/// The file's page list read as a list of pages: an id listed again is dropped, a listed page loses
/// the parent its layer names (a page has no parent; keeping it would list the page twice, in the
/// page list and in that parent), and a listed layer of another kind that names a parent stays with
/// that parent only. Replaces the boxes of the pages it edits.
std::vector<NodeID> listedPages(const Payload& p, std::span<const std::span<NodeBox::Ptr>> layers) {
    // Only the listed ids are looked up; a map of every layer would cost more than the rest.
    std::unordered_map<NodeID, std::vector<NodeBox::Ptr*>> stored;
    for (NodeID id : p.pages)
        stored.try_emplace(id);
    for (std::span<NodeBox::Ptr> part : layers)
        for (NodeBox::Ptr& box : part)
            if (const auto it = stored.find(box->node.id); it != stored.end())
                it->second.push_back(&box);
    std::vector<NodeID> pages;
    std::unordered_set<NodeID> seen;
    std::size_t repeats = 0;
    std::size_t parentsDropped = 0;
    for (NodeID id : p.pages) {
        if (!seen.insert(id).second) {
            ++repeats;
            continue;
        }
        const auto found = stored.find(id);
        // The last layer of an id is the one stored.
        const Node* last =
            found == stored.end() || found->second.empty() ? nullptr : &(*found->second.back())->node;
        if (last && last->parent) {
            if (last->kind != NodeKind::page)
                continue;
            for (NodeBox::Ptr* box : found->second) {
                Node page = (*box)->node;
                page.parent.reset();
                *box = NodeBox::make(std::move(page));
            }
            ++parentsDropped;
        }
        pages.push_back(id);
    }
    if (repeats > 0)
        std::fprintf(
            stderr,
            "Pelto document file: the page list named pages again (%zu repeats); each is listed once.\n",
            repeats);
    if (parentsDropped > 0)
        std::fprintf(stderr, "Pelto document file: listed pages named a parent (%zu); a page has none.\n",
                     parentsDropped);
    return pages;
}

/// The layers whose children's keys are out of order, in id order. Most lists of a file are in
/// order; they are checked on several threads, reading only.
std::vector<NodeID> listsOutOfOrder(const Document& doc) {
    return parallelFilter(doc.allNodeIDs(), 2048, [&](NodeID id) {
        const std::vector<NodeID>& children = *doc.find(id)->children;
        return !children.empty() && !doc.keysInOrder(children, OrderKey::RepairMode::lenient);
    });
}

// The first few placements as "a under b", then how many more.
std::string describePlacements(const std::vector<Placement>& placements) {
    constexpr std::size_t named = 8;
    std::string list;
    for (std::size_t i = 0; i < placements.size() && i < named; ++i)
        list += (i ? ", " : "") + placements[i].layer.description() + " under " +
                placements[i].parent.description();
    if (placements.size() > named)
        list += ", and " + std::to_string(placements.size() - named) + " more";
    return list;
}

void logPlacements(const std::vector<Placement>& placements) {
    if (placements.empty())
        return;
    std::fprintf(stderr,
                 "Pelto document file: layers on no page (a parent cycle or a missing parent) were put "
                 "back under the layer that lists them, else on the first page (%zu): %s.\n",
                 placements.size(), describePlacements(placements).c_str());
}

void logLeafPlacements(const std::vector<Placement>& placements) {
    if (placements.empty())
        return;
    std::fprintf(stderr,
                 "Pelto document file: layers under a kind that holds no children were put back under "
                 "the layer that lists them, else the nearest layer that holds children (%zu): %s.\n",
                 placements.size(), describePlacements(placements).c_str());
}

/// Restores the deleted components the file keeps out of the tree into the sync state, and returns
/// the tops of the branches that stay out of the tree: those tombstones, and the layers the file says
/// wait under a parent a peer deleted (while that parent is still not stored).
std::unordered_set<NodeID> restoreKeptOutOfTree(const Payload& p, Document& doc) {
    std::unordered_set<NodeID> keptOut;
    if (p.syncTombstones) {
        std::map<NodeID, std::optional<NodeID>>& tombstones = doc.writeSync().tombstones;
        for (const auto& [key, place] : *p.syncTombstones) {
            const auto raw = decimalKey<std::uint64_t>(key);
            if (!raw || !doc.contains(NodeID(*raw)))
                continue;
            tombstones.emplace(NodeID(*raw), place);
            keptOut.insert(NodeID(*raw));
        }
    }
    if (p.syncWaiting) {
        for (NodeID id : *p.syncWaiting) {
            const Node* n = doc.find(id);
            if (n && n->parent && !doc.contains(*n->parent))
                keptOut.insert(id);
        }
    }
    return keptOut;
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

/// The stored layers in payload order: each listed page followed by its descendants, then the
/// layers a shared document's merges keep out of the tree.
struct StoredLayers {
    std::vector<const Node*> nodes;
    /// The tops of the branches waiting under a parent a peer deleted, in ascending id order.
    std::vector<NodeID> waiting;
};

// The layers a shared document's merges keep out of the tree: those under a parent a peer deleted,
// waiting for a later move, and deleted components with their subtrees, which their instances still
// follow. Their stamps are written, so they are too: a peer that reopened the file without them
// would drop a later change that brings one back, while the other peers show it. Stray layers that
// no merge keeps are left out.
void appendKeptOutOfTree(const Document& document, StoredLayers& stored) {
    std::unordered_set<NodeID> reached;
    reached.reserve(stored.nodes.size());
    for (const Node* n : stored.nodes)
        reached.insert(n->id);
    const std::map<NodeID, std::optional<NodeID>>& tombstones = document.sync().tombstones;
    std::set<NodeID> waiting;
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
        const bool waits = t && t->parent && !document.contains(*t->parent);
        if (waits)
            waiting.insert(top);
        if (waits || tombstones.contains(top))
            stored.nodes.push_back(document.find(id));
    }
    stored.waiting.assign(waiting.begin(), waiting.end());
}

StoredLayers storedLayers(const Document& document) {
    StoredLayers stored;
    stored.nodes.reserve(static_cast<std::size_t>(document.nodeCount()));
    for (NodeID page : document.pages()) {
        if (const Node* n = document.find(page))
            stored.nodes.push_back(n);
        for (NodeID id : document.descendants(page)) {
            if (const Node* n = document.find(id))
                stored.nodes.push_back(n);
        }
    }
    // Only a layer that no page reaches can be kept out of the tree: a document with none (every
    // document that was never shared) is not searched.
    if (static_cast<std::int64_t>(stored.nodes.size()) < document.nodeCount())
        appendKeptOutOfTree(document, stored);
    return stored;
}

/// Every key of the payload but "nodes" and "syncStamps", which the callers fill.
Payload payloadFrame(const Document& document, const StoredLayers& stored) {
    Payload p;
    p.version = payloadVersion(stored.nodes);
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
    if (!document.clientSuccessors().empty()) {
        std::map<std::string, std::uint32_t>& successors = p.clientSuccessors.emplace();
        for (const auto& [client, successor] : document.clientSuccessors())
            successors.emplace(std::to_string(client), successor);
    }
    const SyncState& sync = document.sync();
    p.syncClock = sync.clock;
    p.entryStamps = sync.entryStamps;
    if (!sync.tombstones.empty()) {
        std::map<std::string, std::optional<NodeID>>& kept = p.syncTombstones.emplace();
        for (const auto& [id, place] : sync.tombstones) {
            if (document.contains(id))
                kept.emplace(id.description(), place);
        }
    }
    if (!stored.waiting.empty())
        p.syncWaiting = stored.waiting;
    if (!sync.held.empty())
        p.syncHeld = sync.held.list();
    for (const auto& [id, values] : sync.heldValues) {
        if (!values.empty() && document.contains(id)) {
            if (!p.syncHeldValues)
                p.syncHeldValues.emplace();
            p.syncHeldValues->emplace(id.description(), values);
        }
    }
    for (const auto& [id, values] : sync.writtenLooks) {
        if (!values.empty() && document.contains(id)) {
            if (!p.syncWrittenLooks)
                p.syncWrittenLooks.emplace();
            p.syncWrittenLooks->emplace(id.description(), values);
        }
    }
    return p;
}

/// Calls `take(key, groups)` for the stamps of every stored layer that has some.
template <class Take> void forEachStoredStamps(const Document& document, const Take& take) {
    for (const auto& [id, groups] : document.sync().nodeStamps) {
        if (!groups.empty() && document.contains(id))
            take(id.description(), groups);
    }
}

} // namespace

Payload payload(const Document& document) {
    const StoredLayers stored = storedLayers(document);
    Payload p = payloadFrame(document, stored);
    p.nodes.reserve(stored.nodes.size());
    for (const Node* n : stored.nodes)
        p.nodes.push_back(*n);
    forEachStoredStamps(document, [&](std::string key, const GroupStamps& groups) {
        p.syncStamps.emplace(std::move(key), groups);
    });
    return p;
}

std::string encode(const Document& document, bool pretty) {
    if (pretty)
        return encodePayload(payload(document), pretty);
    // The layers and their stamps, most of a large document, are written from where the document
    // keeps them rather than copied into a payload first.
    StoredLayers stored = storedLayers(document);
    const Payload frame = payloadFrame(document, stored);
    PayloadRefs refs;
    refs.nodes = std::move(stored.nodes);
    forEachStoredStamps(document, [&](std::string key, const GroupStamps& groups) {
        refs.syncStamps.emplace_back(std::move(key), &groups);
    });
    // The payload's map orders its keys as text; decimal ids in numeric order are not in that order.
    std::sort(refs.syncStamps.begin(), refs.syncStamps.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return writePayloadText(frame, refs);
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

// ---- Building a document from a payload

namespace {

/// Whether a layer's network references something it does not hold: a segment end past the
/// vertices or a loop entry past the segments.
bool hasDanglingReferences(const Node& node) {
    if (!node.vector)
        return false;
    const VectorNetwork& n = **node.vector;
    const auto vertices = static_cast<std::int64_t>(n.vertices.size());
    const auto segments = static_cast<std::int64_t>(n.segments.size());
    for (const VectorSegment& s : n.segments)
        if (s.start < 0 || s.start >= vertices || s.end < 0 || s.end >= vertices)
            return true;
    for (const VectorRegion& region : n.regions)
        for (const std::vector<std::int64_t>& loop : region.loops)
            for (const std::int64_t entry : loop)
                if (entry < 0 || entry >= segments)
                    return true;
    return false;
}

/// Drops what a damaged network references without holding: segments whose ends name no vertex,
/// loops naming a dropped or missing segment, and regions left without loops. Everything that edits
/// or draws a network indexes through these references, so they never enter an open document.
void dropDanglingReferences(Node& node) {
    VectorNetwork& n = node.vector->write();
    const auto vertices = static_cast<std::int64_t>(n.vertices.size());
    std::vector<std::int64_t> segmentMap(n.segments.size(), -1);
    std::vector<VectorSegment> kept;
    for (std::size_t i = 0; i < n.segments.size(); ++i) {
        const VectorSegment& s = n.segments[i];
        if (s.start < 0 || s.start >= vertices || s.end < 0 || s.end >= vertices)
            continue;
        segmentMap[i] = static_cast<std::int64_t>(kept.size());
        kept.push_back(s);
    }
    n.segments = std::move(kept);
    std::vector<VectorRegion> regions;
    for (VectorRegion& region : n.regions) {
        std::erase_if(region.loops, [&](std::vector<std::int64_t>& loop) {
            for (std::int64_t& entry : loop) {
                if (entry < 0 || static_cast<std::size_t>(entry) >= segmentMap.size() ||
                    segmentMap[static_cast<std::size_t>(entry)] < 0)
                    return true;
                entry = segmentMap[static_cast<std::size_t>(entry)];
            }
            return false;
        });
        if (!region.loops.empty())
            regions.push_back(std::move(region));
    }
    n.regions = std::move(regions);
}

void logNetworkRepairs(std::size_t repaired) {
    if (repaired > 0)
        std::fprintf(stderr,
                     "Pelto document file: vector networks referred to vertices or segments they do not "
                     "hold (%zu layers); those references were dropped.\n",
                     repaired);
}

/// `assemble` over layers that are the payload's own followed by each chunk of boxes in order.
Document assembleLayers(Payload p, std::vector<std::vector<NodeBox::Ptr>> chunks,
                        std::map<std::string, ImageAssetPtr> images) {
    // The fast road's layers come boxed; the other roads' are boxed here.
    std::vector<NodeBox::Ptr> own;
    own.reserve(p.nodes.size());
    std::size_t repairedNetworks = 0;
    for (Node& node : p.nodes) {
        if (hasDanglingReferences(node)) {
            dropDanglingReferences(node);
            ++repairedNetworks;
        }
        own.push_back(NodeBox::make(std::move(node)));
    }
    p.nodes = {};
    for (std::vector<NodeBox::Ptr>& chunk : chunks)
        for (NodeBox::Ptr& box : chunk)
            if (box && hasDanglingReferences(box->node)) {
                Node repaired = box->node;
                dropDanglingReferences(repaired);
                box = NodeBox::make(std::move(repaired));
                ++repairedNetworks;
            }
    logNetworkRepairs(repairedNetworks);
    std::vector<std::span<NodeBox::Ptr>> layers{std::span<NodeBox::Ptr>(own)};
    for (std::vector<NodeBox::Ptr>& chunk : chunks)
        layers.emplace_back(chunk);
    Document doc = Document::empty();
    doc.name = std::move(p.name);
    const std::vector<NodeID> listed = listedPages(p, layers);
    FileChildren fileLists;

    // Stamped once at the end: stamping each layer's ancestors as it is stored is quadratic in depth.
    doc.buildTree([&] {
        for (std::span<NodeBox::Ptr> part : layers)
            doc.putRead(part);
        fileLists = doc.nodes();
        // The file's parent fields decide the tree. Its children lists may disagree with them (or the
        // parents may form a cycle, which every walk up the tree would meet); make the lists follow
        // the parents and break cycles before anything walks the tree. Layers nested deeper than
        // anything may walk recursively are lifted.
        doc.repairTree();
        doc.liftTooDeep();
        for (NodeID id : listsOutOfOrder(doc))
            doc.rekey(*doc.find(id)->children, OrderKey::RepairMode::lenient);
    });
    chunks = {};
    own = {};

    std::vector<NodeID> pages;
    pages.reserve(listed.size());
    std::copy_if(listed.begin(), listed.end(), std::back_inserter(pages),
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
    std::map<std::uint32_t, std::uint32_t> successors;
    if (p.clientSuccessors)
        for (const auto& [key, successor] : *p.clientSuccessors)
            if (const auto client = decimalKey<std::uint32_t>(key))
                successors[*client] = successor;
    doc.restoreIDCounters(counters, successors);

    SyncState& sync = doc.writeSync();
    sync.clock = p.syncClock;
    sync.nodeStamps.clear();
    for (auto& [key, groups] : p.syncStamps) {
        if (const auto raw = decimalKey<std::uint64_t>(key))
            sync.nodeStamps[NodeID(*raw)] = std::move(groups);
    }
    sync.entryStamps = std::move(p.entryStamps);
    sync.heldValues.clear();
    if (p.syncHeldValues) {
        for (auto& [key, values] : *p.syncHeldValues) {
            if (const auto raw = decimalKey<std::uint64_t>(key))
                sync.heldValues[NodeID(*raw)] = std::move(values);
        }
    }
    sync.held.assign(p.syncHeld ? std::move(*p.syncHeld) : std::vector<HeldChange>{});
    sync.writtenLooks.clear();
    if (p.syncWrittenLooks) {
        for (auto& [key, values] : *p.syncWrittenLooks) {
            if (const auto raw = decimalKey<std::uint64_t>(key))
                sync.writtenLooks[NodeID(*raw)] = std::move(values);
        }
    }
    const std::unordered_set<NodeID> keptOut = restoreKeptOutOfTree(p, doc);

    if (doc.pages().empty())
        doc.addPage("Page 1");
    // The tree repair keeps every layer stored but cannot say where a branch cut off by a cycle or
    // a missing parent belongs; the file's children lists can, and a save keeps only what pages reach.
    // What the merges of a shared document keep out of the tree stays there, as on the other peers.
    const std::vector<Placement> placed = placeUnreachableLayers(doc, fileLists, keptOut);
    logPlacements(placed);
    // Nothing draws the children of a rectangle or a text; a file that gives it some, or a cycle
    // whose partner is such a layer, would hide them.
    const std::vector<Placement> lifted = placeChildrenOfLeaves(doc, fileLists);
    logLeafPlacements(lifted);
    // A branch put back under a deep listed parent may reach past the nesting limit again.
    if (!placed.empty() || !lifted.empty())
        doc.liftTooDeep();

    // A document just read has nothing to report; the stamps set while building stay.
    (void)doc.takeChanges();
    return doc;
}

} // namespace

Document assemble(Payload p, std::map<std::string, ImageAssetPtr> images) {
    return assembleLayers(std::move(p), {}, std::move(images));
}

Document decode(std::string_view payloadBytes, std::map<std::string, ImageAssetPtr> images) {
    ChunkedPayload decoded;
    // The reader's sentences name the JSON position or the coding path; the user is told in the
    // file's terms: it is damaged, in this entry, at this place.
    const std::string entry(payloadEntryName);
    try {
        decoded = decodePayloadInChunks(payloadBytes);
    } catch (const JSONParseError& e) {
        const std::string place =
            entry + ", line " + std::to_string(e.line()) + ", column " + std::to_string(e.column());
        throw FileError::damaged(e.fault() == JSONParseError::Fault::tooDeep
                                     ? place + ", nested more than " + std::to_string(maxNesting) +
                                           " levels deep"
                                     : place);
    } catch (const DecodingError& e) {
        throw FileError::damaged(e.codingPath().empty() ? entry : entry + ", at " + e.codingPath());
    }
    // A file read only by a more lenient road may have lost values to defaults; say where.
    for (const DecodeFallback& fallback : decoded.fallbacks)
        std::fprintf(stderr,
                     "Pelto document file: the %s reader stopped at \"%s\" (%s); reading on leniently.\n",
                     fallback.from == DecodeFallback::Road::fast ? "parallel" : "strict",
                     fallback.codingPath.c_str(), fallback.text.c_str());
    return assembleLayers(std::move(decoded.payload), std::move(decoded.boxChunks), std::move(images));
}

std::optional<Document> decodeInParallel(std::string_view payloadBytes) {
    std::optional<Payload> p = parallelDecode(payloadBytes);
    if (!p)
        return std::nullopt;
    return assemble(std::move(*p), {});
}

} // namespace pelto::DocumentFile
