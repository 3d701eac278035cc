// libFuzzer harness: any bytes as the JSON of one layer, decoded strictly (as peers' creates are
// first read) and tolerantly (as agents' layer objects are), then written back. The pull reader
// that opens large files reads the same bytes: it may decline any of them, but a layer it reads
// must be the one the strict decoder reads from the parsed tree.

#include "core/coding/CodingError.h"
#include "core/coding/Record.h"
#include "core/document/file/NodeJsonObject.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelto;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<Node> pulled = readJsonText<Node>(text);
    Json tree;
    try {
        tree = parseJson(text);
    } catch (const Error&) {
        if (pulled)
            __builtin_trap(); // read text that is not JSON
        return 0;
    }
    try {
        const Node strict = decodeJson<Node>(tree);
        if (pulled && !(*pulled == strict))
            __builtin_trap(); // read a layer other than the strict decoder's
        (void)writeJson(encodeJson(strict));
    } catch (const Error&) {
        if (pulled)
            __builtin_trap(); // read a layer the strict decoder refuses
    }
    try {
        (void)jsonObject(decodeNode(tree));
    } catch (const Error&) {
    }
    return 0;
}
