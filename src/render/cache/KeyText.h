#pragma once

// Numbers inside text cache keys: the shortest decimal text that reads back as the same double, with
// ".0" after a whole number (1 is written "1.0"), so that two keys are equal exactly when their
// numbers are.

#include <string>

namespace pelto {

void appendKeyNumber(std::string& key, double value);

[[nodiscard]] inline std::string keyNumber(double value) {
    std::string text;
    appendKeyNumber(text, value);
    return text;
}

} // namespace pelto
