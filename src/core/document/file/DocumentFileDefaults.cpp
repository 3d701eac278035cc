// The developer check of schema defaults, apart from the reading and writing of files: it walks the
// type of every record a document holds, which costs the compiler as much as the rest of the file
// code together.

#include "core/coding/SchemaDefault.h"
#include "core/document/file/DocumentFile.h"

namespace pelto::DocumentFile {

std::vector<std::string> typesWithoutDefaults(const Document& document) {
    const std::set<std::string> names = structsWithoutSchemaDefault(payload(document));
    return {names.begin(), names.end()};
}

} // namespace pelto::DocumentFile
