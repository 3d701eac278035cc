#include "core/model/Briefing.h"
#include "core/coding/Record.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

#include <limits>

namespace pelto {
namespace briefingtest {

using testing::decodeFailure;
using testing::FailureCase;
using testing::keysOf;

Briefing withFeel(double temperature, double energy, double era, double tone) {
    Briefing b;
    b.feel[0].value = temperature;
    b.feel[1].value = energy;
    b.feel[2].value = era;
    b.feel[3].value = tone;
    return b;
}

TEST(BriefingFeel, Defaults) {
    const std::vector<BriefingFeel> expected{{"temperature", "warm", "cool", 0.5},
                                             {"energy", "calm", "loud", 0.5},
                                             {"era", "classic", "modern", 0.5},
                                             {"tone", "playful", "strict", 0.5}};
    EXPECT_EQ(BriefingFeel::defaults(), expected);
    EXPECT_EQ(Briefing().feel, expected);
    EXPECT_EQ(Briefing().version, 1);
}

TEST(BriefingFeel, Leaning) {
    struct Case {
        double value;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {0, "very warm"},
        {0.1, "very warm"},
        {0.19999, "very warm"},
        {0.2, "rather warm"},
        {0.39999, "rather warm"},
        {0.4, std::nullopt},
        {0.5, std::nullopt},
        {0.6, std::nullopt},
        {0.60001, "rather cool"},
        {0.8, "rather cool"},
        {0.80001, "very cool"},
        {1, "very cool"},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const Case& c : cases) {
        const BriefingFeel feel{"temperature", "warm", "cool", c.value};
        EXPECT_EQ(feel.leaning(), c.expected) << c.value;
    }
}

TEST(Briefing, IsEmpty) {
    struct Case {
        const char* label;
        Briefing brief;
        bool expected;
    };
    Briefing spaces;
    spaces.goal = " ";
    Briefing must;
    must.musts = {""};
    Briefing mustNot;
    mustNot.mustNots = {"x"};
    Briefing noSliders;
    noSliders.feel.clear();
    Briefing success;
    success.success = "s";
    const Case cases[] = {
        {"new brief", Briefing(), true},
        {"no sliders at all", noSliders, true},
        {"one slider off the middle", withFeel(0.5, 0.5, 0.51, 0.5), false},
        {"a goal of spaces", spaces, false},
        {"a success", success, false},
        {"an empty must", must, false},
        {"a must not", mustNot, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.brief.isEmpty(), c.expected) << c.label;
}

TEST(Briefing, Summary) {
    struct Case {
        const char* label;
        Briefing brief;
        std::vector<std::string> sources;
        std::string expected;
    };
    auto brief = [](std::string goal, std::string audience, std::string success) {
        Briefing b;
        b.goal = std::move(goal);
        b.audience = std::move(audience);
        b.success = std::move(success);
        return b;
    };
    Briefing lists;
    lists.musts = {"Use the brand blue.", "  keep it short  "};
    lists.mustNots = {"stock photos"};
    Briefing everything = withFeel(0.1, 0.5, 0.7, 0.9);
    everything.goal = "Sell more plants";
    everything.musts = {"Fit on one screen"};

    const Case cases[] = {
        {"empty brief, no sources", Briefing(), {}, ""},
        {"goal ending in a question mark", brief("Why not?", "", ""), {}, "Why not?"},
        {"goal ending in a full stop and spaces", brief("Sell plants.   \n", "", ""), {}, "Sell plants."},
        {"goal ending in an exclamation mark", brief("Go!", "", ""), {}, "Go!"},
        {"audience lower-first", brief("", "Busy Parents in Town", ""), {}, "For busy Parents in Town."},
        {"audience with an accented capital", brief("", "Éditeurs", ""), {}, "For éditeurs."},
        {"only success", brief("", "", "People Come back"), {}, "It works when people Come back."},
        {"all three sentences",
         brief("Sell plants", "Kids", "They smile"),
         {},
         "Sell plants. For kids. It works when they smile."},
        {"goal of white space gives an empty sentence", brief("   ", "Kids", ""), {}, " For kids."},
        {"audience of white space", brief("", " ", ""), {}, "For."},
        {"feel line", withFeel(0.1, 0.5, 0.7, 0.9), {}, "Feel: very warm, rather modern, very strict."},
        {"feel edges", withFeel(0.2, 0.4, 0.6, 0.8), {}, "Feel: rather warm, rather strict."},
        {"musts and must nots used as they are",
         lists,
         {},
         "Must: Use the brand blue.;   keep it short  .\nMust not: stock photos."},
        {"references only",
         Briefing(),
         {"“Kitchen” (Pinterest)", "b"},
         "References: “Kitchen” (Pinterest); b."},
        {"every line in order",
         everything,
         {"r"},
         "Sell more plants.\nFeel: very warm, rather modern, very strict.\nMust: Fit on one "
         "screen.\nReferences: r."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.brief.summary(c.sources), c.expected) << c.label;
}

TEST(BriefingCoding, KeysAndRoundTrip) {
    Briefing b = withFeel(0.25, 0.5, 0.5, 1);
    b.goal = "g";
    b.musts = {"m"};
    const Json json = encodeJson(b);
    EXPECT_EQ(keysOf(json),
              (std::set<std::string>{"goal", "audience", "success", "feel", "musts", "mustNots", "version"}));
    EXPECT_EQ(keysOf(json["feel"][0]), (std::set<std::string>{"id", "low", "high", "value"}));
    EXPECT_EQ(decodeJson<Briefing>(json), b);
    EXPECT_EQ(keysOf(encodeJson(Briefing())), keysOf(json)) << "every key is always written";
}

TEST(BriefingCoding, StrictFailures) {
    const FailureCase cases[] = {
        {R"({"audience":"","success":"","feel":[],"musts":[],"mustNots":[],"version":1})",
         "No value for \"goal\" and no default."},
        {R"({"goal":"","audience":"","success":"","feel":[],"musts":[],"mustNots":[]})",
         "No value for \"version\" and no default."},
        {R"({"goal":"","audience":"","success":"","feel":[{"id":"a","low":"b","high":"c"}],"musts":[],"mustNots":[],"version":1})",
         "No value for \"value\" and no default."},
        {R"({"goal":"","audience":"","success":"","feel":[],"musts":"x","mustNots":[],"version":1})",
         "Expected Array<Any>, found String"},
        {R"({"goal":"","audience":"","success":"","feel":[],"musts":[],"mustNots":[],"version":"1"})",
         "Expected Double, found String"},
    };
    for (const FailureCase& c : cases)
        EXPECT_EQ(decodeFailure<Briefing>(c.json), c.error) << c.json;
}

TEST(BriefingCoding, TolerantDefaults) {
    EXPECT_EQ(decodeJson<Briefing>(Json::object(), DecodeMode::tolerant), Briefing::schemaDefault());
    EXPECT_EQ(decodeJson<Briefing>(Json::object(), DecodeMode::tolerant).feel, BriefingFeel::defaults());
    EXPECT_EQ(decodeJson<BriefingFeel>(Json::object(), DecodeMode::tolerant),
              (BriefingFeel{"", "", "", 0.5}));
    const Briefing b = decodeJson<Briefing>(parseJson(R"({"goal":"g","feel":[{"id":"x"}],"version":null})"),
                                            DecodeMode::tolerant);
    EXPECT_EQ(b.goal, "g");
    EXPECT_EQ(b.feel, (std::vector<BriefingFeel>{{"x", "", "", 0.5}}));
    EXPECT_EQ(b.version, 1);
}

} // namespace briefingtest
} // namespace pelto
