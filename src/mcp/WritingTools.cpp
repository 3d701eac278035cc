// The layer writing tools: create_nodes, update_nodes, delete_nodes, move_nodes and duplicate_nodes.
// Each checks its arguments, then makes its whole change in one tool transaction (one undo step
// "Agent: …", cancelled whole on any failure) and describes the result.

#include "mcp/AsciiText.h"
#include "mcp/ImageFiles.h"
#include "mcp/MCPToolbox.h"
#include "mcp/NodeDescription.h"
#include "mcp/NodeSpec.h"
#include "mcp/ToolBodies.h"

#include "core/document/components/Components.h"
#include "core/document/components/InstanceSync.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string_view>

namespace pelto::ToolBodies {

namespace {

constexpr int createdDepth = 8;
constexpr std::int64_t createdBudget = 500;
constexpr std::int64_t maxCopies = 200;

struct KindName {
    const char* name;
    NodeKind kind;
};

constexpr KindName creatable[] = {
    {"frame", NodeKind::frame},         {"rectangle", NodeKind::rectangle}, {"rect", NodeKind::rectangle},
    {"ellipse", NodeKind::ellipse},     {"circle", NodeKind::ellipse},      {"text", NodeKind::text},
    {"line", NodeKind::line},           {"polygon", NodeKind::polygon},     {"star", NodeKind::star},
    {"vector", NodeKind::vector},       {"group", NodeKind::group},         {"section", NodeKind::section},
    {"component", NodeKind::component}, {"instance", NodeKind::instance}};

std::string kindText(NodeKind kind) {
    return std::string(toString(kind));
}

bool takesNewChildren(NodeKind kind) {
    return kind == NodeKind::frame || kind == NodeKind::group || kind == NodeKind::section ||
           kind == NodeKind::component;
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b)
        return std::numeric_limits<std::int64_t>::max();
    return a + b;
}

NodeSpec::Context specContext(const Args& args) {
    NodeSpec::Context context;
    context.allowsFiles = args["_scope"] == nullptr;
    context.files = args[ImageFiles::argumentKey];
    context.moved = args.moves();
    return context;
}

/// The check shared by create_nodes' parent and move_nodes' target: a layer that may take children
/// and does not belong to an instance.
void requireHolder(const Document& doc, const Node& holder, bool withKind) {
    if (!isContainer(holder.kind))
        throw ToolError(holder.name + (withKind ? " (" + kindText(holder.kind) + ")" : "") +
                        " can't hold children");
    if (holder.kind == NodeKind::instance || Components::enclosingInstance(doc, holder.id))
        throw ToolError(NodeSpec::instanceLayerMessage(holder.name, holder.id, "the layers in it"));
}

/// The incremented names of one run of new layers under one parent, each what `Document::uniqueName`
/// would give it were the run's earlier layers already stored. The largest number each base name
/// carries among the stored siblings is read once per run, and the run's own names count as they are
/// given, so that naming a run of n layers among m siblings costs one pass over the siblings rather
/// than n of them.
class RunNames {
public:
    RunNames(const Document& doc, NodeID parent) : doc_(doc), parent_(parent) {}

    /// The name of the run's next layer of `kind` made without one; counted as given.
    std::string next(NodeKind kind) {
        std::string name = kind == NodeKind::text ? doc_.uniqueName(kind, parent_)
                                                  : std::string(displayName(kind)) + " " +
                                                        std::to_string(largest(displayName(kind)) + 1);
        given(name);
        return name;
    }

    /// Counts the name of one of the run's layers.
    void given(const std::string& name) {
        for (auto& [base, number] : largest_)
            if (const std::optional<std::int64_t> n = Document::incrementedNumber(base, name))
                number = std::max(number, *n);
        names_.push_back(name);
    }

private:
    std::int64_t largest(std::string_view base) {
        if (const auto known = largest_.find(base); known != largest_.end())
            return known->second;
        std::int64_t number = 0;
        const auto count = [&](std::string_view name) {
            if (const std::optional<std::int64_t> n = Document::incrementedNumber(base, name))
                number = std::max(number, *n);
        };
        if (const Node* p = doc_.find(parent_))
            for (NodeID c : *p->children)
                if (const Node* child = doc_.find(c))
                    count(child->name);
        for (const std::string& name : names_)
            count(name);
        largest_.emplace(std::string(base), number);
        return number;
    }

    const Document& doc_;
    NodeID parent_;
    std::map<std::string, std::int64_t, std::less<>> largest_;
    std::vector<std::string> names_;
};

struct Creation {
    Document& doc;
    const NodeSpec::Context& context;
    std::vector<std::string>& notes;
    /// The call's arguments, which the entries are inside: their ids are read as the call's are.
    const Args& call;

    /// The kind an entry asks for. Throws for a missing or unknown type and for a group without
    /// children.
    static NodeKind kindOf(const Args& form, const std::string& path) {
        const std::optional<std::string> given = form.string("type");
        if (!given)
            throw ToolError(path + ".type is required");
        const std::string type = asciiLower(*given);
        const KindName* entry = nullptr;
        for (const KindName& k : creatable)
            if (type == k.name)
                entry = &k;
        if (!entry)
            throw ToolError(path + ".type \"" + type + "\" is not supported");
        // A group follows its children and goes when it has none: made empty, it would vanish before
        // the call answers.
        if (entry->kind == NodeKind::group) {
            const Json* children = form.array("children");
            if (!children || children->empty())
                throw ToolError(path + ": a group needs at least one child");
        }
        return entry->kind;
    }

    void checkDepth(NodeID parent, const std::string& path) const {
        if (doc.nestingDepth(parent) + 1 > Document::maxDepth)
            throw ToolError(path + ": layers can be nested at most " + std::to_string(Document::maxDepth) +
                            " levels deep");
    }

    /// A new layer of the kind, before it is stored: what `Document::create` makes.
    static void configure(Node& n) {
        if (n.kind == NodeKind::text)
            n.text = Cow<TextData>(TextData(std::u16string(), TextStyle()));
        else if (n.kind == NodeKind::vector)
            n.size = {24, 24};
        else if (n.kind == NodeKind::group)
            n.size = {0, 0};
    }

    /// The layer the entry makes when it can be made together with its neighbours (`insertAll`): a
    /// valid entry that is not an instance, named by `names` when it has no name of its own, which
    /// only `namesFollow` allows. Nothing for any other entry, which is made alone, and which refuses
    /// there in the order it comes.
    std::optional<Node> batchable(const Json& object, NodeID parent, const std::string& path, RunNames& names,
                                  bool namesFollow) {
        if (!object.is_object())
            return std::nullopt;
        const Args form = Args::view(object);
        NodeKind kind;
        try {
            kind = kindOf(form, path);
            checkDepth(parent, path);
        } catch (const ToolError&) {
            return std::nullopt;
        }
        std::optional<std::string> name = form.string("name");
        if (kind == NodeKind::instance || (!name && kind != NodeKind::text && !namesFollow))
            return std::nullopt;
        if (name)
            names.given(*name);
        Node n = Node::make(kind, doc.newID(), name ? std::move(*name) : names.next(kind));
        configure(n);
        return n;
    }

    /// Makes the entries under `parent` in their order (from `index` on, the end when none), each
    /// filled and handed to `made` in turn as if made alone. Runs of entries that can be made together
    /// are stored with one `insertAll`, so that the parent's children list is made once per run
    /// rather than once per layer, and then filled one after the other. The top level's runs take
    /// their ids before their children do and hold named layers only. Below it a run gives every id
    /// and name that making its layers one by one gives: it ends after a layer with children, whose
    /// ids come before the next layer's, and takes layers named after their siblings only until a
    /// layer of the run may be renamed in its filling ("raw"). A negative `index` puts every layer
    /// first, one before the other, which a run cannot do. A run is bounded so that the layers waiting
    /// for their properties stay few.
    void makeAll(const Json& entries, NodeID parent, std::optional<std::int64_t> index, bool topLevel,
                 const std::function<std::string(std::size_t)>& pathOf,
                 const std::function<void(const Json&, NodeID)>& made) {
        const bool runs = !index || *index >= 0;
        constexpr std::size_t maxRun = 1000;
        for (std::size_t i = 0; i < entries.size();) {
            std::vector<Node> run;
            RunNames names(doc, parent);
            bool namesFollow = !topLevel;
            for (std::size_t j = i; runs && j < entries.size() && run.size() < maxRun; ++j) {
                const Json& entry = entries[j];
                std::optional<Node> node = batchable(entry, parent, pathOf(j), names, namesFollow);
                if (!node)
                    break;
                run.push_back(std::move(*node));
                if (topLevel)
                    continue;
                const Args form = Args::view(entry);
                if (const Json* children = form.array("children"); children && !children->empty())
                    break;
                if (form["raw"])
                    namesFollow = false;
            }
            if (!run.empty()) {
                std::vector<NodeID> ids;
                ids.reserve(run.size());
                for (const Node& n : run)
                    ids.push_back(n.id);
                doc.insertAll(std::move(run), parent,
                              index ? std::optional(saturatingAdd(*index, std::int64_t(i))) : std::nullopt);
                for (std::size_t k = 0; k < ids.size(); ++k, ++i) {
                    fill(entries[i], ids[k], pathOf(i));
                    made(entries[i], ids[k]);
                }
                continue;
            }
            const std::string path = pathOf(i);
            const Json& object = entries[i];
            if (!object.is_object())
                throw ToolError(path + ": expected an object");
            const std::optional<std::int64_t> position =
                index ? std::optional(saturatingAdd(*index, std::int64_t(i))) : std::nullopt;
            made(object, create(object, parent, position, path));
            ++i;
        }
    }

    NodeID create(const Json& object, NodeID parent, std::optional<std::int64_t> position,
                  const std::string& path) {
        const Args form = call.within(object);
        const NodeKind kind = kindOf(form, path);
        checkDepth(parent, path);

        NodeID id;
        if (kind == NodeKind::instance) {
            const std::optional<NodeID> component = form.nodeID("componentId");
            if (!component)
                throw ToolError(path + ": instance needs componentId");
            const std::optional<NodeID> made = createInstance(doc, *component, parent, position);
            if (!made)
                throw ToolError(path + ": " + idText(*component) + " is not a component");
            id = *made;
        } else {
            id = doc.create(kind, form.string("name"), parent, position, configure);
            if (!doc.contains(id))
                throw ToolError(path + ": the layer could not be created under " + idText(parent));
        }
        fill(object, id, path);
        return id;
    }

    /// The entry's properties and children on the stored layer `id`.
    void fill(const Json& object, NodeID id, const std::string& path) {
        const Args form = Args::view(object);
        // The form reads no "children": it is handed over whole rather than copied without them.
        for (const std::string& note : NodeSpec::apply(object, id, doc, context))
            notes.push_back(path + ": " + note);

        if (const Json* children = form.array("children")) {
            const NodeKind kind = doc.find(id)->kind;
            if (!takesNewChildren(kind))
                throw ToolError(path + ": a " + kindText(kind) + " can't have children");
            makeAll(
                *children, id, std::nullopt, false,
                [&](std::size_t j) { return path + ".children[" + std::to_string(j) + "]"; },
                [](const Json&, NodeID) {});
        }
    }
};

Json notesField(const std::vector<std::string>& notes) {
    Json out = Json::array();
    for (const std::string& n : notes)
        out.push_back(n);
    return out;
}

} // namespace

ToolResult createNodes(Editor& editor, const Args& args) {
    const Json* nodes = args.array("nodes");
    if (!nodes || nodes->empty())
        throw ToolError("nodes: give at least one layer");
    const NodeID parent = args.nodeID("parentId").value_or(editor.currentPage());
    const std::optional<std::int64_t> index = args.integer("index");
    const NodeSpec::Context context = specContext(args);
    const std::string step =
        nodes->size() == 1 ? "Create layer" : "Create " + std::to_string(nodes->size()) + " layers";

    std::vector<NodeID> created;
    std::vector<std::string> notes;
    MCPToolbox::transaction(editor, step, [&](Document& d) {
        const Node& holder = requireNode(d, parent);
        requireHolder(d, holder, true);
        const bool onPage = holder.kind == NodeKind::page;
        Point cursor;
        if (onPage && !holder.children->empty()) {
            const std::vector<NodeID> top = *holder.children;
            const Rect content = d.absoluteBounds(std::span<const NodeID>(top));
            cursor = {std::round(content.maxX() + 100), std::round(content.minY())};
        }
        Creation creation{d, context, notes, args};
        const auto place = [&](const Json& object, NodeID id) {
            if (onPage) {
                if (!object.contains("x") && !object.contains("y"))
                    d.mutate(id, [&](Node& n) {
                        n.transform.tx = cursor.x;
                        n.transform.ty = cursor.y;
                    });
                cursor.x = std::max(cursor.x, d.find(id)->frameInParent().maxX() + 100);
            }
            created.push_back(id);
        };
        creation.makeAll(
            *nodes, parent, index, true, [](std::size_t i) { return "nodes[" + std::to_string(i) + "]"; },
            place);
    });

    if (args.boolean("select").value_or(false)) {
        std::vector<NodeID> shown;
        for (NodeID id : created)
            if (editor.document().page(id) == editor.currentPage())
                shown.push_back(id);
        editor.select(shown);
        editor.zoomToSelection();
    }
    const Document doc = editor.document();
    std::int64_t budget = createdBudget;
    Json trees = Json::array();
    for (NodeID id : created)
        if (doc.contains(id))
            trees.push_back(NodeDescription::tree(doc, id, createdDepth, budget, false));
    Json result = {{"created", std::move(trees)}};
    if (!notes.empty())
        result["notes"] = notesField(notes);
    return ToolResult::json(result);
}

ToolResult updateNodes(Editor& editor, const Args& args) {
    std::vector<std::pair<NodeID, Json>> entries;
    if (const Json* updates = args.array("updates"))
        for (std::size_t i = 0; i < updates->size(); ++i) {
            const Json& entry = (*updates)[i];
            auto id =
                entry.is_object() && entry.contains("id") ? JSONValue::nodeID(entry["id"]) : std::nullopt;
            if (!id)
                throw ToolError("updates[" + std::to_string(i) + "]: needs an \"id\"");
            Json properties = entry;
            properties.erase("id");
            entries.emplace_back(args.followed(*id), std::move(properties));
        }
    if (const Json* properties = args.object("properties"))
        for (NodeID id : args.nodeIDs("ids"))
            entries.emplace_back(id, *properties);
    if (entries.empty())
        throw ToolError("Give \"updates\": [{id, \u2026}] or \"ids\" + \"properties\"");

    const NodeSpec::Context context = specContext(args);
    const std::string step =
        entries.size() == 1 ? "Change layer" : "Change " + std::to_string(entries.size()) + " layers";
    std::vector<std::string> notes;
    MCPToolbox::transaction(editor, step, [&](Document& d) {
        for (const auto& [id, properties] : entries)
            for (const std::string& note : NodeSpec::apply(properties, id, d, context))
                notes.push_back(idText(id) + ": " + note);
    });
    const Document doc = editor.document();
    Json updated = Json::array();
    for (const auto& entry : entries)
        updated.push_back(NodeDescription::summary(doc, entry.first));
    Json result = {{"updated", std::move(updated)}};
    if (!notes.empty())
        result["notes"] = notesField(notes);
    return ToolResult::json(result);
}

ToolResult deleteNodes(Editor& editor, const Args& args) {
    const std::vector<NodeID> ids = args.nodeIDs("ids");
    if (ids.empty())
        throw ToolError("ids: give at least one id");
    std::set<NodeID> hidden;
    MCPToolbox::transaction(editor, "Delete", [&](Document& d) {
        for (NodeID id : ids)
            if (requireNode(d, id).kind == NodeKind::page)
                throw ToolError(idText(id) + " is a page; pages can't be deleted here");
        for (NodeID id : d.topLevel(ids)) {
            if (Components::enclosingInstance(d, id)) {
                d.mutate(id, [](Node& n) { n.visible = false; });
                hidden.insert(id);
            } else {
                d.remove(id);
            }
        }
    });
    Json deleted = Json::array();
    for (NodeID id : ids)
        if (!hidden.contains(id))
            deleted.push_back(idText(id));
    Json result = {{"deleted", std::move(deleted)}};
    if (!hidden.empty()) {
        Json list = Json::array();
        for (NodeID id : ids)
            if (hidden.contains(id))
                list.push_back(idText(id));
        result["hidden"] = std::move(list);
        result["notes"] = Json::array(
            {"Layers inside an instance can't be deleted; they were hidden instead (visible: true shows them "
             "again)."});
    }
    return ToolResult::json(result);
}

ToolResult moveNodes(Editor& editor, const Args& args) {
    const std::vector<NodeID> ids = args.nodeIDs("ids");
    const std::optional<NodeID> target = args.nodeID("parentId");
    const std::optional<std::int64_t> index = args.integer("index");
    if (!ids.empty())
        MCPToolbox::transaction(editor, "Move", [&](Document& d) {
            for (std::size_t i = 0; i < ids.size(); ++i) {
                const NodeID id = ids[i];
                const Node& layer = requireNode(d, id);
                if (!layer.parent)
                    throw ToolError(idText(id) + " is a page; pages can't be moved here");
                const NodeID current = *layer.parent;
                const NodeID to = target.value_or(current);
                const Node& holder = requireNode(d, to);
                if (!isContainer(holder.kind))
                    throw ToolError(holder.name + " can't hold children");
                if (Components::enclosingInstance(d, id))
                    throw ToolError(NodeSpec::instanceLayerMessage(layer.name, id, "its place"));
                requireHolder(d, holder, false);
                if (to == id || d.isDescendant(to, id))
                    throw ToolError("Can't move a layer into itself");
                const std::optional<std::int64_t> position =
                    index ? std::optional(saturatingAdd(*index, std::int64_t(i))) : std::nullopt;
                if (to != current)
                    d.move(id, to, position, Document::Placement::keepAbsolute);
                else if (position)
                    d.reorder(id, *position);
                else
                    d.move(id, to, std::nullopt);
            }
        });
    const Document doc = editor.document();
    Json moved = Json::array();
    for (NodeID id : ids)
        moved.push_back(NodeDescription::summary(doc, id));
    return ToolResult::json({{"moved", std::move(moved)}});
}

ToolResult duplicateNodes(Editor& editor, const Args& args) {
    const std::vector<NodeID> ids = args.nodeIDs("ids");
    const double offsetX = args.number("offsetX").value_or(0);
    const double offsetY = args.number("offsetY").value_or(0);
    const std::int64_t count = std::clamp<std::int64_t>(args.integer("count").value_or(1), 1, maxCopies);
    Json copies = Json::array();
    if (ids.empty())
        return ToolResult::json({{"copies", std::move(copies)}});
    MCPToolbox::transaction(editor, "Duplicate", [&](Document& d) {
        for (NodeID id : ids)
            (void)requireNode(d, id);
        for (NodeID source : d.topLevel(ids)) {
            const Node& layer = requireNode(d, source);
            if (!layer.parent)
                throw ToolError("Pages can't be duplicated here");
            if (Components::enclosingInstance(d, source))
                throw ToolError(
                    NodeSpec::instanceLayerMessage(layer.name, source, "the layers in its instance"));
            const NodeID parent = *layer.parent;
            Json made = Json::array();
            for (std::int64_t k = 1; k <= count; ++k) {
                const std::int64_t at = d.index(source).value_or(0) + k;
                const double dx = double(k) * offsetX, dy = double(k) * offsetY;
                auto clone = d.cloneSubtree(source, nullptr, parent, at, [&](Node& copy, const Node& from) {
                    if (from.id == source) {
                        copy.transform.tx += dx;
                        copy.transform.ty += dy;
                    }
                });
                if (clone)
                    made.push_back(idText(clone->root));
            }
            copies.push_back(std::move(made));
        }
    });
    return ToolResult::json({{"copies", std::move(copies)}});
}

bool prepareImageFiles(Args& args, const std::function<void(Args)>& ready) {
    // Only the dispatcher puts files here: whatever a caller sent under the key goes.
    args.raw().erase(ImageFiles::argumentKey);
    if (args["_scope"])
        return false;
    std::vector<std::string> paths = ImageFiles::pathsIn(args.raw());
    if (paths.empty())
        return false;
    ImageFiles::load(std::move(paths), [args, ready](Json files) mutable {
        args.raw()[ImageFiles::argumentKey] = std::move(files);
        ready(std::move(args));
    });
    return true;
}

std::vector<MCPTool> layerWritingTools() {
    using T = MCPToolbox;
    std::vector<MCPTool> t;

    Json nodes = {{"type", "array"}, {"items", T::createSpecSchema()}, {"description", "Layers to create"}};
    t.push_back(record(
        "create_nodes", "Create layers",
        "Creates layers (with nested children) in one undo step and returns their ids. Without parentId they "
        "go "
        "on the current page; new top-level layers without x/y are placed to the right of the existing "
        "content. A group is made around its children and needs at least one. Example: "
        "{\"nodes\":[{\"type\":\"frame\",\"name\":\"Card\",\"width\":320,\"fill\":\"#FFFFFF\","
        "\"cornerRadius\":16,\"layout\":{\"mode\":\"vertical\",\"gap\":12,\"padding\":24},\"children\":[{"
        "\"type\":\"text\",\"text\":\"Hello\",\"fontSize\":24,\"fontWeight\":600},{\"type\":\"rectangle\","
        "\"height\":120,\"horizontalSizing\":\"fill\",\"fill\":\"#E5F5FF\"}]}]}",
        T::obj({{"parentId", prop("string", "Parent layer (frame, group, section, component) or page id; "
                                            "default: current page")},
                {"index",
                 prop("integer", "Position among the parent's children, 0 = back-most (default: front)")},
                {"nodes", std::move(nodes)},
                {"select",
                 prop("boolean", "Select the created layers and scroll them into view (default false)")}},
               {"nodes"}),
        false));
    t.back().run = createNodes;
    t.back().prepare = prepareImageFiles;

    Json entry = T::nodeProperties();
    if (!entry.contains("id"))
        entry["id"] = prop("string", "Layer id");
    t.push_back(record(
        "update_nodes", "Change layers",
        "Changes properties of existing layers in one undo step. Either \"updates\": [{id, "
        "\u2026properties}] or "
        "\"ids\" + \"properties\" to set the same values on many layers. Only the given properties change.",
        T::obj({{"updates",
                 {{"type", "array"},
                  {"description", "Per-layer changes: {id, \u2026properties}"},
                  {"items", T::obj(std::move(entry), {"id"})}}},
                {"ids", T::ids("Layers that all get `properties`")},
                {"properties", T::obj(T::nodeProperties())}}),
        false));
    t.back().run = updateNodes;
    t.back().prepare = prepareImageFiles;

    t.push_back(record("delete_nodes", "Delete layers",
                       "Deletes layers (and their children) in one undo step.",
                       T::obj({{"ids", T::ids("Layer ids")}}, {"ids"}), false));
    t.back().destructive = true;
    t.back().run = deleteNodes;

    t.push_back(record(
        "move_nodes", "Move layers into a parent",
        "Moves layers into another parent (frame, group, section, page) and/or to another position among its "
        "children. Layers keep their place on the canvas unless the new parent uses auto layout.",
        T::obj({{"ids", T::ids("Layer ids")},
                {"parentId", prop("string", "New parent (default: current parent)")},
                {"index",
                 prop("integer", "Position among the parent's children, 0 = back-most (default: front)")}},
               {"ids"}),
        false));
    t.back().run = moveNodes;

    t.push_back(record(
        "duplicate_nodes", "Duplicate layers",
        "Duplicates layers next to the originals (same parent), optionally offset. Returns the new ids.",
        T::obj({{"ids", T::ids("Layer ids")},
                {"offsetX", prop("number", "Horizontal offset of the copy (default 0)")},
                {"offsetY", prop("number", "Vertical offset of the copy (default 0)")},
                {"count", prop("integer", "Number of copies, each offset again (default 1)")}},
               {"ids"}),
        false));
    t.back().run = duplicateNodes;
    return t;
}

} // namespace pelto::ToolBodies
