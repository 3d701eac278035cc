#include "core/model/MoodboardService.h"

#include <gtest/gtest.h>

namespace pelto {
namespace moodboardservicetest {

TEST(MoodboardService, CasesAndProperties) {
    struct Case {
        MoodboardService service;
        const char* raw;
        const char* name;
        bool web;
        const char* home;
    };
    const Case cases[] = {
        {MoodboardService::arena, "arena", "Are.na", true, "https://www.are.na/"},
        {MoodboardService::pinterest, "pinterest", "Pinterest", true, "https://www.pinterest.com/"},
        {MoodboardService::folder, "folder", "Folder", false, ""},
        {MoodboardService::photos, "photos", "Photos", false, ""},
    };
    ASSERT_EQ(allCases<MoodboardService>().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(allCases<MoodboardService>()[i], c.service) << c.raw;
        EXPECT_EQ(toString(c.service), c.raw);
        EXPECT_EQ(fromString<MoodboardService>(c.raw), c.service);
        EXPECT_EQ(displayName(c.service), c.name);
        EXPECT_EQ(isWeb(c.service), c.web) << c.raw;
        EXPECT_EQ(isLocal(c.service), !c.web) << c.raw;
        EXPECT_EQ(homepage(c.service), c.home);
    }
    EXPECT_EQ(fromString<MoodboardService>("Photos"), std::nullopt);
}

} // namespace moodboardservicetest
} // namespace pelto
