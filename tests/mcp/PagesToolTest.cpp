// get_pages with "create" is a writing call although the tool is announced read-only: one undo step seen
// by the other editor, refused on view-only documents, and nothing added when the call fails.

#include "AgentDesk.h"

#include <gtest/gtest.h>

namespace pagestooltest {

using namespace pelto;
using namespace pelto::test;

TEST(PagesTool, AddingAPageIsOneAgentStepSeenByThePeer) {
    AgentDesk desk(fixtureDocument());
    const Json out = desk.write("get_pages", {{"create", "Third"}}, "Agent: Add page");
    const Document& doc = desk.agentSide().document();
    ASSERT_EQ(doc.pages().size(), 3u);
    EXPECT_EQ(doc.find(doc.pages().back())->name, "Third");
    EXPECT_EQ(out["currentPage"], idText(doc.pages().back()));
}

TEST(PagesTool, FailingOrRefusedCreationsAddNothing) {
    struct Case {
        const char* what;
        Json args;
        bool viewOnly;
        std::string message;
    };
    const std::string viewOnly =
        "This file is view only: it is shared with this user without the right to edit, so "
        "nothing in it can be changed. Reading tools still work.";
    const Document fixture = fixtureDocument();
    const std::string card = idText(fixture.children(fixture.pages().front()).front());
    const Case cases[] = {
        {"a page to show that is a layer",
         {{"create", "Third"}, {"switchTo", card}},
         false,
         card + " is not a page"},
        {"a page to show that does not exist",
         {{"create", "Third"}, {"switchTo", "999"}},
         false,
         "999 is not a page"},
        {"a page to show that is no id",
         {{"create", "Third"}, {"switchTo", "first"}},
         false,
         "switchTo: not a node id: first"},
        {"a view-only document", {{"create", "Third"}}, true, viewOnly},
    };
    for (const Case& c : cases) {
        AgentDesk desk(fixtureDocument());
        desk.agentSide().setCanEdit(!c.viewOnly);
        const NodeID shown = desk.agentSide().currentPage();
        EXPECT_EQ(desk.refuse("get_pages", c.args), c.message) << c.what;
        EXPECT_EQ(desk.agentSide().currentPage(), shown) << c.what;
    }
}

} // namespace pagestooltest
