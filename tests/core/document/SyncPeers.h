#pragma once

// Peers of a shared document for the collaboration tests: each edits its own copy in steps that
// become batches, and merges the batches of the others the way the editor does.

#include "DocumentChecks.h"
#include "core/coding/Record.h"
#include "core/document/components/Components.h"
#include "core/document/components/InstanceSync.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/sync/DocumentSync.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelto::testing {

/// One committed step: the layers it wrote as they were before and after, and the stamp it was sent
/// under (none when nothing was sent).
struct Step {
    std::map<NodeID, NodeBox::Ptr> before;
    std::map<NodeID, NodeBox::Ptr> after;
    std::optional<SyncBatch> batch;

    [[nodiscard]] std::set<SyncStamp> stamps() const {
        return batch ? std::set<SyncStamp>{batch->stamp} : std::set<SyncStamp>{};
    }
};

struct Peer {
    Document doc;

    Peer(const Document& base, std::uint32_t client) : doc(base) {
        doc.setClientID(client);
        (void)doc.takeChanges();
    }

    /// Runs `edit` as one step and makes its batch.
    template <class Edit> Step step(Edit&& edit) {
        (void)doc.takeChanges();
        const Document before = doc;
        edit(doc);
        const ChangeLog log = doc.takeChanges();
        Step s;
        s.before = log.before;
        for (const auto& [id, box] : log.before)
            s.after.emplace(id, doc.box(id));
        const std::set<NodeID> ids = log.ids();
        s.batch = DocumentSync::makeBatch(doc, before, std::vector<NodeID>(ids.begin(), ids.end()));
        return s;
    }

    /// Runs `edit` as one step the way the editor does: the instances of the components the step
    /// changed follow, those of the components it took layers from too, and the batch is made.
    template <class Edit> Step edit(Edit&& edit) {
        return step([&](Document& d) {
            const Document before = d;
            edit(d);
            std::vector<NodeID> changed;
            for (const auto& [id, box] : d.changes().before)
                changed.push_back(id);
            std::set<NodeID> components = componentsContaining(d, changed);
            components.merge(componentsContaining(before, changed));
            syncInstances(d, components);
        });
    }

    /// Undoes (or, given the undo's step, redoes) a step the way the editor does while collaborating,
    /// and makes the batch of the result.
    Step revert(const std::map<NodeID, NodeBox::Ptr>& to, const std::map<NodeID, NodeBox::Ptr>& from,
                const std::set<SyncStamp>& stamps) {
        return step([&](Document& d) { (void)DocumentSync::revertOwnStep(d, to, from, stamps); });
    }

    /// Merges a peer's batch; when the merge moved layers out of a cycle, returns the batch that tells
    /// the others.
    std::optional<SyncBatch> receive(const SyncBatch& batch) {
        (void)doc.takeChanges();
        const Document before = doc;
        const std::vector<NodeID> moved = DocumentSync::apply(doc, batch);
        (void)doc.takeChanges();
        if (moved.empty())
            return std::nullopt;
        return DocumentSync::makeBatch(doc, before, moved);
    }
};

/// How every peer knows the layer. A layer outside instances by its id; a layer inside an instance,
/// which each peer builds for itself under ids of its own, by the name of its parent and the layer it
/// finally mirrors (following `sourceID` through the layers of nested instances to a layer outside
/// instances).
inline std::string sharedName(const Document& doc, NodeID id) {
    const Node* n = doc.find(id);
    if (!n || !n->parent || !Components::isInsideInstance(doc, id))
        return describe(id);
    std::optional<NodeID> source = n->sourceID;
    for (std::int64_t steps = doc.nodeCount();
         source && Components::isInsideInstance(doc, *source) && steps-- > 0;) {
        const Node* s = doc.find(*source);
        if (!s || !s->sourceID)
            break;
        source = s->sourceID;
    }
    return sharedName(doc, *n->parent) + "/" + (source ? describe(*source) : "unmirrored " + describe(id));
}

/// The layer's values with every id that is local to a peer replaced by its shared name.
inline std::string sharedForm(const Document& doc, NodeID id) {
    Node n = *doc.find(id);
    std::string links = " parent " + (n.parent ? sharedName(doc, *n.parent) : "none");
    links += " source " + (n.sourceID ? sharedName(doc, *n.sourceID) : "none");
    links += " children";
    for (NodeID c : *n.children)
        links += " " + sharedName(doc, c);
    n.id = NodeID(0);
    n.parent.reset();
    n.sourceID.reset();
    n.children = Cow<std::vector<NodeID>>();
    return writeJson(encodeJson(n)) + links;
}

/// The document saved and read back, as a user who closes and reopens the shared file: same client,
/// same images, no pending changes.
inline Document reopened(const Document& doc) {
    std::map<std::string, ImageAssetPtr> images;
    for (const auto& [hash, asset] : doc.images())
        images.emplace(hash, asset);
    Document read = DocumentFile::decode(DocumentFile::encode(doc), std::move(images));
    read.setClientID(doc.clientID());
    (void)read.takeChanges();
    return read;
}

/// The first difference between the shared content of two documents, or an empty text: the stored
/// layers (under their shared names) and their values, the page list, the name, styles, collections,
/// variables, image hashes and comment threads.
inline std::string documentDifference(const Document& a, const Document& b) {
    const auto layers = [](const Document& doc) {
        std::map<std::string, std::string> out;
        for (NodeID id : doc.allNodeIDs()) {
            const std::string name = sharedName(doc, id);
            if (!out.emplace(name, sharedForm(doc, id)).second)
                out[name] += " (and another layer of this name)";
        }
        return out;
    };
    const std::map<std::string, std::string> la = layers(a);
    const std::map<std::string, std::string> lb = layers(b);
    for (const auto& [name, form] : la) {
        const auto other = lb.find(name);
        if (other == lb.end())
            return "layer " + name + " is missing from the second document: " + form;
        if (other->second != form)
            return "layer " + name + " differs: " + form + " / " + other->second;
    }
    for (const auto& [name, form] : lb) {
        if (!la.contains(name))
            return "layer " + name + " is missing from the first document: " + form;
    }
    if (a.pages() != b.pages())
        return "page lists differ";
    if (a.name != b.name)
        return "names differ";
    if (a.styles != b.styles)
        return "styles differ";
    if (a.collections != b.collections)
        return "collections differ";
    if (a.variables != b.variables)
        return "variables differ";
    std::set<std::string> imagesA, imagesB;
    for (const auto& [hash, asset] : a.images())
        imagesA.insert(hash);
    for (const auto& [hash, asset] : b.images())
        imagesB.insert(hash);
    if (imagesA != imagesB)
        return "images differ";
    if (a.comments != b.comments)
        return "comments differ";
    return "";
}

/// The child of `parent` that mirrors `source` (through nested instances too) in `d`; a test failure
/// and id 0 when none does.
inline NodeID mirrorOf(const Document& d, NodeID parent, NodeID source) {
    for (NodeID child : d.children(parent)) {
        if (d.find(child)->sourceID == source)
            return child;
    }
    ADD_FAILURE() << "no child of " << describe(parent) << " mirrors " << describe(source);
    return NodeID(0);
}

/// Peers of one base, clients 7, 9 and 11, whose batches the test delivers by hand.
struct Peers {
    std::vector<Peer> at;

    explicit Peers(const Document& base) {
        for (std::uint32_t client : {7u, 9u, 11u})
            at.emplace_back(base, client);
    }

    /// Delivers the batch of `step` (when there is one) to the listed peers.
    void send(const Step& step, std::initializer_list<std::size_t> to) {
        if (!step.batch)
            return;
        for (std::size_t q : to) {
            if (at[q].receive(*step.batch))
                ADD_FAILURE() << "the merge moved layers";
        }
    }

    /// The first difference between peer 0 and another peer, or an empty text; tree problems first.
    [[nodiscard]] std::string difference() const {
        for (const Peer& p : at) {
            if (std::string problem = treeProblem(p.doc); !problem.empty())
                return "client " + std::to_string(p.doc.clientID()) + ": " + problem;
        }
        for (std::size_t q = 1; q < at.size(); ++q) {
            if (std::string d = documentDifference(at[0].doc, at[q].doc); !d.empty())
                return "clients " + std::to_string(at[0].doc.clientID()) + " and " +
                       std::to_string(at[q].doc.clientID()) + ": " + d;
        }
        return "";
    }
};

/// A document made under client 1: a page holding component C (rectangles R1 and R2), frame F, and
/// instance I of C.
struct ComponentBase {
    Document doc = Document::empty();
    NodeID page, c, r1, r2, f, i;

    ComponentBase() {
        doc.setClientID(1);
        page = doc.addPage("Page 1");
        c = doc.create(NodeKind::component, "C", page);
        r1 = doc.create(NodeKind::rectangle, "R1", c);
        r2 = doc.create(NodeKind::rectangle, "R2", c);
        f = doc.create(NodeKind::frame, "F", page);
        i = *createInstance(doc, c, page);
        (void)doc.takeChanges();
    }
};

} // namespace pelto::testing
