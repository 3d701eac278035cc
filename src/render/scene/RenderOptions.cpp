#include "render/scene/RenderOptions.h"

#include "core/document/moodboard/MoodboardOperations.h"
#include "core/model/Node.h"

namespace pelto {

Cow<std::vector<Paint>> RenderOptions::fills(const Node& node) const {
    if (!moodboardBackground || !node.moodboard || !moodboardFollowsAppearance(node))
        return node.fills;
    Paint paint;
    paint.kind = PaintKind::solid;
    paint.opacity = 1;
    paint.color = *moodboardBackground;
    return Cow<std::vector<Paint>>(std::vector<Paint>{paint});
}

} // namespace pelto
