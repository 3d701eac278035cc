// The Pinterest feed: item conversion and its rewrites, pin ids, the feed address, and hostile feeds
// served from loopback (entity expansion, external entities, malformed XML).

#include "LoopbackServer.h"

#include "moodboards/PinterestFeed.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace moodboardstest {
using namespace pelto;

namespace {

MoodboardBytes bytes(const std::string& text) {
    return MoodboardBytes(text.begin(), text.end());
}

std::string feed(const std::string& items, const std::string& channelTitle = "Board", bool image = true) {
    return "<?xml version=\"1.0\"?><rss><channel><title> " + channelTitle + " </title>" +
           (image ? "<image><title>Other</title></image>" : "") + items + "</channel></rss>";
}

std::string item(const std::string& description, const std::string& link = "https://p.test/pin/1/",
                 const std::string& guid = "") {
    return "<item><title>T</title><link>" + link + "</link><guid>" + guid + "</guid><description><![CDATA[" +
           description + "]]></description></item>";
}

} // namespace

TEST(PinterestFeedTest, ItemsTakeTheLargerRenditionAndTheirPinID) {
    const std::string host = "i.pin.test";
    struct Case {
        const char* name;
        std::string item;
        std::optional<MoodboardRemoteItem> expected;
    };
    const Case cases[] = {
        {"236x becomes 736x", item("<img src=\"https://i.pin.test/236x/a.jpg\">"),
         MoodboardRemoteItem{"1", "T", "https://p.test/pin/1/", "https://i.pin.test/736x/a.jpg"}},
        {"only the first size found", item("<img src=\"https://i.pin.test/236x/474x/a.jpg\">"),
         MoodboardRemoteItem{"1", "T", "https://p.test/pin/1/", "https://i.pin.test/736x/474x/a.jpg"}},
        {"another host unchanged", item("<img src=\"https://other.test/236x/a.jpg\">"),
         MoodboardRemoteItem{"1", "T", "https://p.test/pin/1/", "https://other.test/236x/a.jpg"}},
        {"&amp; becomes &", item("<img src=\"https://o.test/a.jpg?x=1&amp;y=2\">"),
         MoodboardRemoteItem{"1", "T", "https://p.test/pin/1/", "https://o.test/a.jpg?x=1&y=2"}},
        {"guid when no link", item("<img src=\"https://o.test/a.jpg\">", "", "https://p.test/pin/42"),
         MoodboardRemoteItem{"42", "T", "https://p.test/pin/42", "https://o.test/a.jpg"}},
        {"no src", item("<img data=\"x\">"), std::nullopt},
        {"no closing quote", item("<img src=\"https://o.test/a.jpg"), std::nullopt},
        {"a file address", item("<img src=\"file:///etc/passwd\">"), std::nullopt},
        {"a picture-folder address", item("<img src=\"pelto-photos:a.png\">"), std::nullopt},
        {"no link nor guid", item("<img src=\"https://o.test/a.jpg\">", "", ""), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<PinterestFeed> parsed = PinterestFeed::parse(bytes(feed(c.item)), host);
        ASSERT_TRUE(parsed) << c.name;
        EXPECT_EQ(parsed->title, "Board") << c.name;
        EXPECT_EQ(parsed->items.empty() ? std::nullopt : std::optional(parsed->items[0]), c.expected)
            << c.name;
    }
}

TEST(PinterestFeedTest, PinIDsAndFeedAddresses) {
    const std::pair<const char*, const char*> ids[] = {
        {"https://p.test/pin/42/", "42"},
        {"https://p.test/x/y", "https://p.test/x/y"},
        {"https://p.test/a/pin", "https://p.test/a/pin"},
    };
    for (const auto& [link, id] : ids)
        EXPECT_EQ(PinterestFeed::pinID(link), id) << link;
    const PinterestSettings settings{"https://site.test", "i.pin.test"};
    EXPECT_EQ(MoodboardWeb::pinterestFeedURL(settings, "user/my board/"),
              "https://site.test/user/my%20board.rss");
    EXPECT_EQ(MoodboardWeb::pinterestFeedURL(settings, "u/b?x#y"), "https://site.test/u/b%3Fx%23y.rss");
}

TEST(PinterestFeedTest, FetchesOverLoopbackAndRefusesHostileFeeds) {
    LoopbackServer server;
    QNetworkAccessManager network;
    QObject context;
    const PinterestSettings settings{server.base(), "i.pin.test"};
    const auto fetch = [&](const std::string& body) {
        server.route("/u/b.rss", {200, body, {}, false});
        std::optional<MoodboardResult<MoodboardBoard>> result;
        MoodboardWeb::pinterest(network, settings, MoodboardLink(MoodboardService::pinterest, "u/b"),
                                &context, [&](MoodboardResult<MoodboardBoard> r) { result = std::move(r); });
        EXPECT_TRUE(spinUntil([&] { return result.has_value(); }));
        return result.value_or(MoodboardError::offline);
    };
    const MoodboardResult<MoodboardBoard> good =
        fetch(feed(item("<img src=\"https://o.test/a.jpg\">"), "", false));
    ASSERT_TRUE(std::holds_alternative<MoodboardBoard>(good));
    EXPECT_EQ(std::get<MoodboardBoard>(good).title, "u/b");
    EXPECT_FALSE(std::get<MoodboardBoard>(good).complete);
    EXPECT_EQ(std::get<MoodboardBoard>(good).items.size(), 1u);

    // One bad byte in one pin's title costs only that character, not the board.
    std::string broken = feed(item("<img src=\"https://o.test/a.jpg\">") +
                                  item("<img src=\"https://o.test/b.jpg\">", "https://p.test/pin/2/"),
                              "", false);
    broken.replace(broken.find("<title>T</title>"), 16, "<title>T\xff\xfe!</title>");
    const MoodboardResult<MoodboardBoard> readAround = fetch(broken);
    ASSERT_TRUE(std::holds_alternative<MoodboardBoard>(readAround));
    ASSERT_EQ(std::get<MoodboardBoard>(readAround).items.size(), 2u);
    EXPECT_EQ(std::get<MoodboardBoard>(readAround).items[0].title, "T\ufffd\ufffd!");

    std::string bomb =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    const char* previous = "a";
    for (const char* name : {"b", "c", "d", "e", "f", "g", "h"}) {
        bomb += std::string("<!ENTITY ") + name + " \"" + std::string(10, '&') + "\">";
        std::string refs;
        for (int i = 0; i < 10; ++i)
            refs += std::string("&") + previous + ";";
        bomb.replace(bomb.rfind(std::string(10, '&')), 10, refs);
        previous = name;
    }
    bomb += "]><rss><channel><title>&h;</title></channel></rss>";
    const std::string external =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<rss><channel><title>&x;</title></channel></rss>";
    for (const std::string& hostile :
         {bomb, std::string("<rss><channel>"), std::string("not xml at all <")}) {
        const MoodboardResult<MoodboardBoard> result = fetch(hostile);
        ASSERT_TRUE(std::holds_alternative<MoodboardError>(result)) << hostile.substr(0, 60);
        EXPECT_EQ(std::get<MoodboardError>(result), MoodboardError::unreadable);
    }
    // An external entity is never read: the title comes back without the file's text.
    const MoodboardResult<MoodboardBoard> result = fetch(external);
    if (const auto* board = std::get_if<MoodboardBoard>(&result)) {
        EXPECT_EQ(board->title.find("root"), std::string::npos);
    }
}

} // namespace moodboardstest

namespace moodboardstest {
using namespace pelto;

TEST(PinterestFeedTest, ShortLinksResolveToTheBoardTheyLeadTo) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, LoopbackServer::Reply>> routes;
        MoodboardResult<MoodboardLink> expected;
    };
    const auto redirect = [](std::string to) {
        return LoopbackServer::Reply{302, "", {{"Location", std::move(to)}}, false};
    };
    const Case cases[] = {
        {"to a board",
         {{"/abc", redirect("https://www.pinterest.com/user/my-board/")}},
         MoodboardLink(MoodboardService::pinterest, "user/my-board")},
        {"through a hop",
         {{"/abc", redirect("/hop")}, {"/hop", redirect("https://www.pinterest.com/user/b/")}},
         MoodboardLink(MoodboardService::pinterest, "user/b")},
        {"to a page that is no board",
         {{"/abc", redirect("/home")}, {"/home", {200, "", {}, false}}},
         MoodboardError::notABoard},
        {"to another short link", {{"/abc", redirect("https://pin.it/other")}}, MoodboardError::notABoard},
        {"to a file", {{"/abc", redirect("file:///etc/passwd")}}, MoodboardError::notABoard},
    };
    for (const Case& c : cases) {
        LoopbackServer server;
        QNetworkAccessManager network;
        QObject context;
        for (const auto& [path, reply] : c.routes)
            server.route(path, reply);
        PinterestSettings settings{server.base(), "i.pin.test", server.base()};
        std::optional<MoodboardResult<MoodboardLink>> result;
        MoodboardWeb::resolveShortLink(network, settings, "https://pin.it/abc", &context,
                                       [&](MoodboardResult<MoodboardLink> r) { result = std::move(r); });
        ASSERT_TRUE(spinUntil([&] { return result.has_value(); })) << c.name;
        EXPECT_EQ(*result, c.expected) << c.name;
        for (const auto& seen : server.seen())
            EXPECT_NE(seen.head.find("HEAD "), std::string::npos) << c.name;
    }
}

} // namespace moodboardstest
