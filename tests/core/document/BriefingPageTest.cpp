#include "core/document/moodboard/BriefingPage.h"

#include "core/model/Briefing.h"
#include "core/model/MoodboardLook.h"

#include "DocumentChecks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelto {
namespace briefingpagetest {

using testing::add;
using testing::firstPage;
using testing::namesOf;
using testing::treeProblem;

void giveBrief(Document& doc, NodeID page) {
    doc.mutate(page, [](Node& n) { n.briefing = Cow<Briefing>(Briefing()); });
}

NodeID addMoodboard(Document& doc, NodeID parent, MoodboardLink link, std::string title,
                    const std::vector<std::string>& items) {
    const NodeID frame = doc.create(NodeKind::frame, "Board", parent, std::nullopt, [&](Node& n) {
        n.moodboard = Cow<MoodboardSource>(MoodboardSource(std::move(link), std::move(title), {}, 1, {}));
    });
    for (const std::string& item : items)
        doc.create(NodeKind::rectangle, "Image", frame, std::nullopt, [&](Node& n) {
            n.moodboardItem = MoodboardItemRef{item, "", std::nullopt, false};
        });
    return frame;
}

TEST(BriefingPage, EnsureAddsOneBriefingPageFirstAndThenChangesNothing) {
    Document doc;
    const NodeID page1 = firstPage(doc);
    const NodeID page2 = doc.addPage("Page 2");
    EXPECT_EQ(briefingPage(doc), std::nullopt);

    const NodeID made = ensureBriefingPage(doc);
    EXPECT_EQ(doc.pages(), (std::vector<NodeID>{made, page1, page2}));
    EXPECT_EQ(doc.find(made)->name, "Briefing");
    ASSERT_TRUE(doc.find(made)->briefing.has_value());
    EXPECT_EQ(**doc.find(made)->briefing, Briefing());
    EXPECT_EQ(briefingPage(doc), made);
    EXPECT_EQ(treeProblem(doc), "") << "the page keys follow the new page order";

    (void)doc.takeChanges();
    const std::uint32_t watermark = doc.idWatermark();
    EXPECT_EQ(ensureBriefingPage(doc), made);
    EXPECT_TRUE(doc.changes().isEmpty());
    EXPECT_EQ(doc.idWatermark(), watermark) << "no id used up";
    EXPECT_EQ(doc.pages().size(), 3u);
}

TEST(BriefingPage, ThePageIsFoundByItsBriefNotItsName) {
    Document doc;
    const NodeID named = firstPage(doc);
    doc.mutate(named, [](Node& n) { n.name = "Briefing"; });
    const NodeID second = doc.addPage("Notes");
    const NodeID third = doc.addPage("More notes");
    giveBrief(doc, second);
    giveBrief(doc, third);
    EXPECT_EQ(briefingPage(doc), second) << "the first page with a brief, in page order";
    EXPECT_EQ(ensureBriefingPage(doc), second);
    EXPECT_EQ(namesOf(doc, doc.pages()), (std::vector<std::string>{"Briefing", "Notes", "More notes"}));

    doc.mutate(second, [](Node& n) { n.briefing.reset(); });
    EXPECT_EQ(briefingPage(doc), third) << "without its brief the page is an ordinary page";
}

TEST(BriefingPage, SourceLinesNameEachMoodboardOfTheBriefingPage) {
    Document doc;
    const NodeID other = firstPage(doc);
    addMoodboard(doc, other, MoodboardLink(MoodboardService::arena, "elsewhere"), "Elsewhere", {"x"});
    EXPECT_TRUE(briefingSourceLines(doc).empty()) << "no briefing page";

    const NodeID page = ensureBriefingPage(doc);
    EXPECT_TRUE(briefingSourceLines(doc).empty()) << "a briefing page without moodboards";

    std::vector<std::string> twelve{"a", "a"};
    for (int i = 0; i < 10; ++i)
        twelve.push_back("item " + std::to_string(i));
    const NodeID titled = addMoodboard(doc, page, MoodboardLink(MoodboardService::arena, "colour-studies"),
                                       "Colour studies", twelve);
    const NodeID untitled =
        addMoodboard(doc, page, MoodboardLink(MoodboardService::pinterest, "ana/kitchens"), "", {"p"});
    const NodeID section = add(doc, NodeKind::frame, page, "Section");
    const NodeID folder =
        addMoodboard(doc, section, MoodboardLink::folder("/Users/ana/Refs", std::nullopt), "Refs", {});
    const NodeID photos =
        addMoodboard(doc, page, MoodboardLink::photos(std::string(MoodboardLink::favorites), std::nullopt),
                     "", {"1", "2"});
    add(doc, NodeKind::frame, page, "Plain frame");

    auto id = [](NodeID frame) { return std::to_string(frame.raw); };
    // In the order of the page's descendants, which visits the last child first.
    const std::vector<std::string> expected{
        "Photos \u201Cfavorites\u201D (2 images, layer " + id(photos) + ")",
        "Folder \u201CRefs\u201D (0 images, layer " + id(folder) + ")",
        "Pinterest \u201Cana/kitchens\u201D (1 images, layer " + id(untitled) + ")",
        "Are.na \u201CColour studies\u201D (11 images, layer " + id(titled) + ")",
    };
    EXPECT_EQ(briefingSourceLines(doc), expected);
    EXPECT_GT(titled.raw, 0xFFFFFFFFu) << "the id is written whole, client half included";
}

} // namespace briefingpagetest
} // namespace pelto
