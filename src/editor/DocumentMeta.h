#pragma once

// The non-layer half of a document and the records the editor announces its steps with.

#include "core/document/tree/Document.h"

#include <set>
#include <string>
#include <vector>

namespace pelto {

/// Name, page order, styles, collections, variables, images and comment threads of a document. The
/// tables are the document's own shared members, so taking the metadata copies nothing.
struct DocumentMeta {
    std::string name;
    std::vector<NodeID> pages;
    Document::StyleTable styles;
    CowMember<std::vector<VariableCollection>> collections;
    Document::VariableTable variables;
    Document::ImageTable images;
    Document::CommentTable comments;

    [[nodiscard]] static DocumentMeta of(const Document& doc);
    /// Writes every field into the document (the page order through `setPages`, which re-keys).
    void writeInto(Document& doc) const;

    /// The names, the page lists (element by element), the styles, collections, variables or comments
    /// differ, or the numbers of images do. Image contents are not compared.
    [[nodiscard]] bool differs(const DocumentMeta& other) const;
};

/// One announced change of the editor's document.
struct DocumentChange {
    Document old;
    Document current; ///< the editor's document when the change was sent (`new` in the interface)
    /// Layers whose stored value changed, the settle pass's derivations included. Empty when only
    /// metadata changed or the whole document was replaced.
    std::set<NodeID> ids;
    bool metaChanged = false;
};

} // namespace pelto
