#include "render/scene/Pass.h"

namespace pelto {

void Pass::backgroundBlur(const Effect&, const NodeBox&, const ShapePath&) const {}

void Pass::liquidGlass(const Effect&, const NodeBox&, const ShapePath&) const {}

} // namespace pelto
