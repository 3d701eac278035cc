#include "core/model/Briefing.h"

#include "core/model/UnicodeText.h"

#include <algorithm>
#include <cmath>

namespace pelto {
namespace {

// Trimmed, with a full stop added unless it already ends like a sentence.
std::string finished(std::string_view sentence) {
    std::string out(unicode::trim(sentence, unicode::TrimSet::spacesAndLineBreaks));
    if (!out.empty() && out.back() != '.' && out.back() != '!' && out.back() != '?')
        out.push_back('.');
    return out;
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += separator;
        out += items[i];
    }
    return out;
}

} // namespace

std::vector<BriefingFeel> BriefingFeel::defaults() {
    return {
        {"temperature", "warm", "cool", neutral},
        {"energy", "calm", "loud", neutral},
        {"era", "classic", "modern", neutral},
        {"tone", "playful", "strict", neutral},
    };
}

std::optional<std::string> BriefingFeel::leaning() const {
    const double v = value;
    if (std::isnan(v) || (v >= 0.4 && v <= 0.6))
        return std::nullopt;
    if (v < 0.2)
        return "very " + low;
    if (v < 0.4)
        return "rather " + low;
    if (v <= 0.8)
        return "rather " + high;
    return "very " + high;
}

bool Briefing::isEmpty() const {
    return goal.empty() && audience.empty() && success.empty() && musts.empty() && mustNots.empty() &&
           std::all_of(feel.begin(), feel.end(),
                       [](const BriefingFeel& f) { return f.value == BriefingFeel::neutral; });
}

std::string Briefing::summary(const std::vector<std::string>& sources) const {
    std::vector<std::string> lines;

    // Tested on the untrimmed fields, so a field of white space gives an empty sentence.
    std::vector<std::string> statement;
    if (!goal.empty())
        statement.push_back(finished(goal));
    if (!audience.empty())
        statement.push_back(finished("For " + unicode::lowercasedFirstCharacter(audience)));
    if (!success.empty())
        statement.push_back(finished("It works when " + unicode::lowercasedFirstCharacter(success)));
    if (!statement.empty())
        lines.push_back(joined(statement, " "));

    std::vector<std::string> leanings;
    for (const BriefingFeel& f : feel) {
        if (auto words = f.leaning())
            leanings.push_back(std::move(*words));
    }
    if (!leanings.empty())
        lines.push_back("Feel: " + joined(leanings, ", ") + ".");
    if (!musts.empty())
        lines.push_back("Must: " + joined(musts, "; ") + ".");
    if (!mustNots.empty())
        lines.push_back("Must not: " + joined(mustNots, "; ") + ".");
    if (!sources.empty())
        lines.push_back("References: " + joined(sources, "; ") + ".");
    return joined(lines, "\n");
}

} // namespace pelto
