#include "commands/TextCommands.h"

#include <string>
#include <utility>

namespace pelto::commands {

int fontWeight(std::string_view styleName) {
    // Order matters: a row's key may occur inside a later row's ("extralight" holds "light").
    static constexpr std::pair<std::string_view, int> rows[] = {
        {"extralight", 200}, {"ultralight", 200}, {"thin", 100},      {"hairline", 100}, {"semibold", 600},
        {"demibold", 600},   {"extrabold", 800},  {"ultrabold", 800}, {"light", 300},    {"medium", 500},
        {"bold", 700},       {"black", 900},      {"heavy", 900},
    };
    std::string key;
    key.reserve(styleName.size());
    for (const char c : styleName)
        if (c != ' ' && c != '-')
            key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    for (const auto& [word, weight] : rows)
        if (key.find(word) != std::string::npos)
            return weight;
    return 400;
}

} // namespace pelto::commands
