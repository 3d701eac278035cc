// Restoring an older version: layers come back with their ids, later layers go, comments and the
// name stay, the current page follows, and one undo takes the restore back.

#include "CommandsFixture.h"

#include "commands/RestoreVersion.h"
#include "core/document/styles/CommentThread.h"

namespace pelto::test {
namespace {

using namespace commands;

TEST(RestoreVersionTest, PutsTheOlderLayersBackAndKeepsCommentsAndName) {
    CommandsFixture f;
    const NodeID kept = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}}, "Kept");
    const NodeID deleted = f.add(NodeKind::ellipse, f.page, {{20, 0}, {10, 10}}, "Deleted later");
    f.doc.styles[std::string("S:1")] = Style("S:1", StyleKind::paint, "Old style");
    Editor& e = f.start();
    const Document version = e.document();

    NodeID added;
    e.perform("Edits", [&](Document& d) {
        d.mutate(kept, [](Node& n) { n.name = "Renamed"; });
        d.remove(deleted);
        added = d.create(NodeKind::frame, std::nullopt, f.page, std::nullopt, {});
        d.styles[std::string("S:2")] = Style("S:2", StyleKind::paint, "New style");
        d.comments[std::string("C:1")] =
            CommentThread("C:1", f.page, std::nullopt, {}, {5, 5}, {}, false, {});
        d.name = "Renamed document";
    });
    const Document before = e.document();

    restoreVersion(e, version, "Restore version");
    EXPECT_EQ(f.lastStep(), "Restore version");
    EXPECT_EQ(f.n(kept).name, "Kept");
    EXPECT_TRUE(f.d().contains(deleted));
    EXPECT_FALSE(f.d().contains(added));
    EXPECT_EQ(f.children(f.page), (std::vector<NodeID>{kept, deleted}));
    EXPECT_TRUE(f.d().styles->contains("S:1"));
    EXPECT_FALSE(f.d().styles->contains("S:2"));
    EXPECT_TRUE(f.d().comments->contains("C:1"));
    EXPECT_EQ(f.d().name, "Renamed document");
    EXPECT_EQ(e.currentPage(), f.page);

    e.undo();
    EXPECT_EQ(f.n(kept).name, "Renamed");
    EXPECT_FALSE(f.d().contains(deleted));
    EXPECT_TRUE(f.d().contains(added));
    EXPECT_TRUE(f.d().styles->contains("S:2"));
    EXPECT_EQ(f.d().allNodeIDs().size(), before.allNodeIDs().size());
}

TEST(RestoreVersionTest, AMissingCurrentPageGivesWayToThePageAtItsPosition) {
    struct Case {
        const char* what;
        int pagesInVersion;
        int currentIndex; // in the document at restore time
        int expectedIndex;
    };
    const Case cases[] = {
        {"same position", 3, 1, 1},
        {"fewer pages: the last", 2, 2, 1},
    };
    for (const Case& c : cases) {
        CommandsFixture f;
        for (int i = 1; i < c.pagesInVersion; ++i)
            (void)f.doc.addPage("Page " + std::to_string(i + 1));
        Editor& e = f.start();
        const Document version = e.document();
        const std::vector<NodeID> old = version.pages();
        // The pages after the first are replaced by new ones, and one more is added.
        e.perform("Pages", [&](Document& d) {
            for (std::size_t i = 1; i < old.size(); ++i)
                d.remove(old[i]);
            for (int i = 1; i <= c.pagesInVersion; ++i)
                (void)d.addPage("New " + std::to_string(i));
        });
        e.setCurrentPage(f.d().pages()[static_cast<std::size_t>(c.currentIndex)]);
        restoreVersion(e, version, "Restore version");
        EXPECT_EQ(f.d().pages(), old) << c.what;
        EXPECT_EQ(e.currentPage(), old[static_cast<std::size_t>(c.expectedIndex)]) << c.what;
    }
}

} // namespace
} // namespace pelto::test
