#pragma once

// Generated payloads for the decoding tests: a page holding frames, each holding a few layers of
// several kinds, with names full of what trips a byte scanner (quotes, backslashes, brackets,
// braces, the word nodes, non-ASCII text).

#include "core/document/file/Payload.h"
#include "core/model/TextData.h"

#include <cstddef>
#include <string>

namespace pelto::testing {

/// A name that holds every character a scan of JSON text must step over correctly.
inline std::string trickyName(std::size_t i) {
    static const char* const parts[] = {
        R"(say "nodes": [)", R"(back\slash\)", "}]}]", R"("nodes")", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80",
        "tab\tnew\nline",    R"(\")",          "{[",   "plain",
    };
    return std::string(parts[i % std::size(parts)]) + " " + std::to_string(i);
}

/// A payload of one page and `layers` layers below it (frames of five children each), version 5.
inline DocumentFile::Payload samplePayload(std::size_t layers, std::uint32_t client = 3) {
    DocumentFile::Payload p;
    p.version = 5;
    p.name = "Sample \"nodes\"";
    std::uint32_t local = 1;
    Node page(NodeID(client, local++), NodeKind::page, "Page 1");
    page.position = "a0";
    p.pages.push_back(page.id);
    p.nodes.push_back(page);
    std::size_t pageChild = 0;
    Node* frame = nullptr;
    std::size_t frameIndex = 0;
    std::size_t childIndex = 0;
    for (std::size_t i = 1; i < layers; ++i) {
        if (!frame || frame->children->size() == 5) {
            Node f = Node::make(NodeKind::frame, NodeID(client, local++), trickyName(i));
            f.parent = page.id;
            f.position = "a" + std::to_string(pageChild++);
            f.setX(static_cast<double>(i) * 1.5);
            p.nodes.front().children.write().push_back(f.id);
            p.nodes.push_back(f);
            frameIndex = p.nodes.size() - 1;
            frame = &p.nodes[frameIndex];
            childIndex = 0;
            continue;
        }
        static const NodeKind kinds[] = {NodeKind::rectangle, NodeKind::text, NodeKind::ellipse,
                                         NodeKind::vector, NodeKind::star};
        Node n = Node::make(kinds[i % std::size(kinds)], NodeID(client, local++), trickyName(i));
        n.parent = frame->id;
        n.position = "a" + std::to_string(childIndex++);
        n.setY(static_cast<double>(i) / 3);
        if (n.kind == NodeKind::text)
            n.text = Cow<TextData>(TextData(u"Text \"}]\" \\ " + std::u16string(1, u'\u00e9'), TextStyle{}));
        frame->children.write().push_back(n.id);
        p.nodes.push_back(n);
        frame = &p.nodes[frameIndex]; // the push may have moved it
    }
    p.idCounters = {{std::to_string(client), local}};
    p.syncClock = 4;
    p.comments = std::vector<CommentThread>{};
    return p;
}

} // namespace pelto::testing
