#pragma once

// A short text form of a path for test tables: "M0 0 L10 0 Q5 5 0 10 C1 2 3 4 5 6 Z", numbers
// printed with up to 6 significant digits (a value within 5e-13 of 0 is written 0).

#include "render/path/Path.h"

#include <cmath>
#include <sstream>
#include <string>

namespace pelto::test {

inline std::string pathText(const Path& path) {
    std::ostringstream out;
    auto number = [&](double v) {
        if (std::abs(v) < 5e-13)
            v = 0;
        out << v;
    };
    bool first = true;
    for (const PathElement& e : path) {
        if (!first)
            out << ' ';
        first = false;
        constexpr char letters[] = {'M', 'L', 'Q', 'C', 'Z'};
        out << letters[static_cast<int>(e.verb)];
        bool firstNumber = true;
        for (Point p : e.points) {
            if (!firstNumber)
                out << ' ';
            firstNumber = false;
            number(p.x);
            out << ' ';
            number(p.y);
        }
    }
    return out.str();
}

} // namespace pelto::test
