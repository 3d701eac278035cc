// libFuzzer harness: any bytes as a Figma file (a bare container or a ZIP wrapper), through the
// container, both decompressors and the Kiwi decoder.

#include "figimport/FigFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const pelto::FigFile file({data, size}, std::uint64_t{64} << 20);
        (void)file.message().setFields();
    } catch (const pelto::Error&) {
    }
    return 0;
}
