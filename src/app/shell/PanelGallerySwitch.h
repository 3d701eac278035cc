#pragma once

// "--panel-gallery": the developer's road into the panel gallery. Without a name it runs the
// gallery's self-test and times the snapshot builders on the demo document; with a name and a file
// it draws that panel, on the demo document with its first layer selected, into a PNG at ratio 2.
//
//     pelto --panel-gallery                      # "panels: 29 checks run, 0 failed" and the timings
//     pelto --panel-gallery paint-solid out.png  # one panel as a picture

#include <iosfwd>
#include <string>
#include <vector>

namespace pelto::PanelGallerySwitch {

/// Runs the switch with the arguments after it; prints "FAIL  panels: …" lines and answers the exit
/// status (1 on a failed check, an unknown panel or a picture that cannot be written).
int run(const std::vector<std::string>& arguments, std::ostream& out);

} // namespace pelto::PanelGallerySwitch
