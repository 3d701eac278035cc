#pragma once

// Making layers take the size of their content, as commands: the canvas's double click on a resize
// handle and these names run the same operations (edits/Hug.h).

#include "edits/Hug.h"

namespace pelto::commands {

using edits::fitToContent;
using edits::hugSelection;
using edits::syncTextResizeFromSizing;

} // namespace pelto::commands
