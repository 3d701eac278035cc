#include "app/shell/BuildInfo.h"

#include <vector>

namespace pelto {

std::string BuildInfo::description() const {
    std::vector<std::string> parts{"Build " + version.value_or("?")};
    if (commit)
        parts.push_back(commit->substr(0, 7));
    if (branch && *branch != "main" && *branch != "detached")
        parts.push_back(*branch);
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : " \u00b7 ") + part;
    if (uncommitted.value_or(false))
        out += " + uncommitted changes";
    return out;
}

} // namespace pelto
