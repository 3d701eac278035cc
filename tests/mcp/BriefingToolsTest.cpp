// get_briefing and set_briefing through the dispatch: the note without a brief, the page made on the
// first write, feel keys by axis or pole, list and text fields, the sources on the briefing page,
// failing calls that change nothing, and every write seen by a second editor over the hub.

#include "AgentDesk.h"

#include "core/document/moodboard/BriefingPage.h"

#include <gtest/gtest.h>

namespace briefingtoolstest {

using namespace pelto;
using namespace pelto::test;

double axis(const Json& brief, const std::string& id) {
    for (const Json& f : brief["feel"])
        if (f["id"] == id)
            return f["value"].get<double>();
    ADD_FAILURE() << "no axis " << id;
    return -1;
}

TEST(BriefingTools, WithoutABriefThereIsANoteAndNoPage) {
    AgentDesk desk(fixtureDocument());
    const Json out = desk.json("get_briefing");
    EXPECT_TRUE(out["briefing"].is_null());
    EXPECT_EQ(out["note"],
              "This document has no briefing page. The user can add one with + \u203A Briefing page "
              "in the Pages list; set_briefing creates one too.");
    EXPECT_EQ(desk.agentSide().document().pages().size(), 2u);
}

TEST(BriefingTools, TheFirstWriteAddsTheBriefingPageOnTop) {
    AgentDesk desk(fixtureDocument());
    const Json out = desk.write("set_briefing", Json::object(), "Agent: Briefing");
    const Document& doc = desk.agentSide().document();
    ASSERT_EQ(doc.pages().size(), 3u);
    EXPECT_EQ(briefingPage(doc), doc.pages().front());
    EXPECT_EQ(out["page"], Json({{"id", idText(doc.pages().front())}, {"name", "Briefing"}}));
    EXPECT_EQ(out["version"], 2);
    EXPECT_EQ(out["next"], "Design on another page than the briefing page.");
    EXPECT_EQ(out["sources"], Json::array());
    ASSERT_EQ(out["feel"].size(), 4u);
    EXPECT_EQ(out["feel"][0], Json({{"id", "temperature"},
                                    {"low", "warm"},
                                    {"high", "cool"},
                                    {"value", 0.5},
                                    {"leaning", "no preference"}}));
    // Every write raises the version, also one that changes no field; the page is not added twice.
    EXPECT_EQ(desk.write("set_briefing", Json::object(), "Agent: Briefing")["version"], 3);
    EXPECT_EQ(desk.agentSide().document().pages().size(), 3u);
    // Undo takes the page away again.
    desk.agentSide().undo();
    desk.agentSide().undo();
    EXPECT_EQ(desk.agentSide().document().pages().size(), 2u);
}

TEST(BriefingTools, FieldsAndFeelAreWritten) {
    AgentDesk desk(fixtureDocument());
    Json out =
        desk.write("set_briefing",
                   {{"goal", "A sign-up page"},
                    {"audience", "Runners"},
                    {"musts", {"", "Fast", 3}},
                    {"mustNots", {"Stock photos"}},
                    {"feel", {{"Temperature", 1}, {"WARM", 1}, {"energy", 1.7}, {"era", -3}, {"cool", 0.8}}}},
                   "Agent: Briefing");
    EXPECT_EQ(out["goal"], "A sign-up page");
    EXPECT_EQ(out["audience"], "Runners");
    EXPECT_EQ(out["success"], "");
    EXPECT_EQ(out["musts"], Json({"Fast"}));
    EXPECT_EQ(out["mustNots"], Json({"Stock photos"}));
    // Keys apply in order: Temperature 1, then WARM 1 (0), then cool 0.8.
    EXPECT_EQ(axis(out, "temperature"), 0.8);
    EXPECT_EQ(axis(out, "energy"), 1);
    EXPECT_EQ(axis(out, "era"), 0);
    EXPECT_NE(out["summary"].get<std::string>().find("A sign-up page"), std::string::npos);
    // Only the given fields change; an empty list clears.
    out = desk.write("set_briefing",
                     {{"success", "More sign-ups"}, {"musts", Json::array()}, {"feel", {{"warm", 0.8}}}},
                     "Agent: Briefing");
    EXPECT_EQ(out["goal"], "A sign-up page");
    EXPECT_EQ(out["success"], "More sign-ups");
    EXPECT_EQ(out["musts"], Json::array());
    EXPECT_EQ(out["mustNots"], Json({"Stock photos"}));
    EXPECT_EQ(axis(out, "temperature"), 0.2);
    EXPECT_EQ(out["feel"][0]["leaning"], "rather warm") << "0.2 exactly, not a hair below";
    const std::pair<double, const char*> leanings[] = {{0.1, "very warm"},     {0.3, "rather warm"},
                                                       {0.4, "no preference"}, {0.6, "no preference"},
                                                       {0.7, "rather cool"},   {0.9, "very cool"}};
    for (const auto& [value, words] : leanings) {
        out = desk.write("set_briefing", {{"feel", {{"temperature", value}}}}, "Agent: Briefing");
        EXPECT_EQ(out["feel"][0]["leaning"], words) << value;
    }
}

TEST(BriefingTools, FailingCallsChangeNothing) {
    struct Case {
        const char* what;
        Json args;
        std::string message;
    };
    const Case cases[] = {
        {"unknown axis",
         {{"goal", "x"}, {"feel", {{"mood", 0.5}}}},
         "feel.mood: unknown axis; use one of temperature, energy, era, tone"},
        {"not a number", {{"feel", {{"energy", "loud"}}}}, "feel.energy: give a number 0\u20261"},
        {"a boolean", {{"feel", {{"energy", true}}}}, "feel.energy: give a number 0\u20261"},
    };
    for (const Case& c : cases) {
        AgentDesk desk(fixtureDocument());
        EXPECT_EQ(desk.refuse("set_briefing", c.args), c.message) << c.what;
        EXPECT_FALSE(briefingPage(desk.agentSide().document())) << c.what << ": the new page stays away too";
    }
    AgentDesk desk(fixtureDocument());
    desk.agentSide().setCanEdit(false);
    EXPECT_EQ(desk.refuse("set_briefing", {{"goal", "x"}}).rfind("This file is view only", 0), 0u);
    EXPECT_TRUE(desk.json("get_briefing")["briefing"].is_null());
}

TEST(BriefingTools, MoodboardsOnTheBriefingPageAreSources) {
    Document doc = fixtureDocument();
    const NodeID page = ensureBriefingPage(doc);
    const NodeID board = doc.create(NodeKind::frame, "Board", page, std::nullopt, [](Node& n) {
        n.size = {400, 300};
        n.moodboard = Cow<MoodboardSource>(
            MoodboardSource(MoodboardLink(MoodboardService::arena, "colour-studies"), "", {}, 0, {}));
    });
    for (const char* item : {"a", "b"})
        doc.create(NodeKind::rectangle, item, board, std::nullopt, [&](Node& n) {
            n.size = {10, 10};
            n.moodboardItem =
                MoodboardItemRef{item, "https://example.invalid/" + std::string(item), std::nullopt, false};
        });
    (void)doc.takeChanges();
    AgentDesk desk(doc);
    const Json out = desk.json("get_briefing");
    ASSERT_EQ(out["sources"].size(), 1u);
    EXPECT_EQ(out["sources"][0]["id"], idText(board));
    EXPECT_EQ(out["sources"][0]["service"], "Are.na");
    EXPECT_EQ(out["sources"][0]["title"], "colour-studies");
    EXPECT_EQ(out["sources"][0]["link"], MoodboardLink(MoodboardService::arena, "colour-studies").pageURL());
    EXPECT_EQ(out["sources"][0]["images"], 2);
    EXPECT_EQ(out["next"],
              "Look at every source with get_screenshot (its id) to take its colours, type and mood, "
              "then design on another page than the briefing page.");
    EXPECT_NE(out["summary"].get<std::string>().find(idText(board)), std::string::npos);
}

} // namespace briefingtoolstest
