#pragma once

// The whole document as one value: its name, its layer tree in a copy-on-write node table, the page
// list, styles, variables, images, comment threads, the counters from which it makes layer ids, the
// per-layer stamps of the last change, the change log of the current step and the collaboration state.
//
// Copying a document is cheap (the node table is two words and shares everything until written), and
// the editor copies one at every step for undo, previews and file writing. A copy belongs to one
// thread at a time; writes to one copy never show in another.
//
// Every write of a layer runs the same bookkeeping (`record`): the first-touch entry of the change
// log, a fresh stamp for the layer and for each layer up its new and then its old parent chain, and a
// new box. The tree is kept twice over: each layer names its `parent` and order key (`position`), and
// each parent lists its `children`, derived from its children's keys. The write operations keep the
// two in step:
//
//     Document doc;                                   // one page, "Page 1"
//     NodeID page = doc.pages().front();
//     NodeID frame = doc.create(NodeKind::frame, std::nullopt, page);
//     doc.mutate(frame, [](Node& n) { n.setX(40); });
//     ChangeLog step = doc.takeChanges();             // restore(step.before) undoes the step
//
// Ids that are not stored are tolerated everywhere: reads give nothing or an empty answer and writes do
// nothing. Walks up and down the tree are bounded by the number of stored layers, so a damaged tree
// (layers naming each other as parent, children lists that loop) costs a wrong answer, never a hang.

#include "base/Cow.h"
#include "base/PersistentMap.h"
#include "core/document/styles/CommentThread.h"
#include "core/document/sync/SyncState.h"
#include "core/document/tree/ChangeLog.h"
#include "core/document/tree/CowMember.h"
#include "core/document/tree/ImageAsset.h"
#include "core/document/tree/NodeBox.h"
#include "core/document/tree/NodeTable.h"
#include "core/document/tree/OrderKey.h"
#include "core/document/tree/TreeError.h"
#include "core/model/Geometry.h"
#include "core/model/Node.h"
#include "core/model/NodeID.h"
#include "core/model/Style.h"
#include "core/model/Variable.h"
#include "core/model/VariableCollection.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelto {

template <class Value> class NodeIDMap;

using NodeTable = BasicNodeTable<Node, true>;

class Document {
public:
    /// The local half of an id is never this value, so a counter that reaches it is exhausted.
    static constexpr std::uint32_t exhaustedCounter = 0xFFFFFFFF;

    /// The most ancestors a layer may have (a page has none, a layer directly on a page one). Layout,
    /// the renderers and the exporters walk the tree recursively, a few kilobytes of stack per level;
    /// this bound keeps the deepest walk far inside the smallest stack they run on (a worker thread's
    /// 512 KiB), unoptimised builds included. Writes that would nest deeper throw `TreeError`; a file
    /// with deeper layers has them lifted to this depth when it is read (`liftTooDeep`).
    static constexpr std::int64_t maxDepth = 200;

    /// A new document named "Untitled" with one page, "Page 1" (id `clientID` << 32 | 1, key "a0"),
    /// `idWatermark` 2 and an empty change log.
    Document();

    /// A document with no layer and no page, `idWatermark` 1: where a file reader starts.
    [[nodiscard]] static Document empty();

    // ---- Fields read and written freely

    std::string name = "Untitled";
    // The document-level tables are shared between copies until one writes them (CowMember.h), so a
    // copy of the document costs the same however many styles, variables and threads it holds. The
    // keyed tables are persistent maps besides: a write copies the entry and a chunk of pointers, not
    // the table, so the editor's undo records, which each keep a version of them, hold what their step
    // changed rather than a copy of every style.
    using StyleTable = CowMember<PersistentMap<std::string, Style>>;
    using VariableTable = CowMember<PersistentMap<std::string, Variable>>;
    using CommentTable = CowMember<PersistentMap<std::string, CommentThread>>;
    StyleTable styles;
    /// In display order.
    CowMember<std::vector<VariableCollection>> collections;
    VariableTable variables;
    CommentTable comments;

    // ---- Fields read freely and written through their own calls

    using ImageTable = CowMember<std::map<std::string, ImageAssetPtr>>;
    /// Each asset under its own `hash()`; stored by `addImage`. Shared between copies like the tables
    /// above, so a snapshot of it costs nothing.
    [[nodiscard]] const ImageTable& images() const noexcept { return images_; }
    /// Whether writes to layers inside instances record override keys. Off while the system re-derives
    /// instances, moves, re-orders or refits layers (`withoutOverrides`): those writes are not the
    /// user's overrides.
    [[nodiscard]] bool recordsOverrides() const noexcept { return recordsOverrides_; }
    /// A text a binding hands a layer that is past `TextLimit::maxCharacters` and that the layer does not
    /// show (it keeps the text it has; see `applyBindings`), noted with the text's hash so that the
    /// same text kept again is no news.
    void noteBoundTextKept(NodeID id, std::uint64_t textHash, std::int64_t characters);
    /// The layer shows what its binding hands it again (or is bound to no text past the limit).
    void noteBoundTextShown(NodeID id);
    /// The most characters of a bound text newly kept from a layer since the last call, or nothing: what
    /// the editor tells the person once when a step of theirs (a mode switch) would swap one in.
    [[nodiscard]] std::optional<std::int64_t> takeNewlyKeptBoundText();
    /// Collaboration state; the document core only creates it, the collaboration code writes it.
    [[nodiscard]] const SyncState& sync() const noexcept { return *sync_; }
    /// The collaboration state for writing. Its per-layer stamps grow with the document, so it is
    /// shared between copies until one writes it: this detaches it first, keeping a copy of the
    /// document independent of its size.
    [[nodiscard]] SyncState& writeSync() { return sync_.write(); }

    // ---- The layer table and bookkeeping

    [[nodiscard]] const NodeTable& nodes() const noexcept { return nodes_; }
    [[nodiscard]] std::int64_t nodeCount() const noexcept { return nodes_.count(); }
    [[nodiscard]] std::vector<NodeID> allNodeIDs() const { return nodes_.keys(); }

    /// The stored box, or null. The reference is valid until the next write.
    [[nodiscard]] const NodeBox::Ptr& box(NodeID id) const noexcept { return nodes_[id]; }
    /// The stored layer, or null; valid until the next write. Reads without copying.
    [[nodiscard]] const Node* find(NodeID id) const noexcept {
        const NodeBox::Ptr& b = nodes_[id];
        return b ? &b->node : nullptr;
    }
    /// A copy of the stored layer, or nothing.
    [[nodiscard]] std::optional<Node> node(NodeID id) const {
        const Node* n = find(id);
        return n ? std::optional<Node>(*n) : std::nullopt;
    }
    [[nodiscard]] std::optional<Node> operator[](NodeID id) const { return node(id); }
    [[nodiscard]] bool contains(NodeID id) const noexcept { return nodes_.contains(id); }

    /// The change log of the current step.
    [[nodiscard]] const ChangeLog& changes() const noexcept { return changes_; }
    /// The current log; the document starts a new, empty one.
    ChangeLog takeChanges();

    /// The serial of the latest change in the subtree of `id`; 0 when it was never stamped.
    [[nodiscard]] std::uint64_t subtreeStamp(NodeID id) const noexcept { return nodes_.stamp(id); }

    /// Puts the given boxes back, the very boxes (serials unchanged); null removes the id. Nothing is
    /// re-linked and the page list is untouched: pass a whole change log so that the tree comes back.
    void restore(const std::map<NodeID, NodeBox::Ptr>& boxes);

    /// Stores `node` unchanged under its own id, with the bookkeeping of a write but without linking:
    /// the caller keeps the tree consistent. Raises `idWatermark` past an own id.
    void put(Node node);

    /// Stores the given boxes as they are, without the bookkeeping of a write: no change log entry and
    /// no new serial. For layers the collaboration code keeps out of the tree after the step that
    /// removed them; the caller keeps them unreachable and the tree consistent.
    void keepAside(const std::map<NodeID, NodeBox::Ptr>& boxes);

    /// Stores boxes read from a file, in order (a later box of an id replaces an earlier one), taking
    /// them from `boxes`. For a document being assembled inside `buildTree`: no change is recorded, as
    /// a document just read has nothing to report. Raises `idWatermark` past an own id, as `put` does.
    void putRead(std::span<NodeBox::Ptr> boxes);

    // ---- Ids

    /// The client half of every id this document makes.
    [[nodiscard]] std::uint32_t clientID() const noexcept { return clientID_; }
    /// Switches the client number (1...NodeID::maxClient): the old client's counter is remembered and
    /// the new one's continues past both its remembered counter and its stored ids.
    void setClientID(std::uint32_t client);
    /// Moves to a random client number that no stored id and no remembered counter carries, as a new
    /// installation would: what this document sends from now on can never be named like anything the
    /// old number may have sent before.
    void moveToFreshClientID();
    /// Gives the client number up for good and moves to a fresh one: this document's history under it
    /// forked (an older state of it took its project over while the newer one may have sent more under
    /// the number), so neither it nor a copy read from its file stamps a batch or draws an id under the
    /// old number again. The fresh number is remembered as the one its writing went on under: a copy
    /// read from the file by a writer of the old number goes on under it.
    void retireClientID();
    /// Each given-up client number of this document → the number its writing went on under.
    [[nodiscard]] const std::map<std::uint32_t, std::uint32_t>& clientSuccessors() const noexcept {
        return successors_;
    }

    /// The local half of the next id this document makes for `clientID`.
    [[nodiscard]] std::uint32_t idWatermark() const noexcept { return nextID_; }
    /// Sets the counter unchecked (undo of a step that made ids). The next id still never has local 0.
    void setIdWatermark(std::uint32_t value) noexcept { nextID_ = value; }

    /// A fresh id; the counter rises by one. When the own client's counter is exhausted (all locals
    /// below 0xFFFFFFFF used), the document moves to a fresh random client number first, as a new
    /// installation would, so an id already stored is never made again.
    NodeID newID();

    /// The next free counter of every client the document knows (stored ids, remembered counters, its
    /// own); never an entry for client 0. A client whose highest stored local is 0xFFFFFFFF reads
    /// `exhaustedCounter`.
    [[nodiscard]] std::map<std::uint32_t, std::uint32_t> idCounters() const;

    /// Merges counters read from a file, and the numbers given-up ones went on under; never lowers a
    /// counter. Client 0 is skipped. A document whose own number the file says is given up goes on
    /// under its successor (a fresh number when it has none usable).
    void restoreIDCounters(const std::map<std::uint32_t, std::uint32_t>& counters,
                           const std::map<std::uint32_t, std::uint32_t>& successors = {});

    // ---- Images

    /// The asset stored for `data`'s content: an existing one when the content is already stored.
    ImageAssetPtr addImage(std::vector<std::uint8_t> data);
    /// Stores an asset made elsewhere (a file reader) under its own hash, which is always the hash of
    /// its bytes; an asset already stored for that content is kept and returned instead. With
    /// `restoreImages`, the only way in, so that no key can differ from its asset's hash.
    ImageAssetPtr addImage(ImageAssetPtr asset);
    /// Puts back a table taken earlier from `images()` of this document or of a copy of it (undo
    /// restores whole states), sharing its storage. A table from anywhere else is refused.
    void restoreImages(const ImageTable& images);
    /// Drops the asset stored under `hash`; whether there was one.
    bool removeImage(const std::string& hash);

    // ---- Layer writes

    /// Runs `body` on a copy of the stored layer and stores the result when it differs. Returns true
    /// when the layer existed and changed. With `recordsOverrides`, a change to a layer that mirrors a
    /// component layer adds its override keys (and "size" for a resized instance). A new `parent` that
    /// is the layer itself or lies in its subtree is refused: nothing is stored and the result is
    /// false. Re-links the layer when its parent or key changed, and re-keys its children when their
    /// list changed. A new `parent` under which the subtree would reach below `maxDepth` throws
    /// `TreeError` and stores nothing. With `recordsOverrides`, a result whose text, or a text of its
    /// component properties, grows past `TextLimit::maxCharacters` throws `TextLimitError` and stores
    /// nothing.
    template <class Body> bool mutate(NodeID id, Body&& body) {
        NodeBox::Ptr old = boxForWriting(id);
        if (!old)
            return false;
        Node updated = old->node;
        std::forward<Body>(body)(updated);
        return commitMutation(id, old, std::move(updated));
    }

    /// Runs `body` with `recordsOverrides` off, then puts back the value it had.
    template <class Body> void withoutOverrides(Body&& body) {
        OverridesOff off(*this);
        std::forward<Body>(body)(*this);
    }

    /// Makes a layer of `kind` with the kind's defaults (`Node::make`), named `name` or
    /// `uniqueName(kind, parent)`, configured by `configure`, and inserts it under `parent` at
    /// `index` (the end when none). Returns the new id; when the parent is not stored nothing is stored
    /// but the id is used up all the same.
    NodeID create(NodeKind kind, std::optional<std::string> name, NodeID parent,
                  std::optional<std::int64_t> index = std::nullopt,
                  const std::function<void(Node&)>& configure = {});

    /// Stores `node` as a child of `parent` at `index` (the end when none), with a key for that slot,
    /// and links it; it comes without children (its children list is emptied), which are inserted
    /// under it one by one. Nothing when the parent is not stored. Throws `TreeError` (and stores nothing)
    /// when the node's id is already stored, which would overwrite a layer without unlinking it, or
    /// when the parent already has `maxDepth` ancestors.
    void insert(Node node, NodeID parent, std::optional<std::int64_t> index = std::nullopt);

    /// Inserts `nodes` as consecutive new children of `parent` from `index` (the end when none), in
    /// their order: the layers, keys and list of calling `insert` for each at `index`, `index` + 1 and
    /// so on, but the parent's children list is made once, not once per layer, so that an agent's
    /// thousands of layers on one page cost a list each rather than one per layer. A negative `index`
    /// counts as 0. Throws as `insert` does; the layers before the one refused stay inserted.
    void insertAll(std::vector<Node> nodes, NodeID parent, std::optional<std::int64_t> index = std::nullopt);

    /// Removes the layer and its whole subtree.
    void remove(NodeID id);

    /// How `move` treats the layer's transform.
    enum class Placement {
        keepRelative, ///< the transform stays, so the layer moves with its new parent
        keepAbsolute, ///< the layer keeps its place on the canvas when its parent changes
    };

    /// Moves the layer under `newParent` at `index` (an index into the list that still holds the
    /// layer; the end when none). Nothing when either is not stored or the move would make a cycle.
    /// Throws `TreeError` (and moves nothing) when the layer's subtree would reach below `maxDepth`.
    void move(NodeID id, NodeID newParent, std::optional<std::int64_t> index,
              Placement placement = Placement::keepRelative);

    /// Moves the layer under `newParent` with the order key `key`, written as given, and changes no
    /// other layer. For a write a merge makes on its own: it is sent alone, so a key worked out by
    /// re-keying siblings would leave their new keys on this peer only. Checks as `move`.
    void moveToKey(NodeID id, NodeID newParent, const std::string& key, Placement placement);

    /// Moves the layer to `index` among its siblings (the list without it). Nothing for a page or a
    /// layer without a parent.
    void reorder(NodeID id, std::int64_t index);

    // ---- Tree queries (read only; all tolerate ids that are not stored)

    [[nodiscard]] std::optional<NodeID> parent(NodeID id) const;
    [[nodiscard]] std::vector<NodeID> children(NodeID id) const;
    /// Nearest first; a parent that is not stored ends the list (and is in it).
    [[nodiscard]] std::vector<NodeID> ancestors(NodeID id) const;
    /// The whole subtree without `id`, pre-order with each layer's children visited last to first.
    [[nodiscard]] std::vector<NodeID> descendants(NodeID id) const;
    /// 0 for a page and for a layer directly on a page.
    [[nodiscard]] std::int64_t depth(NodeID id) const;
    /// The number of ancestors: 0 for a page, 1 for a layer directly on a page (a missing parent at the
    /// end of the chain counts too). At most `maxDepth` in a tree this document built.
    [[nodiscard]] std::int64_t nestingDepth(NodeID id) const;
    /// How many levels the subtree reaches below the layer: 0 for a layer without stored children.
    [[nodiscard]] std::int64_t subtreeHeight(NodeID id) const;
    /// Throws `TreeError::tooDeep` when a subtree `height` levels tall, placed directly under
    /// `parent`, would nest a layer deeper than `maxDepth`.
    void requireNestingRoom(NodeID parent, std::int64_t height) const;
    /// With `recordsOverrides`, throws `TextLimitError` when `made`, a layer about to be stored anew (a
    /// paste, a duplicate, an import, an agent's layer), holds a text or a text of its component
    /// properties past `TextLimit::maxCharacters`: a new layer grows the document's texts as a write
    /// that grows one does. One a file or a peer brought is stored by the writes made without it.
    void requireTextRoom(const Node& made) const;
    /// Whether `ancestor` lies on `id`'s parent chain; a layer is not its own descendant.
    [[nodiscard]] bool isDescendant(NodeID id, NodeID ancestor) const;
    /// The page that holds the layer (a page's page is itself), or nothing.
    [[nodiscard]] std::optional<NodeID> page(NodeID id) const;
    /// The index among the parent's children, or in the page list for a layer without a parent.
    [[nodiscard]] std::optional<std::int64_t> index(NodeID id) const;
    /// From the layer's own space to page space; the identity for an id that is not stored.
    [[nodiscard]] AffineTransform absoluteTransform(NodeID id) const;
    [[nodiscard]] AffineTransform parentAbsoluteTransform(NodeID id) const;
    /// In page space; the null rectangle for an id that is not stored.
    [[nodiscard]] Rect absoluteBounds(NodeID id) const;
    /// The union over the ids; the null rectangle for none.
    [[nodiscard]] Rect absoluteBounds(std::span<const NodeID> ids) const;
    /// The ids none of whose ancestors is among them, in document order, without duplicates.
    [[nodiscard]] std::vector<NodeID> topLevel(std::span<const NodeID> ids) const;
    /// Stable sort by the path of sibling indexes from the page down.
    [[nodiscard]] std::vector<NodeID> sortedInDocumentOrder(std::span<const NodeID> ids) const;
    /// The default name of a new layer of `kind` under `parent`: "Text", or the kind's display name
    /// and one more than the largest number its siblings of that name carry.
    [[nodiscard]] std::string uniqueName(NodeKind kind, NodeID parent) const;
    /// The number `name` carries as an incremented name of `base` ("Rectangle 12" of "Rectangle"),
    /// as `uniqueName` counts it: nothing for any other name and for a number that leaves no room to
    /// count past it.
    [[nodiscard]] static std::optional<std::int64_t> incrementedNumber(std::string_view base,
                                                                       std::string_view name);

    // ---- Pages

    /// The page ids in order.
    [[nodiscard]] const std::vector<NodeID>& pages() const noexcept { return pageOrder_; }
    /// Replaces the page list (expected to be the stored pages) and re-keys it so that the stored keys
    /// follow the new order.
    void setPages(std::vector<NodeID> pages);
    /// Adds a page named `name` at the end of the page list and returns its id.
    NodeID addPage(std::string name);

    // ---- Composite operations

    /// Changes a copy before it is stored, given the source layer it copies.
    using CloneTransform = std::function<void(Node& copy, const Node& source)>;

    struct Clone {
        NodeID root;
        /// Source id → new id, for the root and every listed descendant.
        std::map<NodeID, NodeID> map;
    };

    /// Copies the subtree of `root` from `source` (this document when null) under fresh, consecutive
    /// ids of this document and inserts the copy of the root under `parent` at `index`. Nothing when
    /// the source does not store the root or `parent` is not stored here. Throws `TreeError` (and
    /// copies nothing) when the copy would reach below `maxDepth`.
    std::optional<Clone> cloneSubtree(NodeID root, const Document* source, NodeID parent,
                                      std::optional<std::int64_t> index = std::nullopt,
                                      const CloneTransform& transform = {});

    /// Fits a group or boolean operation to its children without moving anything on the canvas;
    /// removes it when it has no children (and returns false then).
    bool refitGroup(NodeID id);
    /// Refits every group among the ids and their ancestors, innermost first.
    void refitGroups(std::span<const NodeID> ids);

    // ---- Tree upkeep for code that assembles or merges layers (file reader, collaboration)

    /// Stores a layer value from outside (a peer, a preview, an undone step) and fits it into the tree:
    /// its own parent and key decide where it is listed; an existing layer keeps its children list, a
    /// new one adopts the stored layers that name it. A parent that would make a cycle is replaced by
    /// the local one (none for a new layer), and so is one under which the layer's subtree would
    /// reach below `maxDepth`: a peer's edits may each be legal and still nest too deep together.
    void integrate(Node incoming);

    /// Runs `body`, which assembles a tree by storing layers one by one (a file reader), with the
    /// stamping of parent chains held back, then gives every stored layer a fresh stamp. Each write
    /// otherwise stamps its whole ancestor chain, which makes assembling a deep tree quadratic.
    template <class Body> void buildTree(Body&& body) {
        {
            DeferredStamps deferred(*this);
            std::forward<Body>(body)();
        }
        stampAll();
    }

    /// Lifts every layer with more than `maxDepth` ancestors onto its ancestor at depth `maxDepth - 1`
    /// (after that ancestor's children), keeping its place on the canvas, and logs how many were
    /// lifted. For a tree read from a file, after `repairTree`: every layer stays, none too deep to
    /// draw. Returns the number of layers lifted.
    std::int64_t liftTooDeep();

    /// Lists the stored layer in its parent's children (or a parentless page in the page list) at the
    /// place its key and id give.
    void link(NodeID id);
    /// Removes every occurrence of `id` from the children of `parent` (from the page list when none).
    void unlink(NodeID id, std::optional<NodeID> parent);

    /// A key for a new element at `index` (clamped) of `siblings`, the list without the element being
    /// placed. Re-keys the siblings strictly first when their keys around the slot are unusable.
    std::string keyForSlot(std::span<const NodeID> siblings, std::int64_t index);
    /// A key for a new element near `index` (clamped) of `siblings` that leaves every sibling's key as
    /// it is: the nearest valid keys on either side of the slot that differ bound it, so where
    /// siblings share a key the element lands after all of them.
    [[nodiscard]] std::string keyNearSlot(std::span<const NodeID> siblings, std::int64_t index) const;
    /// Rewrites the keys of the listed layers that are out of order so that the keys follow the list;
    /// the list itself and the links stay as they are.
    void rekey(std::span<const NodeID> ids, OrderKey::RepairMode mode);
    /// Whether `rekey` would leave the keys of the listed layers as they are. Reads only, so several
    /// threads may ask at once while nothing writes.
    [[nodiscard]] bool keysInOrder(std::span<const NodeID> ids, OrderKey::RepairMode mode) const;

    /// Makes a tree read from a file consistent with the layers' `parent` fields: a parent link that
    /// closes a cycle (a layer that is its own ancestor) is cleared, and every children list is made
    /// to list exactly the stored layers that name it as parent, once each, keeping the listed order
    /// and adding unlisted ones at the place of their keys. Returns the number of layers rewritten.
    /// Run it after putting a file's layers and before re-keying their lists.
    std::int64_t repairTree();

private:
    struct EmptyTag {};
    explicit Document(EmptyTag) {}

    // Puts `recordsOverrides` back on leaving a scope, also when the body throws.
    class OverridesOff {
    public:
        explicit OverridesOff(Document& d) : d_(d), saved_(d.recordsOverrides_) {
            d.recordsOverrides_ = false;
        }
        ~OverridesOff() { d_.recordsOverrides_ = saved_; }
        OverridesOff(const OverridesOff&) = delete;
        OverridesOff& operator=(const OverridesOff&) = delete;

    private:
        Document& d_;
        bool saved_;
    };

    // Holds back the stamping of parent chains while it lives (see `buildTree`).
    class DeferredStamps {
    public:
        explicit DeferredStamps(Document& d) : d_(d), saved_(d.stampsChains_) { d.stampsChains_ = false; }
        ~DeferredStamps() { d_.stampsChains_ = saved_; }
        DeferredStamps(const DeferredStamps&) = delete;
        DeferredStamps& operator=(const DeferredStamps&) = delete;

    private:
        Document& d_;
        bool saved_;
    };

    // Whether `record` is told the parent the write gives the layer, or takes the old one.
    enum class ParentGiven { no, yes };

    // The stored box of `id`, for a write of it: asks first for what the write will touch next.
    [[nodiscard]] const NodeBox::Ptr& boxForWriting(NodeID id) const noexcept;
    // The bookkeeping of one write of `id`, whose box was `old` (null: not stored): the change log and
    // the stamps of its parent chains. Returns the layer's own new stamp for the caller to store with
    // its box (drawn before its ancestors', so none of theirs is older), or 0 while stamps are held back.
    [[nodiscard]] std::uint64_t record(NodeID id, const NodeBox::Ptr& old, ParentGiven given,
                                       std::optional<NodeID> newParent);
    // `record`, with the layer's stamp stored on its own: for writes that store no box of their own.
    void recordAndStamp(NodeID id, const NodeBox::Ptr& old, ParentGiven given,
                        std::optional<NodeID> newParent);
    // Stamps `from` and each layer up its parent chain.
    void stampChain(NodeID from);
    // A fresh stamp for every stored layer.
    void stampAll();
    // Stores `value` under `id` after `old` with the bookkeeping: the one way a layer is written.
    // The record is taken by reference down to the box it goes into, so a write moves it once.
    void store(NodeID id, const NodeBox::Ptr& old, Node&& value);
    // Stores `value` under its id after whatever is stored.
    void store(Node&& value);

    // The write both moves share, once the layer's new key is known and the move was checked.
    void writeMove(NodeID id, NodeID newParent, const std::string& key, Placement placement, bool sameParent);
    bool commitMutation(NodeID id, const NodeBox::Ptr& old, Node&& updated);
    void followTree(NodeID id, const Node& old);
    [[nodiscard]] std::int64_t insertionIndex(std::span<const NodeID> list, const std::string& key,
                                              NodeID id) const;
    // The stored layers among `ids` whose children lists are not exactly the layers that name them
    // (`namedCount` has how many do), in the order of `ids`.
    [[nodiscard]] std::vector<NodeID> listsToRebuild(const std::vector<NodeID>& ids,
                                                     const NodeIDMap<std::uint32_t>& namedCount) const;
    // Whether some stored layer has more than `maxDepth` stored ancestors (a parent cycle counts as
    // too deep).
    [[nodiscard]] bool someLayerTooDeep() const;
    // The keys of the listed layers; empty for one not stored.
    [[nodiscard]] std::vector<std::string> positions(std::span<const NodeID> ids) const;
    // Moves off a client number whose counter is spent, to its successor or a fresh number.
    void leaveSpentClient();
    // Whether making `parent` the parent of `id` would put `id` on its own parent chain.
    [[nodiscard]] bool wouldCycle(NodeID id, std::optional<NodeID> parent) const;
    // Whether making `parent` (stored, and not the current parent) the parent of `id` would put a
    // layer of its subtree below `maxDepth` ancestors.
    [[nodiscard]] bool nestsTooDeep(NodeID id, std::optional<NodeID> parent) const;
    // Walks never take more steps than there are layers (plus one for a missing id at the end).
    [[nodiscard]] std::int64_t walkLimit() const noexcept { return nodes_.count() + 1; }

    NodeTable nodes_;
    std::vector<NodeID> pageOrder_;
    std::uint32_t clientID_ = NodeID::defaultClient();
    std::uint32_t nextID_ = 1;
    std::map<std::uint32_t, std::uint32_t> savedCounters_;
    std::map<std::uint32_t, std::uint32_t> successors_;
    ChangeLog changes_;
    ImageTable images_;
    bool recordsOverrides_ = true;
    // Layer → hash of the bound text past the limit it keeps out (`noteBoundTextKept`).
    std::map<NodeID, std::uint64_t> keptBoundTexts_;
    std::int64_t newlyKeptBoundText_ = 0;
    bool stampsChains_ = true;
    Cow<SyncState> sync_;
};

} // namespace pelto
