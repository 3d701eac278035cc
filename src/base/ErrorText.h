#pragma once

#include <exception>
#include <string>

namespace pelto {

/// The sentence of a caught error, for a person or a log: `what()` of a standard exception, else
/// "unknown error".
[[nodiscard]] inline std::string errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace pelto
