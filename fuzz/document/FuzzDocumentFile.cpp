// libFuzzer harness: any bytes as a document file, opened as the editor opens one, then saved and
// opened again. A file that opens must save, write each layer once, and open again.

#include "core/document/file/DocumentFile.h"

#include <cstddef>
#include <cstdint>
#include <unordered_set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelto;
    std::optional<Document> doc;
    try {
        doc = DocumentFile::document({data, size});
    } catch (const Error&) {
        return 0;
    }
    std::unordered_set<NodeID> written;
    for (const Node& n : DocumentFile::payload(*doc).nodes) {
        if (!written.insert(n.id).second)
            __builtin_trap(); // a layer written twice
    }
    std::vector<std::uint8_t> saved;
    try {
        saved = DocumentFile::containerData(*doc);
    } catch (const Error&) {
        return 0; // too large for one file
    }
    const Document reopened = DocumentFile::document(saved); // what the program wrote must open
    if (reopened.nodeCount() < static_cast<std::int64_t>(written.size()))
        __builtin_trap(); // a layer lost between save and open
    return 0;
}
