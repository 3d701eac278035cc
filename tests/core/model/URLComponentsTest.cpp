#include "core/model/URLComponents.h"

#include <gtest/gtest.h>

namespace pelto {
namespace urlcomponentstest {

TEST(URLComponents, SplitsTheGenericSyntax) {
    const auto url = URLComponents::parse("HTTPS://user:pw@Example.COM:8080/a/b%20c?x=1&y=/?#frag/?");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "HTTPS");
    EXPECT_EQ(url->host, "Example.COM");
    EXPECT_EQ(url->port, "8080");
    EXPECT_EQ(url->path, "/a/b%20c");
    EXPECT_EQ(url->decodedPath(), "/a/b c");
    EXPECT_EQ(url->query, "x=1&y=/?");
    EXPECT_EQ(url->fragment, "frag/?");
}

TEST(URLComponents, HostCases) {
    struct Case {
        const char* text;
        std::optional<std::string> host;
    };
    const Case cases[] = {
        {"https://example.com", "example.com"}, {"https://example.com:", "example.com"},
        {"https://[::1]:80/x", "[::1]"},        {"https://ex%41mple.com/", "exAmple.com"},
        {"https:///path", std::nullopt},        {"mailto:someone@example.com", std::nullopt},
        {"https://@/x", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto url = URLComponents::parse(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
    }
}

TEST(URLComponents, RejectsMalformedText) {
    const char* const cases[] = {
        "",
        "example.com/a",       // no scheme
        "1http://example.com", // scheme must start with a letter
        "ht tp://example.com",
        ":/example.com",
        "https://exa mple.com/",
        "https://example.com/a b",
        "https://example.com/a%2",
        "https://example.com/a%g0",
        "https://example.com/a\"b",
        "https://example.com/a<b>",
        "https://example.com/a\\b",
        "https://example.com:12a/",
        "https://a@b@example.com/",
        "https://[::1/x",
        "https://[::1]x/",
        "https://exämple.com/", // non-ASCII host
        "https://example.com/#a#b",
        "https://example.com/a{b}",
    };
    for (const char* text : cases)
        EXPECT_EQ(URLComponents::parse(text), std::nullopt) << text;
}

TEST(URLComponents, NonASCIIIsAcceptedOutsideTheHost) {
    const auto url = URLComponents::parse("https://example.com/青?q=é#ü");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->decodedPath(), "/青");
    EXPECT_EQ(url->query, "q=é");
}

TEST(URLComponents, DecodedPathMustBeUtf8) {
    EXPECT_EQ(URLComponents::parse("https://e.com/%C3%A9")->decodedPath(), "/é");
    EXPECT_EQ(URLComponents::parse("https://e.com/%C3")->decodedPath(), std::nullopt);
}

TEST(URLComponents, PercentEncoded) {
    EXPECT_EQ(percentEncoded("a b/c?é~"), "a%20b%2Fc%3F%C3%A9~");
    EXPECT_EQ(percentEncoded("a b/c", "/"), "a%20b/c");
    EXPECT_EQ(percentEncoded(""), "");
}

} // namespace urlcomponentstest
} // namespace pelto
