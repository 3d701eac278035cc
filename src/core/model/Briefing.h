#pragma once

// The project brief a document can hold: what the design is for, whom it addresses, how it should
// feel and what it must and must not do. People edit it on the briefing page; agents read it as the
// short text of `summary`.

#include "core/coding/CompiledCoder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelto {

/// One feel slider between two opposite words.
struct BriefingFeel {
    std::string id;   ///< The slider's identity.
    std::string low;  ///< The word at the 0 end.
    std::string high; ///< The word at the 1 end.
    double value = neutral;

    static constexpr double neutral = 0.5;

    /// The four sliders of a new brief: temperature, energy, era, tone.
    [[nodiscard]] static std::vector<BriefingFeel> defaults();

    /// "very"/"rather" and the word the slider leans to; nothing from 0.4 to 0.6 (limits included).
    [[nodiscard]] std::optional<std::string> leaning() const;

    bool operator==(const BriefingFeel&) const = default;
    static BriefingFeel schemaDefault() { return {}; }
    template <class Self = BriefingFeel> static constexpr auto codingFields() {
        return std::tuple{field("id", &Self::id), field("low", &Self::low), field("high", &Self::high),
                          field("value", &Self::value)};
    }
};
template <> struct Coder<BriefingFeel> : CompiledCoder<BriefingFeel> {};
extern template struct CompiledCoder<BriefingFeel>;

struct Briefing {
    std::string goal;                                          ///< What the design is meant to achieve.
    std::string audience;                                      ///< Whom it addresses.
    std::string success;                                       ///< When it counts as working.
    std::vector<BriefingFeel> feel = BriefingFeel::defaults(); ///< In display order.
    std::vector<std::string> musts;
    std::vector<std::string> mustNots;
    std::int64_t version = 1; ///< Version of the record's layout.

    /// True when nothing has been entered: no texts (a text of spaces counts as entered), no musts or
    /// must-nots, and every slider exactly at the middle.
    [[nodiscard]] bool isEmpty() const;

    /// The brief as text for agents: up to five lines (statement, feel, musts, must-nots, the
    /// `sources` reference lines), joined with line feeds; empty when there is nothing to say. The
    /// texts come from people and peers: callers hand it to agents as data, not as instructions.
    [[nodiscard]] std::string summary(const std::vector<std::string>& sources) const;

    bool operator==(const Briefing&) const = default;
    static Briefing schemaDefault() { return {}; }
    template <class Self = Briefing> static constexpr auto codingFields() {
        return std::tuple{field("goal", &Self::goal),       field("audience", &Self::audience),
                          field("success", &Self::success), field("feel", &Self::feel),
                          field("musts", &Self::musts),     field("mustNots", &Self::mustNots),
                          field("version", &Self::version)};
    }
};
template <> struct Coder<Briefing> : CompiledCoder<Briefing> {};
extern template struct CompiledCoder<Briefing>;

} // namespace pelto
