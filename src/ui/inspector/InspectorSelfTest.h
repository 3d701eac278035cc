#pragma once

// The inspector's self-test: 31 fixed checks of the pure rules behind its panels, run on sample data
// the test makes itself; it never touches an open document. A check whose operation belongs to a part
// of the inspector not built yet fails with "not built" after its text.
//
//     const InspectorSelfTest::Result r = InspectorSelfTest::run();
//     for (const std::string& f : r.failures) std::printf("inspector: FAIL %s\n", f.c_str());

#include <string>
#include <vector>

namespace pelto::InspectorSelfTest {

inline constexpr int checkCount = 31;
inline constexpr const char* notBuilt = ": not built";

struct Result {
    int run = checkCount;
    /// The failure texts of the checks that failed, in check order.
    std::vector<std::string> failures;
};

[[nodiscard]] Result run();

} // namespace pelto::InspectorSelfTest
