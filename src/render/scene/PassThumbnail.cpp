#include "render/scene/Pass.h"

namespace pelto {

bool Pass::drawThumbnail(const NodeBox&, const Node&, const Rect&, double) const {
    return false;
}

} // namespace pelto
