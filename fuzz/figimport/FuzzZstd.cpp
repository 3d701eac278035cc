// libFuzzer harness: any bytes through the Zstandard decoder. Errors of ours are expected; crashes,
// sanitizer reports and unbounded memory are findings.

#include "figimport/Zstd.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        (void)pelto::Zstd::decompress({data, size}, std::uint64_t{64} << 20);
    } catch (const pelto::Error&) {
    }
    return 0;
}
