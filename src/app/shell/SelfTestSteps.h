#pragma once

// The scenario lists of the self-test, by theme; each appends its steps in list order.

#include "app/shell/SelfTestRun.h"

namespace pelto::SelfTest {

/// Steps 1 to 15: selection, search, drawing under stress, rulers, measuring, text, components, files.
void addSelectionSteps(std::vector<Step>& steps, const std::shared_ptr<Context>& c);
/// Steps 16 to 31: vectors, zoom, prototype connections, outlines, grids, renaming, SVG, glass.
void addCanvasSteps(std::vector<Step>& steps, const std::shared_ptr<Context>& c);
/// Steps 32 to 48: the glass drag, moodboards on the fake boards, a shader and the briefing page.
void addBoardSteps(std::vector<Step>& steps, const std::shared_ptr<Context>& c);
/// Steps 49 to 68: collaborators, agents, Home with a notice and closing.
void addPeopleSteps(std::vector<Step>& steps, const std::shared_ptr<Context>& c);

} // namespace pelto::SelfTest
