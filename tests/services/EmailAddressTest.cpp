#include "services/EmailAddress.h"

#include <gtest/gtest.h>

namespace pelto {
namespace emailaddresstest {

TEST(EmailAddress, ShapeTable) {
    const std::string local(243, 'a'); // 243 + "@" + "example.com" (11) = 255
    struct Case {
        std::string text;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"a@b.co", true},
        {"  a@b.co \n", true},
        {"a b@c.de", false},
        {"a@bcde", false},
        {"@b.co", false},
        {"a@@b.co", false},
        {"a@b.co.", false},
        {"a@b..co", false},
        {"a@b.c", false},
        {"a\u00a0b@c.de", false},
        {"a@b@c.de", false},
        {"", false},
        {local.substr(1) + "@example.com", true},
        {local + "@example.com", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EmailAddress::isValid(c.text), c.valid) << '"' << c.text << '"';
}

TEST(EmailAddress, CleanTrimsOnlyTheEnds) {
    EXPECT_EQ(EmailAddress::clean("\n  Ann Lee@Example.COM \t"), "Ann Lee@Example.COM");
}

} // namespace emailaddresstest
} // namespace pelto
