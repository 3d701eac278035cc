#pragma once

// Names another person or program chose, and the initial their avatar shows: the first character
// that draws something, as the presence avatars, the own avatar and the inbox all show it.

#include <string>
#include <vector>

namespace pelto::test {

struct ShownInitialCase {
    const char* name;
    std::string typed;
    std::string initial;
};

inline std::vector<ShownInitialCase> shownInitialCases() {
    return {
        {"a plain name", "bob", "B"},
        {"a direction override first (U+202E)",
         "\u202E"
         "bob",
         "B"},
        {"a zero-width space and joiner first",
         "\u200B\u200D"
         "zo\u00eb",
         "Z"},
        {"a tag character first",
         "\U000E0041"
         "ida",
         "I"},
        {"spaces, a tab and a line break first", "  \t\nann", "A"},
        {"a letter with a combining accent", "e\u0301mile", "E\u0301"},
        {"a combining mark with no letter under it",
         "\u0301"
         "eve",
         "E"},
        {"a variation selector alone first",
         "\uFE0F"
         "bea",
         "B"},
        {"a Hangul filler first",
         "\u3164"
         "ho",
         "H"},
        {"a letter upper-cased into two", "\u00dfen", "SS"},
        {"an emoji with a skin tone", "\U0001F44D\U0001F3FD Thumbs", "\U0001F44D\U0001F3FD"},
        {"a family emoji joined by ZWJ", "\U0001F469\u200D\U0001F469\u200D\U0001F467 home",
         "\U0001F469\u200D\U0001F469\u200D\U0001F467"},
        {"a flag", "\U0001F1EB\U0001F1EE Suomi", "\U0001F1EB\U0001F1EE"},
        {"Hebrew", "\u05e9\u05e8\u05d4", "\u05e9"},
        {"nothing that shows", "\u202E\u200B \u0301", "?"},
        {"an empty name", "", "?"},
    };
}

} // namespace pelto::test
