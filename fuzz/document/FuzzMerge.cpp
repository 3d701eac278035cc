// libFuzzer harness: any bytes as a peer's batch in JSON, decoded as the editor decodes one and merged
// into a small document; the document must still save.

#include "FuzzFixture.h"

#include "core/coding/CodingError.h"
#include "core/coding/Record.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/sync/DocumentSync.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelto;
    static const Document base = fuzzing::fixtureDocument();
    SyncBatch batch;
    try {
        batch = decodeJson<SyncBatch>(parseJson({reinterpret_cast<const char*>(data), size}));
    } catch (const Error&) {
        return 0;
    }
    Document doc = base;
    (void)DocumentSync::apply(doc, batch);
    try {
        (void)DocumentFile::encode(doc);
    } catch (const EncodingError&) {
        // A batch cannot carry a non-finite number, so nothing merged can make one.
        __builtin_trap();
    }
    return 0;
}
