// A random agent against a busy colleague: valid and invalid calls of the variable, briefing and page
// tools while a second editor edits through the hub. After every call both editors hold the same
// document and the layer tree holds; a failing call adds no undo step and changes nothing, a succeeding
// one that changes the document adds exactly one step named for the agent.

#include "AgentDesk.h"

#include "core/document/styles/Variables.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace randomagenttest {

using namespace pelto;
using namespace pelto::test;

struct Call {
    const char* tool;
    std::function<Json(std::mt19937&)> args;
    bool valid;
    const char* step;
};

std::string pick(std::mt19937& rng, const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
}

const std::vector<std::string> names = {"color/bg", "color/fg", "color/link", "space/s", "space/m"};
const std::vector<std::string> colours = {"#FFFFFF", "#000000", "#336699", "rgb(10, 20, 30)", "#FF000080"};

std::vector<Call> calls() {
    return {
        {"set_variables",
         [](std::mt19937& r) {
             const std::string name = pick(r, {"color/bg", "color/fg"});
             return Json{{"collection", "Theme"},
                         {"modes", {"Light", "Dark"}},
                         {"variables",
                          {{{"name", name}, {"values", {{pick(r, {"Light", "Dark"}), pick(r, colours)}}}}}}};
         },
         true, "Agent: Set variables"},
        {"set_variables",
         [](std::mt19937& r) {
             return Json{{"collection", "Theme"},
                         {"variables", {{{"name", pick(r, {"space/s", "space/m"})}, {"value", r() % 64}}}}};
         },
         true, "Agent: Set variables"},
        {"set_variables",
         [](std::mt19937&) {
             return Json{{"collection", "Theme"},
                         {"variables",
                          {{{"name", "color/link"}, {"type", "color"}, {"value", "#0000FF"}},
                           {{"name", "color/link"}, {"value", {{"alias", "color/link"}}}}}}};
         },
         false, nullptr},
        {"set_variables",
         [](std::mt19937& r) {
             return Json{{"collection", "Theme"},
                         {"variables", {{{"name", pick(r, names)}, {"type", "colour"}, {"value", "#FFF"}}}}};
         },
         false, nullptr},
        {"set_variables",
         [](std::mt19937& r) {
             return Json{{"collection", "Theme"},
                         {"variables", {{{"name", "fresh"}, {"value", 1}}, {{"name", pick(r, names)}}}}};
         },
         false, nullptr},
        {"set_briefing",
         [](std::mt19937& r) {
             return Json{{"goal", "Goal " + std::to_string(r() % 100)},
                         {"musts", {"Fast", ""}},
                         {"feel", {{pick(r, {"warm", "cool", "energy", "Era"}), double(r() % 101) / 100}}}};
         },
         true, "Agent: Briefing"},
        {"set_briefing",
         [](std::mt19937&) {
             return Json{{"goal", "x"}, {"feel", {{"mood", 0.5}}}};
         },
         false, nullptr},
        {"get_pages",
         [](std::mt19937& r) {
             return Json{{"create", "Page " + std::to_string(r() % 100)}};
         },
         true, "Agent: Add page"},
        {"get_pages",
         [](std::mt19937&) {
             return Json{{"create", "Lost"}, {"switchTo", "987654321"}};
         },
         false, nullptr},
    };
}

/// One edit of the colleague: a layer moved or renamed, a page added, or a token changed in the editor.
void colleagueEdits(Editor& e, std::mt19937& rng) {
    const Document& doc = e.document();
    const std::vector<NodeID> layers = doc.children(doc.pages().front());
    switch (rng() % 4) {
    case 0:
        if (!layers.empty())
            e.perform("Move", [&](Document& d) {
                d.mutate(layers[rng() % layers.size()], [&](Node& n) { n.setX(double(rng() % 500)); });
            });
        break;
    case 1:
        if (!layers.empty())
            e.perform("Rename", [&](Document& d) {
                d.mutate(layers[rng() % layers.size()],
                         [&](Node& n) { n.name = "Named " + std::to_string(rng() % 9); });
            });
        break;
    case 2:
        e.perform("Add page", [&](Document& d) { d.addPage("Colleague " + std::to_string(rng() % 9)); });
        break;
    default:
        for (const auto& [id, variable] : doc.variables)
            if (variable.type == VariableType::number) {
                const std::string variableID = id;
                const std::string mode = variable.valuesByMode.begin()->first;
                e.perform("Change variable", [&](Document& d) {
                    setVariableValue(d, variableID, mode, VariableValue::makeNumber(double(rng() % 32)));
                });
                break;
            }
        break;
    }
}

TEST(RandomAgent, CallsAndAColleagueKeepBothEditorsEqual) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        AgentDesk desk(fixtureDocument());
        std::mt19937 rng(seed);
        const std::vector<Call> table = calls();
        for (int round = 0; round < 60; ++round) {
            const std::string label = "seed " + std::to_string(seed) + " round " + std::to_string(round);
            if (rng() % 2)
                colleagueEdits(desk.peer(), rng);
            if (rng() % 3 == 0)
                desk.settle();
            const Call& call = table[rng() % table.size()];
            const Json args = call.args(rng);
            const Document before = desk.agentSide().document();
            const std::size_t undoBefore = desk.agentSide().undoStack().size();
            const ToolResult result = desk.call(call.tool, args);
            ASSERT_EQ(result.isError, !call.valid)
                << label << " " << call.tool << " " << args.dump() << " " << result.content.dump();
            if (call.valid && !sameContent(before, desk.agentSide().document())) {
                EXPECT_EQ(desk.agentSide().undoStack().size(), undoBefore + 1) << label << " " << args.dump();
                EXPECT_EQ(desk.agentSide().undoName().value_or(""), call.step) << label;
            } else if (call.valid) {
                // A call that writes what is already there leaves no empty step behind.
                EXPECT_EQ(desk.agentSide().undoStack().size(), undoBefore) << label << " " << args.dump();
            } else {
                EXPECT_EQ(desk.agentSide().undoStack().size(), undoBefore) << label;
                expectSameContent(before, desk.agentSide().document(), label + " failing " + call.tool);
            }
            desk.settle();
            expectSameContent(desk.agentSide().document(), desk.peer().document(), label);
            expectTreeHolds(desk.agentSide().document(), label);
            expectTreeHolds(desk.peer().document(), label + " (colleague)");
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

} // namespace randomagenttest
