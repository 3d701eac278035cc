// The palettes' fuzzy score and ranking: the worked examples, query words split at spaces only, whole
// characters in the subsequence test, the enabled bonus and stable ties.

#include "ui/palette/PaletteScore.h"

#include <gtest/gtest.h>

namespace pelto::test {
namespace {

TEST(PaletteScoreTest, Examples) {
    struct Case {
        const char* query;
        const char* title;
        const char* path;
        std::optional<int> score;
    };
    const Case cases[] = {
        {"gro", "Group selection", "Object", 40},
        {"gro", "Ungroup", "Object", 13},
        {"sel all", "Select all", "Edit", 20},
        {"obj", "Group selection", "Object", 3},
        {"group-sel", "Group selection", "Object", std::nullopt},
        {"", "Anything", "", 0},
        {"   ", "Anything", "", 0},
        {"100", "Zoom to 100%", "View", 10 + 12},
        {"ZOOM", "Zoom to 100%", "View", 10 + 30},
        {"zm", "Zoom in", "View", 1},
        {"xyz", "Zoom in", "View", std::nullopt},
        {"vie zoo", "Zoom in", "View", 3 + 10},
        {"édit", "Édition", "", 40},
        {"😀", "Smile 😀", "", 10 + 12},
        {"\xF0\x9F\x98\x81", "Smile 😀", "", std::nullopt}, // a different emoji sharing the high surrogate
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PaletteScore::score(QString::fromUtf8(c.query), QString::fromUtf8(c.title),
                                      QString::fromUtf8(c.path)),
                  c.score)
            << c.query << " / " << c.title;
    }
}

TEST(PaletteScoreTest, RankingAndTrimming) {
    const std::vector<PaletteScore::Candidate> list{
        {"Ungroup", "Object", true},          // 13 + 5
        {"Group selection", "Object", false}, // 40
        {"Group selection", "Object", true},  // 45
        {"Frame selection", "Object", true},  // dropped
        {"Regroup", "Object", true},          // 13 + 5, after Ungroup
        {"Grow", "Text", false},              // 10 + 30 = 40, after the disabled group entry
    };
    EXPECT_EQ(PaletteScore::rank("gro", list), (std::vector<std::size_t>{2, 1, 5, 0, 4}));
    EXPECT_EQ(PaletteScore::rank(" \t gro\t", list), PaletteScore::rank("gro", list));
    EXPECT_EQ(PaletteScore::rank("  ", list), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(PaletteScore::rank("nothing", list).empty());
    EXPECT_EQ(PaletteScore::trimmedQuery(QStringLiteral("\u2003 a b \t")), QStringLiteral("a b"));
}

} // namespace
} // namespace pelto::test
