#include "editor/DocumentMeta.h"

namespace pelto {

DocumentMeta DocumentMeta::of(const Document& doc) {
    return {doc.name, doc.pages(), doc.styles, doc.collections, doc.variables, doc.images(), doc.comments};
}

void DocumentMeta::writeInto(Document& doc) const {
    doc.name = name;
    if (doc.pages() != pages)
        doc.setPages(pages);
    doc.styles = styles;
    doc.collections = collections;
    doc.variables = variables;
    doc.restoreImages(images);
    doc.comments = comments;
}

bool DocumentMeta::differs(const DocumentMeta& other) const {
    return name != other.name || pages != other.pages || !(styles == other.styles) ||
           !(collections == other.collections) || !(variables == other.variables) ||
           !(comments == other.comments) || images.size() != other.images.size();
}

} // namespace pelto
