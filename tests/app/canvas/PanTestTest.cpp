// The pan benchmark's pieces that need no window: its command line, its percentage format and the
// generated big document it pans over.

#include "app/canvas/PanTest.h"
#include "app/canvas/SelfTestDocument.h"

#include "core/model/Node.h"

#include <gtest/gtest.h>

namespace pelto::pantesttest {

TEST(PanTest, CommandLine) {
    using Args = std::vector<std::string>;
    struct Case {
        Args args;
        bool requested;
        std::optional<std::string> file;
    };
    const Case cases[] = {
        {{"--pantest"}, true, std::nullopt},
        {{"--pantest", "--verbose"}, true, std::nullopt},
        {{"--pantest", "/tmp/Big.FIG"}, true, "/tmp/Big.FIG"},
        {{"a.pelt", "--pantest", "b"}, true, "b"},
        {{"--pantest", ""}, true, std::nullopt},
        {{"pantest", "x"}, false, std::nullopt},
        {{}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PanTest::requested(c.args), c.requested) << testing::PrintToString(c.args);
        EXPECT_EQ(PanTest::file(c.args), c.file) << testing::PrintToString(c.args);
    }
}

TEST(PanTest, Percentages) {
    EXPECT_EQ(PanTest::percent(1), "100 %");
    EXPECT_EQ(PanTest::percent(0), "  0 %");
    EXPECT_EQ(PanTest::percent(0.456), " 46 %");
    EXPECT_EQ(PanTest::percent(0.004), "  0 %");
}

TEST(SelfTestDocument, ThousandCardsOfNinetyNineLayers) {
    const Document doc = SelfTest::bigDocument();
    ASSERT_EQ(doc.pages().size(), 1U);
    const std::vector<NodeID>& cards = doc.children(doc.pages().front());
    ASSERT_EQ(cards.size(), 1000U);
    EXPECT_EQ(doc.nodeCount(), 100'001);

    // Card 41: second row, second column.
    const Node& card = *doc.find(cards[41]);
    EXPECT_EQ(card.kind, NodeKind::frame);
    EXPECT_EQ(card.transform, AffineTransform::translation(1000, 1000));
    EXPECT_EQ(card.size, (Size{900, 900}));
    ASSERT_EQ(card.effects->size(), 1U);
    EXPECT_EQ((*card.effects)[0].radius, 24);
    const std::vector<NodeID>& children = doc.children(cards[41]);
    ASSERT_EQ(children.size(), 99U);
    struct Child {
        int c;
        NodeKind kind;
        Point at;
    };
    const Child table[] = {
        {0, NodeKind::rectangle, {14, 14}},
        {1, NodeKind::ellipse, {102, 14}},
        {2, NodeKind::text, {190, 34}}, // texts sit 20 lower, 20 high
        {3, NodeKind::rectangle, {278, 14}},
        {98, NodeKind::text, {718, 826}}, // row 9, column 8: the last cell stays empty
    };
    for (const Child& t : table) {
        const Node& n = *doc.find(children[static_cast<std::size_t>(t.c)]);
        EXPECT_EQ(n.kind, t.kind) << t.c;
        EXPECT_EQ(n.transform.translation(), t.at) << t.c;
    }
    const Node& text = *doc.find(children[2]);
    ASSERT_TRUE(text.text);
    EXPECT_EQ(text.size, (Size{70, 20}));
    EXPECT_EQ(doc.find(children[3])->opacity, 0.9);
    EXPECT_EQ(doc.find(children[1])->stroke.weight, 2);
}

} // namespace pelto::pantesttest
