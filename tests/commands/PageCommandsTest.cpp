// Adding, deleting, duplicating, reordering, renaming and stepping through pages.

#include "CommandsFixture.h"

#include "commands/PageCommands.h"
#include "core/model/TextLimit.h"

namespace pelto::test {
namespace {

using namespace commands;

// Pages named A, B, C and D.
struct Pages {
    CommandsFixture f;
    std::vector<NodeID> ids;
    explicit Pages(int count = 4) {
        f.change(f.page, [](Node& n) { n.name = "A"; });
        ids.push_back(f.page);
        for (int i = 1; i < count; ++i)
            ids.push_back(f.doc.addPage(std::string(1, char('A' + i))));
        f.start();
    }
    std::string order() const {
        std::string out;
        for (const NodeID id : f.d().pages())
            out += f.n(id).name;
        return out;
    }
};

TEST(PageCommandsTest, MovePageCountsTheGapBeforeThePageThatStoodThere) {
    struct Case {
        char page;
        std::int64_t to;
        const char* order;
    };
    const Case cases[] = {
        {'A', 3, "BCAD"}, {'A', 4, "BCDA"},  {'D', 0, "DABC"},  {'B', 1, "ABCD"},
        {'B', 2, "ABCD"}, {'C', -5, "CABD"}, {'A', 99, "BCDA"},
    };
    for (const Case& c : cases) {
        Pages p;
        movePage(p.f.editor(), p.ids[static_cast<std::size_t>(c.page - 'A')], c.to);
        EXPECT_EQ(p.order(), c.order) << c.page << " to " << c.to;
    }
}

TEST(PageCommandsTest, AddPageNumbersByCountAndShowsIt) {
    Pages p(2);
    Editor& e = p.f.editor();
    e.update("Rename page", std::vector<NodeID>{p.ids[1]}, [](Node& n) { n.name = "Page 3"; });
    const std::optional<NodeID> added = addPage(e);
    ASSERT_TRUE(added);
    EXPECT_EQ(p.f.n(*added).name, "Page 3");
    EXPECT_EQ(p.f.d().pages().back(), *added);
    EXPECT_EQ(e.currentPage(), *added);
    EXPECT_EQ(p.f.lastStep(), "Add page");
}

TEST(PageCommandsTest, DeletingTheCurrentFirstPageShowsTheSecondFirst) {
    Pages p(3);
    Editor& e = p.f.editor();
    deletePage(e, p.ids[0]);
    EXPECT_EQ(e.currentPage(), p.ids[1]);
    EXPECT_EQ(p.order(), "BC");
    EXPECT_EQ(p.f.lastStep(), "Delete page");
    e.undo();
    EXPECT_EQ(p.order(), "ABC");
    EXPECT_EQ(e.currentPage(), p.ids[1]);
}

TEST(PageCommandsTest, DeletingAnotherPageLeavesThePageAndTheSelection) {
    CommandsFixture f;
    const NodeID other = f.doc.addPage("Other");
    const NodeID rect = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}});
    Editor& e = f.start();
    e.select(std::vector<NodeID>{rect});
    deletePage(e, other);
    EXPECT_EQ(e.currentPage(), f.page);
    EXPECT_EQ(e.selection(), std::vector<NodeID>{rect});
    EXPECT_EQ(f.d().pages(), std::vector<NodeID>{f.page});
}

TEST(PageCommandsTest, TheLastPageStays) {
    Pages p(1);
    deletePage(p.f.editor(), p.ids[0]);
    EXPECT_EQ(p.f.d().pages().size(), 1u);
    EXPECT_EQ(p.f.steps(), 0u);
}

TEST(PageCommandsTest, DuplicateCopiesLayersBackgroundAndGuidesAfterTheSource) {
    CommandsFixture f;
    const NodeID second = f.doc.addPage("Cover");
    f.doc.addPage("C");
    const NodeID frame = f.add(NodeKind::frame, second, {{10, 20}, {100, 50}}, "Hero");
    f.add(NodeKind::rectangle, frame, {{0, 0}, {10, 10}});
    f.change(second, [](Node& n) {
        n.background = RGBA{0.1, 0.2, 0.3, 1};
        n.guides = std::vector<Guide>{Guide{}};
    });
    Editor& e = f.start();
    const std::optional<NodeID> copy = duplicatePage(e, second);
    ASSERT_TRUE(copy);
    EXPECT_EQ(f.d().pages()[2], *copy);
    EXPECT_EQ(f.n(*copy).name, "Cover copy");
    EXPECT_EQ(f.n(*copy).background, f.n(second).background);
    EXPECT_EQ(f.n(*copy).guides, f.n(second).guides);
    ASSERT_EQ(f.children(*copy).size(), 1u);
    const NodeID hero = f.children(*copy).front();
    EXPECT_NE(hero, frame);
    EXPECT_EQ(f.n(hero).name, "Hero");
    EXPECT_EQ(f.children(hero).size(), 1u);
    EXPECT_EQ(e.currentPage(), *copy);
    EXPECT_EQ(f.lastStep(), "Duplicate page");
    EXPECT_FALSE(duplicatePage(e, frame));
}

// A page can hold a text past the limit that a file or a peer brought; its copy would be a new one,
// held to the limit as every copy is: refused with the sentence that says why, and no page is added.
TEST(PageCommandsTest, DuplicateRefusesAPageHoldingATextPastTheLimit) {
    CommandsFixture f;
    const NodeID second = f.doc.addPage("Cover");
    const NodeID frame = f.add(NodeKind::frame, second, {{10, 20}, {100, 50}}, "Hero");
    const NodeID text = f.add(NodeKind::text, frame, {{0, 0}, {100, 40}}, "Long");
    f.doc.withoutOverrides([&](Document& d) {
        d.mutate(text, [](Node& n) {
            std::u16string t(TextLimit::maxCharacters, u'e');
            t += u"\U0001F600e\u0301";
            n.text = Cow<TextData>(TextData(t, TextStyle{}));
        });
    });
    Editor& e = f.start();
    std::vector<std::string> said;
    QObject::connect(&e, &Editor::refused, [&](const std::string& why) { said.push_back(why); });
    const std::size_t pages = f.d().pages().size();
    std::optional<NodeID> copy;
    EXPECT_NO_THROW(copy = duplicatePage(e, second));
    EXPECT_FALSE(copy);
    EXPECT_EQ(f.d().pages().size(), pages);
    EXPECT_EQ(f.steps(), 0u);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said.front().find("10,000"), std::string::npos) << said.front();
}

TEST(PageCommandsTest, RenameAndGoToPageIgnoreWhatTheyCannotDo) {
    Pages p(2);
    Editor& e = p.f.editor();
    NodeID frame;
    e.perform("Create frame",
              [&](Document& d) { frame = d.create(NodeKind::frame, std::nullopt, p.ids[0]); });
    const std::size_t steps = p.f.steps();
    renamePage(e, p.ids[0], "");
    renamePage(e, frame, "X");
    EXPECT_EQ(p.f.steps(), steps);
    renamePage(e, p.ids[0], " Cover ");
    EXPECT_EQ(p.f.n(p.ids[0]).name, " Cover ");
    EXPECT_EQ(p.f.lastStep(), "Rename page");
    goToPage(e, 1);
    EXPECT_EQ(e.currentPage(), p.ids[1]);
    goToPage(e, 1);
    EXPECT_EQ(e.currentPage(), p.ids[1]);
    goToPage(e, -1);
    EXPECT_EQ(e.currentPage(), p.ids[0]);
    goToPage(e, -1);
    EXPECT_EQ(e.currentPage(), p.ids[0]);
}

} // namespace
} // namespace pelto::test
