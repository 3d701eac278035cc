#include "core/coding/CodingPath.h"

#include <vector>

namespace pelto {

std::string describe(const CodingPath* path) {
    std::vector<const CodingPath*> frames;
    for (const CodingPath* p = path; p; p = p->parent)
        frames.push_back(p);
    std::string out;
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (!out.empty())
            out += '/';
        if ((*it)->isIndex)
            out += std::to_string((*it)->index);
        else
            out += (*it)->key;
    }
    return out;
}

} // namespace pelto
