#pragma once

// The developer probe behind "--time-open <path>": how long opening one document file and saving it
// again take, stage by stage (read, unpack and decode steps, layout in an editor, writing, decoding
// the written bytes), one line per stage as "%7.0f ms  <label>".

#include <cstdint>
#include <ostream>
#include <string>

namespace pelto::OpenTiming {

/// One output line: the milliseconds right-aligned in seven characters without decimals, " ms  ", the
/// label.
[[nodiscard]] std::string line(double milliseconds, const std::string& label);
/// Whole megabytes (10^6 bytes, rounded down) of a byte count.
[[nodiscard]] std::string megabytes(std::uintmax_t bytes);

/// Measures the file at `path` and prints to `out`; never fails.
void run(const std::string& path, std::ostream& out);

} // namespace pelto::OpenTiming
