// libFuzzer harness: any bytes as the JSON of one layer, decoded strictly (as peers' creates are
// first read) and tolerantly (as agents' layer objects are), then written back.

#include "core/coding/CodingError.h"
#include "core/coding/Record.h"
#include "core/document/file/NodeJsonObject.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelto;
    Json tree;
    try {
        tree = parseJson({reinterpret_cast<const char*>(data), size});
    } catch (const Error&) {
        return 0;
    }
    try {
        (void)writeJson(encodeJson(decodeJson<Node>(tree)));
    } catch (const Error&) {
    }
    try {
        (void)jsonObject(decodeNode(tree));
    } catch (const Error&) {
    }
    return 0;
}
