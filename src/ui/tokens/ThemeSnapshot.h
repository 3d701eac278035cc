#pragma once

// What the Theme tab draws: the theme collection's modes, the mode the current page shows and its
// tokens sorted into one section per category with their display texts and swatches, plus the icon
// of each category. A value: the panel keeps the latest one and redraws only when it changes.
//
// Values come from files, peers and the MCP server, so the display text of a number goes through the
// category's formatter, which never converts a non-finite or out-of-range number to an integer.

#include "core/model/Color.h"
#include "core/model/TokenCategory.h"
#include "ui/controls/ThemeSym.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

class Editor;
class Document;
struct VariableCollection;

struct ThemeSnapshot {
    struct Mode {
        std::string id;
        std::string name;
        bool operator==(const Mode&) const = default;
    };
    struct Token {
        std::string id;
        std::string name; ///< the full name, slashes included
        std::optional<TokenCategory> category;
        std::string value; ///< display text in the current mode; empty for aliases that do not resolve
        std::optional<RGBA> color;
        bool operator==(const Token&) const = default;
    };
    struct Section {
        std::optional<TokenCategory> category; ///< none: the "Other" section, always last
        std::vector<Token> tokens;             ///< in collection order
        bool operator==(const Section&) const = default;
    };

    /// Ids listed by the theme collection, ids of deleted variables included.
    int count = 0;
    std::vector<Mode> modes;
    std::optional<std::string> current;
    std::optional<std::string> defaultMode;
    std::vector<Section> sections;

    bool operator==(const ThemeSnapshot&) const = default;

    [[nodiscard]] static ThemeSnapshot make(const Editor& editor);
    /// The same from a document, its theme collection (none: empty) and the mode the page pins.
    [[nodiscard]] static ThemeSnapshot make(const Document& doc, const VariableCollection* theme,
                                            const std::optional<std::string>& pageMode);
};

/// The key of a section: the category's raw name, or "other".
[[nodiscard]] std::string sectionKey(const std::optional<TokenCategory>& category);

} // namespace pelto
