#pragma once

// The small fixed document the self-test plays on: a card laid out as an auto-layout column (a
// gradient picture, a bold title, a wrapped body and a dark button with a label) and four free shapes
// beside it (a ring, a rotated star, a translucent hexagon and a dashed arrow). The scenarios find its
// layers by name and by position: the card is the page's first layer, Star, Hexagon and Arrow its last
// three. Returned without its layout computed and without a file.

#include "core/document/tree/Document.h"

namespace pelto::SelfTest {

[[nodiscard]] Document demoDocument();

} // namespace pelto::SelfTest
