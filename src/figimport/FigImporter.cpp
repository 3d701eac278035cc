// The driver of one import: indexes the node changes, orders siblings, makes pages and the layer tree,
// stores everything, then lets the component code fill the instances.

#include "figimport/FigImporter.h"

#include "core/document/tree/OrderKey.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <unordered_set>

namespace pelto {

namespace {

constexpr std::string_view libraryPageName = "Library components";

// Room in the layers' slab for every node change of the file: its entry among the built layers (a map
// node: the entry and the tree's links), which its box then takes over.
std::size_t layerSlabBytes(const FigFile& fig) {
    const KiwiValue* changes = fig.message()["nodeChanges"];
    const KiwiValue::Array* list = changes ? changes->asArray() : nullptr;
    if (!list || list->empty())
        return 0;
    constexpr std::size_t entryBytes = sizeof(std::pair<const NodeID, Node>) + 4 * sizeof(void*);
    constexpr std::size_t perLayer = std::max(entryBytes, NodeBox::slabBytes);
    return list->size() * perLayer;
}

Slab::Handle layerSlab(const FigFile& fig) {
    const std::size_t bytes = layerSlabBytes(fig);
    return bytes == 0 ? Slab::Handle() : Slab::make(bytes, Slab::Keep::forNextSlab);
}

} // namespace

FigImporter::FigImporter(const FigFile& fig)
    : fig_(fig), doc_(Document::empty()), slab_(layerSlab(fig)),
      built_(BuiltLayers::allocator_type(slab_.get())), newStyleID_([] { return makeUID("S"); }) {}

std::optional<FigImporter::GUID> FigImporter::guid(const KiwiObject* object) {
    if (!object)
        return std::nullopt;
    const auto session = object->integer("sessionID");
    const auto local = object->integer("localID");
    if (!session || !local)
        return std::nullopt;
    const GUID g =
        static_cast<GUID>(static_cast<std::uint32_t>(*session)) << 32 | static_cast<std::uint32_t>(*local);
    if (g == noGUID)
        return std::nullopt;
    return g;
}

std::string FigImporter::propID(GUID guid) {
    return "p" + std::to_string(guid >> 32) + ":" + std::to_string(guid & 0xFFFFFFFF);
}

NodeID FigImporter::nextID() {
    return doc_.newID();
}

void FigImporter::indexNodeChanges() {
    std::unordered_map<GUID, std::vector<std::pair<std::string, GUID>>> lists;
    for (const KiwiObject* change : fig_.message().objects("nodeChanges")) {
        if (change->string("phase") == "REMOVED")
            continue;
        const auto g = guid(change->object("guid"));
        if (!g)
            continue;
        objects_.insert_or_assign(*g, change);
        const KiwiObject* parentIndex = change->object("parentIndex");
        const auto parent = parentIndex ? guid(parentIndex->object("guid")) : std::nullopt;
        if (!parent)
            continue;
        lists[*parent].emplace_back(std::string(parentIndex->string("position").value_or("")), *g);
    }
    // Sibling order: position strings bytewise (a prefix first), then the smaller GUID.
    for (auto& [parent, list] : lists) {
        std::ranges::sort(list);
        auto& children = childGUIDs_[parent];
        children.reserve(list.size());
        for (const auto& [position, child] : list)
            children.push_back(child);
    }
}

std::vector<FigImporter::GUID> FigImporter::canvases(GUID document) const {
    std::vector<GUID> out;
    if (const auto found = childGUIDs_.find(document); found != childGUIDs_.end()) {
        for (GUID child : found->second) {
            const auto object = objects_.find(child);
            if (object != objects_.end() && object->second->string("type") == "CANVAS")
                out.push_back(child);
        }
    }
    std::ranges::stable_sort(out, {},
                             [&](GUID c) { return objects_.at(c)->boolean("internalOnly") == true; });
    return out;
}

std::set<FigImporter::GUID> FigImporter::referencedComponents() const {
    std::set<GUID> out;
    for (const auto& [g, object] : objects_) {
        if (object->string("type") != "INSTANCE")
            continue;
        const KiwiObject* symbolData = object->object("symbolData");
        if (const auto symbol = symbolData ? guid(symbolData->object("symbolID")) : std::nullopt)
            out.insert(*symbol);
    }
    return out;
}

NodeKind FigImporter::kind(const KiwiObject& node) {
    const std::string_view type = node.string("type").value_or("");
    static const std::unordered_map<std::string_view, NodeKind> table{
        {"GROUP", NodeKind::group},
        {"SECTION", NodeKind::section},
        {"SYMBOL", NodeKind::component},
        {"INSTANCE", NodeKind::instance},
        {"RECTANGLE", NodeKind::rectangle},
        {"ROUNDED_RECTANGLE", NodeKind::rectangle},
        {"ELLIPSE", NodeKind::ellipse},
        {"REGULAR_POLYGON", NodeKind::polygon},
        {"STAR", NodeKind::star},
        {"LINE", NodeKind::line},
        {"VECTOR", NodeKind::vector},
        {"TEXT", NodeKind::text},
        {"BOOLEAN_OPERATION", NodeKind::booleanOperation},
        {"SLICE", NodeKind::slice},
    };
    if (type == "FRAME") {
        if (node.boolean("isStateGroup") == true)
            return NodeKind::componentSet;
        if (node.boolean("resizeToFit") == true)
            return NodeKind::group;
        return NodeKind::frame;
    }
    if (const auto found = table.find(type); found != table.end())
        return found->second;
    ++report_.unsupportedTypes[std::string(type)];
    return NodeKind::frame;
}

NodeID FigImporter::makeLayer(GUID g, const KiwiObject& node, NodeID parent) {
    const NodeKind k = kind(node);
    const NodeID id = nextID();
    idMap_[g] = id;
    const auto name = node.string("name");
    Node layer(id, k, name ? std::string(*name) : std::string(displayName(k)));
    layer.parent = parent;
    layer.stroke.align = k == NodeKind::line || k == NodeKind::vector || k == NodeKind::booleanOperation
                             ? StrokeAlign::center
                             : StrokeAlign::inside;
    if (k == NodeKind::text)
        layer.text = Cow<TextData>(TextData());
    layer.clipsContent = isFrameLike(k) || k == NodeKind::section;
    const auto parentBuilt = built_.find(parent);
    const LayoutMode parentLayout =
        parentBuilt != built_.end() ? parentBuilt->second.layout.mode : LayoutMode::none;
    const NodeKind parentKind = parentBuilt != built_.end() ? parentBuilt->second.kind : NodeKind::page;
    apply(node, layer, parentKind, parentLayout);
    if (k == NodeKind::instance) {
        instances_.emplace_back(id, &node);
        instanceData_[id] = &node;
        const KiwiObject* symbolData = node.object("symbolData");
        if (const auto symbol = symbolData ? guid(symbolData->object("symbolID")) : std::nullopt) {
            if (const auto found = idMap_.find(*symbol); found != idMap_.end())
                layer.componentID = found->second;
        }
    }
    built_.insert_or_assign(id, std::move(layer));
    return id;
}

// Builds the layers below `root` depth first, a parent before its children, children in sibling order,
// with an explicit stack: a file may nest layers arbitrarily deep. A GUID met again while it is being
// built (a layer listed under its own descendant) or after it was built (a layer listed twice) is
// skipped and reported, so every layer is made once and the walk always ends. Returns the layers made
// directly below the root.
std::vector<NodeID> FigImporter::buildTree(GUID root, NodeID rootLayer, const std::set<GUID>* keepOnly,
                                           std::unordered_set<GUID>& made) {
    struct Frame {
        GUID guid;
        NodeID layer;
        const std::pmr::vector<GUID>* children;
        std::size_t next = 0;
        std::vector<NodeID> madeChildren;
    };
    static const std::pmr::vector<GUID> none;
    const auto childrenOf = [&](GUID g) {
        const auto found = childGUIDs_.find(g);
        return found == childGUIDs_.end() ? &none : &found->second;
    };
    std::vector<Frame> stack;
    std::unordered_set<GUID> onPath{root};
    stack.push_back({root, rootLayer, childrenOf(root), 0, {}});
    std::vector<NodeID> result;
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.children->size()) {
            if (stack.size() == 1) {
                result = std::move(top.madeChildren);
            } else {
                built_.at(top.layer).children = Cow<std::vector<NodeID>>(std::move(top.madeChildren));
            }
            onPath.erase(top.guid);
            stack.pop_back();
            continue;
        }
        const GUID child = (*top.children)[top.next++];
        const auto object = objects_.find(child);
        if (object == objects_.end() || isStyleNode(*object->second))
            continue;
        if (keepOnly && stack.size() == 1 && !containsSymbol(child, *keepOnly))
            continue;
        const std::string name(object->second->string("name").value_or(""));
        if (onPath.contains(child)) {
            report_.problems.push_back("The layer \"" + name +
                                       "\" is listed inside itself; the copy inside was left out.");
            continue;
        }
        if (!made.insert(child).second) {
            report_.problems.push_back("The layer \"" + name +
                                       "\" is listed twice; only the first was imported.");
            continue;
        }
        const NodeID parentLayer = top.layer;
        const NodeID id = makeLayer(child, *object->second, parentLayer);
        order_.push_back(id);
        stack.back().madeChildren.push_back(id);
        if (built_.at(id).kind != NodeKind::instance) { // an instance's content comes from its component
            stack.push_back({child, id, childrenOf(child), 0, {}});
            onPath.insert(child);
        }
    }
    return result;
}

void FigImporter::makePage(GUID canvas, const KiwiObject& object, const std::set<GUID>& referenced,
                           std::vector<NodeID>& pages, std::unordered_set<GUID>& made) {
    const bool library = object.boolean("internalOnly") == true;
    if (library && !containsSymbol(canvas, referenced))
        return;
    const NodeID id = nextID();
    const auto name = object.string("name");
    Node page(id, NodeKind::page,
              library ? std::string(libraryPageName)
              : name  ? std::string(*name)
                      : std::string("Page"));
    if (const auto background = color(object.object("backgroundColor")))
        page.background = *background;
    idMap_[canvas] = id;
    order_.push_back(id);
    page.children = Cow<std::vector<NodeID>>(buildTree(canvas, id, library ? &referenced : nullptr, made));
    built_.insert_or_assign(id, std::move(page));
    pages.push_back(id);
}

// Gives every children list and the page list fresh increasing order keys, then stores the layers as
// a file reader does: each in a box of its own, with one stamp for every layer at the end (a parent's
// after its subtree's) and no change recorded, as a document just made has nothing to report.
void FigImporter::storeLayers(const std::vector<NodeID>& pages) {
    const auto giveKeys = [&](const std::vector<NodeID>& list) {
        const std::vector<std::string> keys =
            OrderKey::keys(std::nullopt, std::nullopt, static_cast<std::int64_t>(list.size()));
        for (std::size_t i = 0; i < list.size(); ++i)
            built_.at(list[i]).position = keys[i];
    };
    giveKeys(pages);
    for (const auto& [id, node] : built_)
        if (!node.children->empty())
            giveKeys(*node.children);
    // Each layer leaves the map just before its box is made, so that the box takes the memory the map
    // gave back: the import then touches far fewer fresh pages, which on a process's first import cost
    // more than the work itself.
    doc_.buildTree([&] {
        for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
            Node layer = [&] {
                auto entry = built_.extract(*it);
                if (entry.empty()) // every layer in the order was built, once
                    throw std::out_of_range("a layer was stored twice");
                return std::move(entry.mapped());
            }();
            NodeBox::Ptr box = NodeBox::buildIn(slab_.get(), [&] { return std::move(layer); });
            doc_.putRead(std::span(&box, 1));
        }
    });
    built_.clear();
    if (pages.empty())
        doc_.addPage("Page 1");
    else
        doc_.setPages(pages);
}

Document FigImporter::run() {
    indexNodeChanges();
    const auto document = std::ranges::find_if(
        objects_, [](const auto& entry) { return entry.second->string("type") == "DOCUMENT"; });
    if (document == objects_.end())
        throw FigFile::FigError::noCanvas();
    const std::vector<GUID> canvasList = canvases(document->first);

    for (const auto& [g, object] : objects_)
        if (isStyleNode(*object))
            makeStyle(g, *object);

    const std::set<GUID> referenced = referencedComponents();
    std::vector<NodeID> pages;
    std::unordered_set<GUID> made;
    for (GUID canvas : canvasList)
        makePage(canvas, *objects_.at(canvas), referenced, pages, made);
    report_.pages = static_cast<std::int64_t>(pages.size());
    storeLayers(pages);

    for (const auto& [id, node] : instances_)
        syncInstance(id);
    resolveComponentSets();

    report_.nodes = doc_.nodeCount();
    report_.styles = static_cast<std::int64_t>(doc_.styles.size());
    report_.instances = static_cast<std::int64_t>(instances_.size());
    (void)doc_.takeChanges();
    return std::move(doc_);
}

} // namespace pelto

namespace pelto::FigImport {

const std::set<std::string>& fileExtensions() {
    static const std::set<std::string> extensions{"fig", "jam", "deck"};
    return extensions;
}

Result importFile(std::span<const std::uint8_t> data, const std::string& name) {
    const FigFile fig(data);
    FigImporter importer(fig);
    Result result{importer.run(), importer.report()};
    result.document.name = name;
    return result;
}

Document document(std::span<const std::uint8_t> data, const std::string& name) {
    return importFile(data, name).document;
}

} // namespace pelto::FigImport
