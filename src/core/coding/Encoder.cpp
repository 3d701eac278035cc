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
    // Whole numbers are written without a fraction ("1", not "1.0"), as readers and people expect;
    // they read back as the same double.
    if (std::trunc(value) == value && std::fabs(value) < 9007199254740992.0)
        return static_cast<std::int64_t>(value);
    return value;
}

} // namespace pelto
