#pragma once

// The distinct solid colours used inside the selection (the selected layers and everything under
// them), and the changes that turn one of them into another everywhere it is used. The scan visits at
// most `budget` layers, depth first from the last selected layer, and lists at most `maxColors`
// colours; children of masks are not scanned.

#include "core/model/Node.h"
#include "ui/controls/NumberEdit.h"

#include <QString>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace pelto {

class Document;
class Editor;

/// Colours in a fixed order, for maps keyed by colour.
struct RGBAOrder {
    bool operator()(const RGBA& a, const RGBA& b) const {
        return std::tie(a.r, a.g, a.b, a.a) < std::tie(b.r, b.g, b.b, b.a);
    }
};

struct SelectionColorsSnapshot {
    static constexpr std::size_t budget = 4000;
    static constexpr std::size_t maxColors = 24;

    /// In the order found.
    std::vector<RGBA> colors;
    /// Every scanned layer that counted a colour, in scan order.
    std::vector<NodeID> ids;
    bool truncated = false;
    /// Colours whose every counted fill and stroke use is bound to one existing token: its leaf name.
    std::map<RGBA, QString, RGBAOrder> tokenNames;

    bool operator==(const SelectionColorsSnapshot&) const = default;

    [[nodiscard]] static SelectionColorsSnapshot make(const Document& doc,
                                                      const std::vector<NodeID>& selection);
    [[nodiscard]] static SelectionColorsSnapshot make(const Editor& editor);
};

namespace SelectionColors {

/// Every visible solid fill (and, with a stroke weight above 0, stroke) of exactly `from` takes `to`
/// and loses its token; visible shader colours equal to `from` take `to`; the changed slots' style
/// links go.
void replace(Node& node, const RGBA& from, const RGBA& to);
/// The same fills and strokes take `to` bound to `token`; shader colours are not bound.
void link(Node& node, const RGBA& from, const RGBA& to, const std::string& token);
/// The layers of `ids` that still exist and use `color` in a solid fill or stroke (visible or not,
/// whatever the stroke weight) or a shader colour.
[[nodiscard]] std::vector<NodeID> using_(const Document& doc, const std::vector<NodeID>& ids,
                                         const RGBA& color);

} // namespace SelectionColors
} // namespace pelto
