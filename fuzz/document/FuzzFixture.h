#pragma once

// The document the harnesses and the seed maker share: a page with a frame holding a rectangle and
// a text, a component with an instance, and a second page, all under client 7.

#include "core/document/components/Components.h"
#include "core/document/components/InstanceSync.h"
#include "core/document/tree/Document.h"

namespace pelto::fuzzing {

inline Document fixtureDocument() {
    Document doc;
    doc.setClientID(7);
    const NodeID page = doc.pages().front();
    const NodeID frame = doc.create(NodeKind::frame, "Frame", page);
    doc.create(NodeKind::rectangle, "Box", frame);
    doc.create(NodeKind::text, "Label", frame);
    const NodeID button = doc.create(NodeKind::frame, "Button", page);
    doc.create(NodeKind::ellipse, "Dot", button);
    if (const std::optional<NodeID> component = makeComponent(doc, button))
        (void)createInstance(doc, *component, frame);
    doc.addPage("Page 2");
    (void)doc.takeChanges();
    return doc;
}

} // namespace pelto::fuzzing
