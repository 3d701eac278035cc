#include "core/coding/Encoder.h"

#include "core/coding/CodingError.h"

#include <cmath>

namespace pelto {

Json Encoder::encodeDouble(double value) const {
    if (!std::isfinite(value)) {
        const char* text = std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
        throw EncodingError(describe(path_), std::string("Cannot write the number ") + text +
                                                 ": JSON has no form for values that are not finite.");
    }
    return value;
}

} // namespace pelto
