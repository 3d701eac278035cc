// Mixed values over a selection, slash names and the rubber-band curve.

#include "ui/controls/Mixed.h"
#include "ui/controls/Rubberband.h"
#include "ui/controls/SlashName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace valuehelperstest {

using namespace pelto;

TEST(Mixed, FoldsToValueNoneOrMixed) {
    EXPECT_EQ(Mixed<int>::folding(std::vector<int>{}).kind(), Mixed<int>::Case::none);
    EXPECT_EQ(Mixed<int>::folding(std::vector<int>{4}), Mixed<int>::of(4));
    EXPECT_EQ(Mixed<int>::folding(std::vector<int>{4, 4, 4}), Mixed<int>::of(4));
    EXPECT_TRUE(Mixed<int>::folding(std::vector<int>{1, 2, 3}).isMixed());
    EXPECT_FALSE(Mixed<int>().value().has_value());
}

TEST(Mixed, StopsReadingOnceTheValuesDiffer) {
    struct Counted {
        int value;
        int* reads;
        bool operator==(const Counted& other) const { return value == other.value; }
    };
    int reads = 0;
    struct Range {
        std::vector<int> values;
        int* reads;
        struct It {
            const int* p;
            int* reads;
            Counted operator*() const {
                ++*reads;
                return {*p, reads};
            }
            It& operator++() {
                ++p;
                return *this;
            }
            bool operator!=(const It& o) const { return p != o.p; }
        };
        [[nodiscard]] It begin() const { return {values.data(), reads}; }
        [[nodiscard]] It end() const { return {values.data() + values.size(), reads}; }
    };
    const Range abc{{1, 2, 3}, &reads};
    EXPECT_TRUE(Mixed<Counted>::folding(abc).isMixed());
    EXPECT_EQ(reads, 2) << "the third element is never read";
}

TEST(Mixed, OptionalsNanAndMap) {
    Mixed<std::optional<std::string>> absentTwice;
    absentTwice.add(std::nullopt);
    absentTwice.add(std::nullopt);
    ASSERT_TRUE(absentTwice.value().has_value());
    EXPECT_FALSE(absentTwice.value()->has_value());
    Mixed<std::optional<std::string>> absentThenPresent;
    absentThenPresent.add(std::nullopt);
    absentThenPresent.add(std::string("a"));
    EXPECT_TRUE(absentThenPresent.isMixed());

    EXPECT_TRUE(Mixed<double>::folding(std::vector<double>{NAN, NAN}).isMixed());
    EXPECT_NE(Mixed<std::vector<double>>::of({1, 2}), Mixed<std::vector<double>>::of({1, 2, 3}));

    int calls = 0;
    const auto twice = [&calls](int v) {
        ++calls;
        return v * 2;
    };
    EXPECT_TRUE(Mixed<int>::mixedValue().map(twice).isMixed());
    EXPECT_EQ(Mixed<int>().map(twice).kind(), Mixed<int>::Case::none);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Mixed<int>::of(3).map(twice), Mixed<int>::of(6));
    EXPECT_EQ(calls, 1);
}

TEST(SlashName, LeafFolderAndHeading) {
    struct Case {
        const char* name;
        const char* leaf;
        const char* folder;
        const char* heading;
    };
    const Case cases[] = {
        {"palette/gray/100", "100", "palette / gray", "palette / gray / 100"},
        {"Button", "Button", "", "Button"},
        {"icons/chevron-icon", "chevron-icon", "icons", "icons / chevron-icon"},
        {"icons/ ", "icons", "", "icons"},
        {"Buttons/Primary", "Primary", "Buttons", "Buttons / Primary"},
        {" Brand / Primary ", "Primary", "Brand", "Brand / Primary"},
        {"a//b/", "b", "a", "a / b"},
        {" / ", " / ", "", ""},
        {"  Brand  ", "Brand", "", "Brand"},
        {"", "", "", ""},
        {"\tTabbed\u00A0/\u2003Leaf", "Leaf", "Tabbed", "Tabbed / Leaf"},
        {"line\nbreak", "line\nbreak", "", "line\nbreak"},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(SlashName::leaf(name), QString::fromUtf8(c.leaf)) << c.name;
        EXPECT_EQ(SlashName::folder(name), QString::fromUtf8(c.folder)) << c.name;
        EXPECT_EQ(SlashName::heading(name), QString::fromUtf8(c.heading)) << c.name;
    }
}

TEST(Rubberband, ResistsBeyondTheRangeUpToTheLimit) {
    const std::pair<double, double> cases[] = {{300, 300},    {501, 501},    {621, 543.58},
                                               {741, 563.86}, {181, 190.92}, {0, 143.46}};
    for (const auto& [x, shown] : cases) {
        EXPECT_NEAR(Rubberband::value(x, 201, 501, 120), shown, 0.005) << x;
    }
    EXPECT_LT(Rubberband::value(1e12, 201, 501, 120), 621);
    EXPECT_GT(Rubberband::value(1e12, 201, 501, 120), 620.99);
    EXPECT_EQ(Rubberband::settled(150, 201, 501), 201);
    EXPECT_EQ(Rubberband::settled(600, 201, 501), 501);
    EXPECT_EQ(Rubberband::settled(300, 201, 501), 300);
}

} // namespace valuehelperstest
