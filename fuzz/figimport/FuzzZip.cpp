// libFuzzer harness: any bytes opened as a ZIP archive, every entry read.

#include "figimport/ZipArchive.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const pelto::ZipArchive archive({data, size});
        for (const std::string& name : archive.names()) {
            try {
                (void)archive.read(name, std::uint64_t{64} << 20);
            } catch (const pelto::Error&) {
            }
        }
    } catch (const pelto::Error&) {
    }
    return 0;
}
