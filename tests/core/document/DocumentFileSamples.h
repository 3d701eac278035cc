#pragma once

// Documents built through the write path for the document file tests, and the checks that compare a
// document with its reopened copy.

#include "core/coding/Record.h"
#include "core/document/components/ComponentTombstones.h"
#include "core/document/file/DocumentFile.h"

#include "DocumentChecks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pelto::testing {

inline std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

/// A document with two pages of layers of several kinds, an image fill with a preview, an unused
/// image, styles, a collection with variables, comment threads, sync stamps, and a layer of another
/// client.
inline Document sampleDocument() {
    Document doc;
    doc.name = "Sample";
    const NodeID page1 = doc.pages().front();
    const NodeID page2 = doc.addPage("Second");
    const NodeID frame = doc.create(NodeKind::frame, "Frame", page1);
    const ImageAssetPtr photo = doc.addImage(bytes("not really a PNG, but bytes all the same"));
    photo->setPreview(bytes("preview"));
    (void)doc.addImage(bytes("an image nothing uses"));
    const ImageAssetPtr strokeImage = doc.addImage(bytes("stroke image"));
    doc.create(NodeKind::rectangle, "Photo", frame, std::nullopt, [&](Node& n) {
        n.fills.write().push_back(Paint::image(photo->hash(), ImageScaleMode::fill));
        n.strokes.write().push_back(Paint::image(strokeImage->hash(), ImageScaleMode::fit));
        n.setX(12.5);
    });
    doc.create(NodeKind::text, "Label", frame);
    doc.create(NodeKind::ellipse, std::nullopt, frame, 0);
    const NodeID group = doc.create(NodeKind::group, "Group", page2);
    doc.create(NodeKind::star, "Star", group);
    doc.create(NodeKind::vector, "Pen", page2);

    Node foreign(NodeID(7, 30), NodeKind::rectangle, "From a peer");
    foreign.parent = page2;
    foreign.position = "a5"; // after the page's other layers
    doc.integrate(foreign);

    Style fillStyle("S:00000002", StyleKind::paint, "Brand");
    fillStyle.paints.push_back(Paint::solid(RGBA{1, 0, 0, 1}, 1));
    Style textStyle("S:00000001", StyleKind::text, "Body");
    doc.styles.emplace(fillStyle.id, fillStyle);
    doc.styles.emplace(textStyle.id, textStyle);
    VariableCollection collection("C:00000001", "Theme");
    Variable size("V:00000002", "Size", collection.id, VariableType::number);
    size.valuesByMode[collection.defaultMode] = VariableValue::makeNumber(4);
    Variable color("V:00000001", "Accent", collection.id, VariableType::color);
    color.valuesByMode[collection.defaultMode] = VariableValue::makeColor(RGBA{0, 0.5, 1, 1});
    collection.variableIDs = {color.id, size.id};
    doc.collections.push_back(collection);
    doc.variables.emplace(size.id, size);
    doc.variables.emplace(color.id, color);

    CommentThread later("T2", page1, frame, {1, 2}, {3, 4},
                        {CommentMessage("m1", "Ann", "ann", false, "Later", Date{500})}, false, {});
    CommentThread earlier(
        "T1", page1, std::nullopt, {5, 6}, {5, 6},
        {CommentMessage("m2", "Bob", "bob", false, "Earlier", Date{100}),
         CommentMessage("m3", "Agent", "agent:helper", true, "Reply", Date{200}, true, {frame})},
        true, {"m2"});
    doc.comments.emplace(later.id, later);
    doc.comments.emplace(earlier.id, earlier);

    SyncState& sync = doc.writeSync();
    sync.clock = 42;
    sync.nodeStamps[frame] = {{"name", {40, 3}}, {"fills", {41, 3}}};
    sync.entryStamps = {{"name", {12, 3}}, {"style:S:00000001", {13, 3}}};
    (void)doc.takeChanges();
    return doc;
}

/// A document of `layers` layers: pages of frames, each frame holding rectangles and texts.
inline Document largeDocument(std::size_t layers) {
    Document doc;
    NodeID page = doc.pages().front();
    NodeID frame = page;
    std::size_t made = 1;
    for (std::size_t i = 0; made < layers; ++i, ++made) {
        if (i % 2000 == 1999) {
            page = doc.addPage("Page " + std::to_string(i));
            frame = page;
            continue;
        }
        if (i % 20 == 0) {
            frame = doc.create(NodeKind::frame, "Frame \"" + std::to_string(i) + "\" {[", page);
            continue;
        }
        const NodeKind kind = i % 3 == 0 ? NodeKind::text : NodeKind::rectangle;
        doc.create(kind, "Layer \\ " + std::to_string(i), frame, std::nullopt,
                   [&](Node& n) { n.setX(static_cast<double>(i) / 7); });
    }
    (void)doc.takeChanges();
    return doc;
}

/// The sample document as merges leave it while it is shared: a component a peer deleted, with a
/// layer inside, kept out of the tree for its instances, and a frame with a child that waits out of
/// the tree under a parent a peer deleted. Every layer has stamps.
inline Document sharedSampleWithLayersOutOfTheTree() {
    Document doc = sampleDocument();
    const NodeID page = doc.pages().front();
    const NodeID component = doc.create(NodeKind::component, "Deleted component", page);
    const NodeID inside = doc.create(NodeKind::rectangle, "Inside", component);
    detail::bury(doc, component);
    detail::markDeleted(doc, inside);

    Node waiting(NodeID(doc.clientID(), 900), NodeKind::frame, "Waiting");
    waiting.parent = NodeID(doc.clientID(), 901); // deleted by a peer
    waiting.position = "a0";
    Node child(NodeID(doc.clientID(), 902), NodeKind::ellipse, "Waiting child");
    child.parent = waiting.id;
    child.position = "a0";
    waiting.children = std::vector<NodeID>{child.id};
    doc.put(waiting);
    doc.put(child);
    for (NodeID id : {component, inside, waiting.id, child.id})
        doc.writeSync().nodeStamps[id] = {{"name", {20, 4}}, {"tree", {20, 4}}};
    (void)doc.takeChanges();
    return doc;
}

/// The two documents hold the same content: everything the file stores, the images with their
/// bytes and previews, and the tree in the same shape.
inline void expectSameDocument(const Document& actual, const Document& expected) {
    EXPECT_EQ(DocumentFile::encode(actual), DocumentFile::encode(expected));
    EXPECT_EQ(actual.name, expected.name);
    EXPECT_EQ(actual.pages(), expected.pages());
    EXPECT_EQ(actual.allNodeIDs(), expected.allNodeIDs());
    for (NodeID id : expected.allNodeIDs()) {
        if (actual.contains(id)) {
            EXPECT_EQ(*actual.find(id), *expected.find(id)) << describe(id) << "\n"
                                                            << writeJson(encodeJson(*actual.find(id))) << "\n"
                                                            << writeJson(encodeJson(*expected.find(id)));
        }
    }
    EXPECT_EQ(actual.styles, expected.styles);
    EXPECT_EQ(actual.variables, expected.variables);
    EXPECT_EQ(actual.collections, expected.collections);
    EXPECT_EQ(actual.comments, expected.comments);
    EXPECT_EQ(actual.idCounters(), expected.idCounters());
    EXPECT_EQ(actual.sync().clock, expected.sync().clock);
    EXPECT_EQ(actual.sync().entryStamps, expected.sync().entryStamps);
    EXPECT_EQ(treeProblem(actual), "");
}

/// The images of a reopened document: the used ones of the original, same bytes and previews.
inline void expectUsedImagesKept(const Document& reopened, const Document& original) {
    const std::set<std::string> used = DocumentFile::usedImages(original);
    std::set<std::string> kept;
    for (const auto& [hash, asset] : reopened.images()) {
        kept.insert(hash);
        ASSERT_TRUE(original.images().contains(hash)) << hash;
        EXPECT_EQ(asset->hash(), hash);
        EXPECT_EQ(asset->data(), original.images().at(hash)->data()) << hash;
        EXPECT_EQ(asset->preview(), original.images().at(hash)->preview()) << hash;
    }
    EXPECT_EQ(kept, used);
}

} // namespace pelto::testing
