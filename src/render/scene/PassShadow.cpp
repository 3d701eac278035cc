#include "render/scene/Pass.h"

namespace pelto {

void Pass::dropShadow(const Effect&, const NodeBox&, const Node&, const ShapePath&, const Rect&,
                      double) const {}

std::optional<ShadowMask> Pass::shadowMask(std::uint64_t, const Path&, double, double, double) const {
    return std::nullopt;
}

void Pass::drawBlurred(const NodeBox&, const Node&, const Effect&, const Rect&, double) const {}

} // namespace pelto
