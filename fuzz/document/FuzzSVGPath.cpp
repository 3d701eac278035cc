// libFuzzer harness: any bytes as the path data of an SVG `d` attribute; a path that parses is
// walked and measured.

#include "render/path/SVGPath.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<pelto::Path> path =
        pelto::SVGPath::parse({reinterpret_cast<const char*>(data), size});
    if (path)
        (void)path->bounds();
    return 0;
}
