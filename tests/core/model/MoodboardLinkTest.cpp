#include "core/model/MoodboardLink.h"
#include "core/coding/Record.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unordered_set>

namespace pelto {
namespace moodboardlinktest {

using testing::decodeFailure;
using testing::FailureCase;
using testing::keysOf;

struct ParseCase {
    const char* label;
    std::string pasted;
    std::optional<MoodboardLink> expected;
};

MoodboardLink arena(std::string slug) {
    return MoodboardLink(MoodboardService::arena, std::move(slug));
}
MoodboardLink pinterest(std::string board) {
    return MoodboardLink(MoodboardService::pinterest, std::move(board));
}
MoodboardLink shortLink(std::string address) {
    return MoodboardLink(MoodboardService::pinterest, "", std::move(address));
}

TEST(MoodboardLinkParse, ArenaLinks) {
    const ParseCase cases[] = {
        {"user and slug, no scheme, spaces around", "  are.na/jane-doe/blue-rooms \n", arena("blue-rooms")},
        {"channel path", "https://www.are.na/channel/blue-rooms", arena("blue-rooms")},
        {"channels path", "https://are.na/channels/blue-rooms/", arena("blue-rooms")},
        {"capital Channel is a user name", "are.na/Channel/blue-rooms", arena("blue-rooms")},
        {"extra pieces, query and fragment ignored", "https://www.are.na/jane/blue-rooms/x?sort=1#top",
         arena("blue-rooms")},
        {"empty pieces dropped", "https://are.na//jane//blue_rooms", arena("blue_rooms")},
        {"host in capitals", "HTTPS://WWW.ARE.NA/jane/Blue-Rooms", arena("Blue-Rooms")},
        {"non-Latin slug", "are.na/jane/синий-цвет", arena("синий-цвет")},
        {"percent-encoded non-Latin slug", "are.na/jane/%E9%9D%92", arena("青")},
        {"port and user info", "https://me@are.na:443/jane/slug", arena("slug")},
        {"block in any case", "are.na/BLOCK/123", std::nullopt},
        {"blocks", "are.na/blocks/123", std::nullopt},
        {"reserved word with Kelvin sign lower-cases to block", "are.na/bloc\u212A/123", std::nullopt},
        {"explore", "https://www.are.na/explore/things", std::nullopt},
        {"single piece", "are.na/jane", std::nullopt},
        {"no path", "https://are.na", std::nullopt},
        {"slug with a dot", "are.na/jane/blue.rooms", std::nullopt},
        {"slug with a percent sign", "are.na/jane/blue%25rooms", std::nullopt},
        {"slug with punctuation", "are.na/jane/blue!rooms", std::nullopt},
        {"slug with an encoded space", "are.na/jane/blue%20rooms", std::nullopt},
        {"two www prefixes", "www.www.are.na/jane/slug", std::nullopt},
        {"other host with are.na in the user info", "https://are.na@example.com/jane/slug", std::nullopt},
        {"are.na as a subdomain", "are.na.example.com/jane/slug", std::nullopt},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(MoodboardLink::parse(c.pasted), c.expected) << c.label << ": " << c.pasted;
}

TEST(MoodboardLinkParse, PinterestLinks) {
    const ParseCase cases[] = {
        {"main host", "https://pinterest.com/Jane/Kitchen-Ideas", pinterest("Jane/Kitchen-Ideas")},
        {"www host with .rss", "https://www.pinterest.com/Jane/Kitchen-Ideas.rss",
         pinterest("Jane/Kitchen-Ideas")},
        {"national host", "pinterest.co.uk/Jane/Kitchen-Ideas.rss", pinterest("Jane/Kitchen-Ideas")},
        {"country subdomain", "https://de.pinterest.com/Jane/Kitchen-Ideas.rss/",
         pinterest("Jane/Kitchen-Ideas")},
        {"pieces kept in the case they were pasted in", "pinterest.com/Jane/Küche", pinterest("Jane/Küche")},
        {"dots allowed in pinterest boards", "pinterest.com/jane/v1.2", pinterest("jane/v1.2")},
        {"_saved", "pinterest.com/jane/_saved", std::nullopt},
        {"pins in capitals", "pinterest.com/jane/PINS/", std::nullopt},
        {"boards", "pinterest.com/jane/boards", std::nullopt},
        {"pin", "https://www.pinterest.com/pin/12345/", std::nullopt},
        {"reserved first piece in capitals", "pinterest.com/Search/pins", std::nullopt},
        {"underscore first piece", "pinterest.com/_/x", std::nullopt},
        {"only .rss", "pinterest.com/jane/.rss", std::nullopt},
        {"single piece", "pinterest.com/jane", std::nullopt},
        {"pinterest as the last label", "example.pinterest/jane/board", std::nullopt},
        {"pinterest as a label of another domain", "pinterest.example.com/jane/board",
         pinterest("jane/board")},
        {"short link", "https://pin.it/4AbCdEf", shortLink("https://pin.it/4AbCdEf")},
        {"short link without scheme, scheme added", "pin.it/4AbCdEf", shortLink("https://pin.it/4AbCdEf")},
        {"short link over http becomes https", "http://www.pin.it/4AbCdEf/",
         shortLink("https://pin.it/4AbCdEf")},
        {"short link keeps an encoded question mark encoded", "pin.it/a%3Fb",
         shortLink("https://pin.it/a%3Fb")},
        {"short link with a second piece", "pin.it/4AbCdEf/more", std::nullopt},
        {"short link without a piece", "pin.it/", std::nullopt},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(MoodboardLink::parse(c.pasted), c.expected) << c.label << ": " << c.pasted;
}

TEST(MoodboardLinkParse, TextsThatAreNotOneAddress) {
    const char* const cases[] = {
        "",
        " \t\n",
        "are.na/jane/one are.na/jane/two",
        "are.na/jane/one\nare.na/jane/two",
        "ftp://are.na/jane/slug",       // another scheme gets https:// in front and no known host
        "file:///home/jane/pictures",   // folders never come from pasting
        "https:///jane/slug",           // no host
        "https://are.na/jane/bl%zzue",  // malformed escape
        "https://are.na/jane/%FF%FE",   // escapes that are not UTF-8
        "https://are.na/jane/a\tb",     // control character inside
        "https://are.na:80x/jane/slug", // port that is not a number
        "https://exa mple.com/a/b",
        "https://example.com/jane/slug",
        "\xff\xfe",
    };
    for (const char* text : cases)
        EXPECT_EQ(MoodboardLink::parse(text), std::nullopt) << text;
}

TEST(MoodboardLinkParse, SchemeInCapitalsIsKept) {
    EXPECT_EQ(MoodboardLink::parse("HTTP://are.na/jane/slug"), arena("slug"));
    EXPECT_EQ(MoodboardLink::parse("Https://pinterest.com/jane/b"), pinterest("jane/b"));
}

TEST(MoodboardLinkParse, LineBreaksAndUnicodeSpacesAroundAreTrimmed) {
    EXPECT_EQ(MoodboardLink::parse("\u00a0\r\nare.na/jane/slug\u2029\t"), arena("slug"));
}

TEST(MoodboardLink, PageURL) {
    struct Case {
        MoodboardLink link;
        const char* expected;
    };
    const Case cases[] = {
        {arena("blue-rooms"), "https://www.are.na/channel/blue-rooms"},
        {pinterest("Jane/Kitchen-Ideas"), "https://www.pinterest.com/Jane/Kitchen-Ideas/"},
        {shortLink("https://pin.it/x"), "https://www.pinterest.com//"},
        {MoodboardLink::folder("/home/jane/Moodboard Pictures", std::nullopt),
         "file:///home/jane/Moodboard%20Pictures/"},
        {MoodboardLink::folder("/home/jane/pics/", std::nullopt), "file:///home/jane/pics/"},
        {MoodboardLink::photos(std::string(MoodboardLink::favorites), std::nullopt), "photos://"},
        // Boards from a document cannot move the address to another host or add a query.
        {arena("x/../../?q#f"), "https://www.are.na/channel/x%2F..%2F..%2F%3Fq%23f"},
        {pinterest("jane/a?b#c"), "https://www.pinterest.com/jane/a%3Fb%23c/"},
        {arena("青"), "https://www.are.na/channel/%E9%9D%92"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.link.pageURL(), c.expected) << c.link.board;
}

TEST(MoodboardLink, RelativeFolderPathIsTakenFromTheWorkingDirectory) {
    const std::string expected = "file://" + std::filesystem::current_path().string() + "/pics/";
    EXPECT_EQ(MoodboardLink::folder("pics", std::nullopt).pageURL(), expected);
}

TEST(MoodboardLink, Constructions) {
    const MoodboardLink photos = MoodboardLink::photos("album-1", "cloud-1");
    EXPECT_EQ(photos,
              MoodboardLink(MoodboardService::photos, "album-1", std::nullopt, std::nullopt, "cloud-1"));
    const Bytes mark{{1, 2, 3}};
    const MoodboardLink folder = MoodboardLink::folder("/p", mark);
    EXPECT_EQ(folder, MoodboardLink(MoodboardService::folder, "/p", std::nullopt, mark, std::nullopt));
    EXPECT_EQ(MoodboardLink::favorites, "favorites");
}

TEST(MoodboardLink, EqualityAndHashFollowCanonicalEquivalence) {
    const MoodboardLink composed(MoodboardService::arena, "caf\u00e9", "s\u00e9", std::nullopt, "\u00e9");
    const MoodboardLink decomposed(MoodboardService::arena, "cafe\u0301", "se\u0301", std::nullopt,
                                   "e\u0301");
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(std::hash<MoodboardLink>{}(composed), std::hash<MoodboardLink>{}(decomposed));

    struct Case {
        const char* label;
        MoodboardLink other;
    };
    const MoodboardLink base(MoodboardService::folder, "/p", std::nullopt, Bytes{{1}}, std::nullopt);
    const Case differing[] = {
        {"service", MoodboardLink(MoodboardService::photos, "/p", std::nullopt, Bytes{{1}}, std::nullopt)},
        {"board", MoodboardLink(MoodboardService::folder, "/q", std::nullopt, Bytes{{1}}, std::nullopt)},
        {"empty short link vs absent",
         MoodboardLink(MoodboardService::folder, "/p", "", Bytes{{1}}, std::nullopt)},
        {"bookmark content",
         MoodboardLink(MoodboardService::folder, "/p", std::nullopt, Bytes{{2}}, std::nullopt)},
        {"bookmark absent",
         MoodboardLink(MoodboardService::folder, "/p", std::nullopt, std::nullopt, std::nullopt)},
        {"cloud id", MoodboardLink(MoodboardService::folder, "/p", std::nullopt, Bytes{{1}}, "")},
    };
    std::unordered_set<MoodboardLink> set{base};
    for (const Case& c : differing) {
        EXPECT_NE(base, c.other) << c.label;
        set.insert(c.other);
    }
    EXPECT_EQ(set.size(), std::size(differing) + 1) << "each differing link is its own set member";
}

TEST(MoodboardLinkCoding, KeysAndRoundTrip) {
    const MoodboardLink full(MoodboardService::folder, "/p", "s", Bytes{{0, 1, 2}}, "c");
    const Json json = encodeJson(full);
    EXPECT_EQ(keysOf(json), (std::set<std::string>{"service", "board", "shortLink", "bookmark", "cloudID"}));
    EXPECT_EQ(json["service"], "folder");
    EXPECT_EQ(json["bookmark"], "AAEC");
    EXPECT_EQ(decodeJson<MoodboardLink>(json), full);

    const Json bare = encodeJson(arena("slug"));
    EXPECT_EQ(keysOf(bare), (std::set<std::string>{"service", "board"}));
    EXPECT_EQ(decodeJson<MoodboardLink>(parseJson(R"({"service":"pinterest","board":"a/b"})")),
              pinterest("a/b"));
}

TEST(MoodboardLinkCoding, StrictFailures) {
    const FailureCase cases[] = {
        {R"({"service":"arena"})", "No value for \"board\" and no default."},
        {R"({"board":"x"})", "No value for \"service\" and no default."},
        {R"({"service":"Arena","board":"x"})", "\"Arena\" is not a case of MoodboardService."},
        {R"({"service":"arena","board":3})", "Expected String, found Number"},
        {R"({"service":"arena","board":"x","bookmark":"!!"})", "Expected Data, found String"},
        {R"({"service":"arena","board":"x","cloudID":false})", "Expected String, found Bool"},
    };
    for (const FailureCase& c : cases)
        EXPECT_EQ(decodeFailure<MoodboardLink>(c.json), c.error) << c.json;
}

TEST(MoodboardLinkCoding, TolerantEmptyObjectIsTheSchemaDefault) {
    const MoodboardLink link = decodeJson<MoodboardLink>(Json::object(), DecodeMode::tolerant);
    EXPECT_EQ(link, MoodboardLink::schemaDefault());
    EXPECT_EQ(link.service, MoodboardService::arena);
    EXPECT_EQ(link.board, "");
    EXPECT_FALSE(link.shortLink || link.bookmark || link.cloudID);
}

} // namespace moodboardlinktest
} // namespace pelto
