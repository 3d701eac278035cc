#pragma once

// The state of one Figma import and the mapping of its Kiwi objects onto layers. Internal to this
// module: callers use `FigImport::importFile`.
//
// One importer serves one `FigFile` and runs once. The work is spread over files by subject:
//   FigImporter.cpp            the driver: indexing, canvases, the layer tree, storing
//   FigImporterProperties.cpp  `apply` and its converters (fills, strokes, effects, layout, styles)
//   FigImporterPaints.cpp      colours, paints, images
//   FigImporterText.cpp        text, character styles and runs
//   FigImporterVectors.cpp     vector networks and outline paths
//   FigImporterComponents.cpp  instances, overrides, component sets, property definitions
//   FigImporterStyles.cpp      shared styles
//
// A Figma GUID is "sessionID" in the high and "localID" in the low 32 bits; all 64 bits set is no
// reference.

#include "figimport/FigFile.h"
#include "figimport/FigImport.h"
#include "figimport/HugePageArena.h"

#include "base/Slab.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace pelto {

class FigImporter {
public:
    using GUID = std::uint64_t;
    static constexpr GUID noGUID = ~GUID{0};

    explicit FigImporter(const FigFile& fig);

    /// The whole mapping. Throws `FigFile::FigError` (noCanvas) when the message has no document node.
    Document run();
    [[nodiscard]] const FigImport::Report& report() const noexcept { return report_; }
    /// Replaces the source of new style ids ("S:" and eight random characters by default); for tests
    /// that need ids to meet.
    void setStyleIDSource(std::function<std::string()> source) { newStyleID_ = std::move(source); }

    [[nodiscard]] static std::optional<GUID> guid(const KiwiObject* object);
    [[nodiscard]] static std::string propID(GUID guid);

    // ---- Properties (FigImporterProperties.cpp)
    void apply(const KiwiObject& node, Node& layer, NodeKind parentKind, LayoutMode parentLayout);
    [[nodiscard]] static std::optional<AffineTransform> transform(const KiwiObject* object);
    [[nodiscard]] static BlendMode blendMode(std::string_view name);
    [[nodiscard]] static Constraint constraint(std::string_view name);
    [[nodiscard]] static StrokeCap strokeCap(std::string_view name);
    [[nodiscard]] std::optional<Effect> effect(const KiwiObject& object);
    [[nodiscard]] LayoutGrid layoutGrid(const KiwiObject& object);
    [[nodiscard]] static ExportSetting exportSetting(const KiwiObject& object);

    // ---- Paints (FigImporterPaints.cpp)
    [[nodiscard]] static std::optional<RGBA> color(const KiwiObject* object);
    [[nodiscard]] std::optional<Paint> paint(const KiwiObject& object);
    [[nodiscard]] std::vector<Paint> paints(const std::vector<const KiwiObject*>& objects);
    /// `paints` as a layer holds them. A list of plain colours equal to one made before (bit for bit)
    /// shares that one's storage: the layers of a file repeat a few colours many times, and each list
    /// of its own would take a few hundred bytes per layer. A layer that writes its list copies it.
    [[nodiscard]] Cow<std::vector<Paint>> paintList(const std::vector<const KiwiObject*>& objects);
    [[nodiscard]] std::optional<std::string> imageHash(const KiwiObject* image);

    // ---- Text (FigImporterText.cpp)
    void applyText(const KiwiObject& node, Node& layer);
    void textStyle(const KiwiObject& object, TextStyle& into, bool isRun);

    // ---- Vectors (FigImporterVectors.cpp)
    [[nodiscard]] std::optional<VectorNetwork> vectorNetwork(const KiwiObject& node, Size size);
    [[nodiscard]] std::optional<VectorNetwork> networkFromGeometry(const KiwiObject& node);

    // ---- Components (FigImporterComponents.cpp)
    [[nodiscard]] bool containsSymbol(GUID guid, const std::set<GUID>& symbols) const;
    void syncInstance(NodeID id);
    void resolveComponentSets();
    [[nodiscard]] std::vector<ComponentPropertyDef> propDefs(const KiwiObject& node);
    /// "Size=Large, State=On" → the (name, value) pairs of a variant's name, in order; parts that are
    /// no pair are left out.
    [[nodiscard]] static std::vector<std::pair<std::string, std::string>> variantPairs(std::string_view name);

    // ---- Styles (FigImporterStyles.cpp)
    [[nodiscard]] static bool isStyleNode(const KiwiObject& node);
    void makeStyle(GUID guid, const KiwiObject& node);

private:
    void indexNodeChanges();
    [[nodiscard]] std::vector<GUID> canvases(GUID document) const;
    [[nodiscard]] std::set<GUID> referencedComponents() const;
    void makePage(GUID canvas, const KiwiObject& object, const std::set<GUID>& referenced,
                  std::vector<NodeID>& pages, std::unordered_set<GUID>& made);
    NodeID makeLayer(GUID guid, const KiwiObject& node, NodeID parent);
    std::vector<NodeID> buildTree(GUID root, NodeID rootLayer, const std::set<GUID>* keepOnly,
                                  std::unordered_set<GUID>& made);
    void storeLayers(const std::vector<NodeID>& pages);
    [[nodiscard]] NodeKind kind(const KiwiObject& node);
    NodeID nextID();

    // Components
    void prepareComponent(NodeID component);
    void applyOverrides(NodeID id, const KiwiObject& node);
    [[nodiscard]] std::optional<NodeID> resolve(const KiwiObject& override_, NodeID instance) const;
    // Writes a changed copy of a stored layer back, without recording overrides of its own.
    template <class Body> void writeBack(NodeID id, Body&& body) {
        doc_.withoutOverrides([&](Document& d) { d.mutate(id, body); });
    }

    // Properties
    [[nodiscard]] std::optional<std::string> styleRef(const KiwiObject& node,
                                                      std::initializer_list<std::string_view> names) const;
    // The phases of `apply`, in its order.
    void applyIdentity(const KiwiObject& node, Node& layer);
    void applyPaints(const KiwiObject& node, Node& layer);
    void applyShape(const KiwiObject& node, Node& layer);
    void applyContent(const KiwiObject& node, Node& layer);
    void applyChildLayout(const KiwiObject& node, Node& layer, LayoutMode parentLayout);
    void applyCollections(const KiwiObject& node, Node& layer);
    void applyComponentData(const KiwiObject& node, Node& layer);
    void applyStyleRefs(const KiwiObject& node, Node& layer);
    void applyLayout(const KiwiObject& node, Node& layer);

    // The layers as they are built, each with room for the box the document will keep it in.
    using BuiltLayers =
        std::map<NodeID, Node, std::less<NodeID>, SlabRecyclingAllocator<std::pair<const NodeID, Node>>>;

    const FigFile& fig_;
    FigImport::Report report_;
    Document doc_;
    // The layers' memory: the built layers first, then the document's boxes, each box in the memory
    // its layer's entry gave back (storeLayers), all on large pages. Declared before `built_`, whose
    // entries it holds.
    Slab::Handle slab_;
    // The indexes below hold an entry for every node of the file and go with the importer: they
    // take their memory from the arena (declared first, so that it outlives them).
    HugePageArena arena_;
    std::pmr::map<GUID, const KiwiObject*> objects_{&arena_};
    std::pmr::unordered_map<GUID, std::pmr::vector<GUID>> childGUIDs_{&arena_};
    std::pmr::unordered_map<GUID, NodeID> idMap_{&arena_};
    std::unordered_map<GUID, std::string> styleMap_;
    std::unordered_map<std::string, std::string> imageMap_;
    // The lists of plain colours made so far, by their colours' bits (`paintList`); at most
    // `maxPlainLists`, so that a file of all different colours costs no more than before.
    static constexpr std::size_t maxPlainLists = 4096;
    std::unordered_map<std::string, Cow<std::vector<Paint>>> plainLists_;
    std::string paintKey_;
    BuiltLayers built_;
    // Pages and layers in the order they were made: a parent before its subtree.
    std::vector<NodeID> order_;
    std::vector<std::pair<NodeID, const KiwiObject*>> instances_;
    std::unordered_map<NodeID, const KiwiObject*> instanceData_;
    std::set<NodeID> syncedInstances_;
    std::set<NodeID> readyComponents_;
    std::function<std::string()> newStyleID_;
};

} // namespace pelto
