// The are.na reader and the bounded GET against a loopback server the test starts: paging and its
// end, blocks without pictures, statuses, and hostile replies (local picture addresses, an endless
// body, deep JSON, redirects to files).

#include "LoopbackServer.h"

#include "moodboards/MoodboardWeb.h"
#include "moodboards/MoodboardWebFetcher.h"

#include <nlohmann/json.hpp>

#include <QNetworkAccessManager>
#include <QObject>

#include <gtest/gtest.h>

namespace moodboardstest {
using namespace pelto;
using nlohmann::json;

namespace {

struct WebFixture {
    LoopbackServer server;
    QNetworkAccessManager network;
    QObject context;
    MoodboardWeb::ArenaSettings settings{server.base(), "https://site.test"};

    MoodboardResult<MoodboardBoard> arena(const std::string& slug) {
        std::optional<MoodboardResult<MoodboardBoard>> result;
        MoodboardWeb::arena(network, settings, MoodboardLink(MoodboardService::arena, slug), &context,
                            [&](MoodboardResult<MoodboardBoard> r) { result = std::move(r); });
        EXPECT_TRUE(spinUntil([&] { return result.has_value(); }));
        return result.value_or(MoodboardError::offline);
    }

    MoodboardResult<MoodboardBytes> get(const std::string& path, qint64 limit = MoodboardWeb::maxPageBytes) {
        std::optional<MoodboardResult<MoodboardBytes>> result;
        MoodboardWeb::get(network, {server.base() + path, 30, std::nullopt, limit}, &context,
                          [&](MoodboardResult<MoodboardBytes> r) { result = std::move(r); });
        EXPECT_TRUE(spinUntil([&] { return result.has_value(); }));
        return result.value_or(MoodboardError::offline);
    }

    void channel(const std::string& slug, json body) {
        server.route("/v3/channels/" + slug, {200, body.dump(), {}, false});
    }
    void page(const std::string& slug, int n, json body) {
        server.route("/v3/channels/" + slug + "/contents?per=100&page=" + std::to_string(n),
                     {200, body.dump(), {}, false});
    }
};

json blocks(int from, int count) {
    json list = json::array();
    for (int i = from; i < from + count; ++i)
        list.push_back({{"id", i},
                        {"title", "B" + std::to_string(i)},
                        {"image", {{"large", {{"src", "https://img.test/" + std::to_string(i) + ".jpg"}}}}}});
    return list;
}

int pagesRequested(const LoopbackServer& server) {
    int count = 0;
    for (const auto& seen : server.seen())
        count += seen.target.find("/contents") != std::string::npos ? 1 : 0;
    return count;
}

} // namespace

TEST(MoodboardWebTest, ArenaPagingAndWhenTheListingIsWhole) {
    struct Case {
        const char* name;
        std::vector<json> pages;
        std::size_t items;
        bool complete;
        int requested;
    };
    const json more = {{"has_more_pages", true}};
    const json last = {{"has_more_pages", false}};
    const Case cases[] = {
        {"empty channel", {{{"data", json::array()}, {"meta", last}}}, 0, true, 1},
        {"two pages",
         {{{"data", blocks(0, 100)}, {"meta", more}}, {{"data", blocks(100, 3)}, {"meta", last}}},
         103,
         true,
         2},
        // Reading stops on these pages, but they never said the board ends: nothing may be removed.
        {"no meta", {{{"data", blocks(0, 5)}}}, 5, false, 1},
        {"mistyped has_more_pages",
         {{{"data", blocks(0, 5)}, {"meta", {{"has_more_pages", "no"}}}}},
         5,
         false,
         1},
        {"empty page announcing more", {{{"data", json::array()}, {"meta", more}}}, 0, false, 1},
        {"five full pages and more",
         {{{"data", blocks(0, 100)}, {"meta", more}},
          {{"data", blocks(100, 100)}, {"meta", more}},
          {{"data", blocks(200, 100)}, {"meta", more}},
          {{"data", blocks(300, 100)}, {"meta", more}},
          {{"data", blocks(400, 100)}, {"meta", more}}},
         500,
         false,
         5},
        {"a last page past the limit",
         {{{"data", blocks(0, 100)}, {"meta", more}},
          {{"data", blocks(100, 100)}, {"meta", more}},
          {{"data", blocks(200, 100)}, {"meta", more}},
          {{"data", blocks(300, 100)}, {"meta", more}},
          {{"data", blocks(400, 50)}, {"meta", more}},
          {{"data", blocks(450, 90)}, {"meta", last}}},
         500,
         false,
         6},
    };
    for (const Case& c : cases) {
        WebFixture f;
        f.channel("ch", {{"title", "Channel"}});
        for (std::size_t i = 0; i < c.pages.size(); ++i)
            f.page("ch", static_cast<int>(i + 1), c.pages[i]);
        const MoodboardResult<MoodboardBoard> result = f.arena("ch");
        ASSERT_TRUE(std::holds_alternative<MoodboardBoard>(result)) << c.name;
        const MoodboardBoard& board = std::get<MoodboardBoard>(result);
        EXPECT_EQ(board.items.size(), c.items) << c.name;
        EXPECT_EQ(board.complete, c.complete) << c.name;
        EXPECT_EQ(board.title, "Channel") << c.name;
        EXPECT_EQ(pagesRequested(f.server), c.requested) << c.name;
    }
}

TEST(MoodboardWebTest, ArenaBlocksBecomeItemsOnlyWithAWebPicture) {
    const std::string site = "https://site.test";
    struct Case {
        const char* name;
        json block;
        std::optional<MoodboardRemoteItem> item;
    };
    const Case cases[] = {
        {"large rendition",
         {{"id", 1234},
          {"title", "T"},
          {"image", {{"large", {{"src", "https://i/l.jpg"}}}, {"src", "https://i/o.jpg"}}}},
         MoodboardRemoteItem{"1234", "T", site + "/block/1234", "https://i/l.jpg"}},
        {"large without src",
         {{"id", "b7"}, {"image", {{"large", json::object()}, {"src", "https://i/o.jpg"}}}},
         MoodboardRemoteItem{"b7", "", site + "/block/b7", "https://i/o.jpg"}},
        {"image null", {{"id", 1}, {"image", nullptr}}, std::nullopt},
        {"no image", {{"id", 1}, {"title", "text block"}}, std::nullopt},
        {"no id", {{"image", {{"src", "https://i/o.jpg"}}}}, std::nullopt},
        {"a file address", {{"id", 1}, {"image", {{"src", "file:///etc/passwd"}}}}, std::nullopt},
        {"a picture-folder address",
         {{"id", 1}, {"image", {{"src", "pelto-photos:secret.png"}}}},
         std::nullopt},
        {"not an address", {{"id", 1}, {"image", {{"src", "::"}}}}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoodboardWeb::arenaItem(c.block, site), c.item) << c.name;
}

TEST(MoodboardWebTest, ArenaFallbacksAndFailures) {
    {
        WebFixture f; // no title: the slug as stored; a space is sent encoded
        f.server.route("/v3/channels/my%20board", {200, "{}", {}, false});
        f.page("my%20board", 1, {{"data", json::array()}, {"meta", {{"has_more_pages", false}}}});
        const MoodboardResult<MoodboardBoard> result = f.arena("my board");
        ASSERT_TRUE(std::holds_alternative<MoodboardBoard>(result));
        EXPECT_EQ(std::get<MoodboardBoard>(result).title, "my board");
    }
    struct Case {
        const char* name;
        LoopbackServer::Reply channel;
        MoodboardError error;
    };
    const Case cases[] = {
        {"private", {401, "", {}, false}, MoodboardError::notFound},
        {"gone", {410, "", {}, false}, MoodboardError::notFound},
        {"rate limited", {429, "", {}, false}, MoodboardError::rateLimited},
        {"server error", {500, "", {}, false}, MoodboardError::unreadable},
        {"teapot", {418, "", {}, false}, MoodboardError::unreadable},
        {"not JSON", {200, "<html>", {}, false}, MoodboardError::unreadable},
        {"a JSON list", {200, "[1]", {}, false}, MoodboardError::unreadable},
        {"JSON nested 100,000 deep",
         {200, "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}", {}, false},
         MoodboardError::unreadable},
        {"JSON nested 1,000,000 deep",
         {200, "{\"a\":" + std::string(1000000, '{') + std::string(1000000, '}') + "}", {}, false},
         MoodboardError::unreadable},
        {"endless body", {200, "", {}, true}, MoodboardError::unreadable},
        {"redirect to a file",
         {302, "", {{"Location", "file:///etc/passwd"}}, false},
         MoodboardError::unreadable},
    };
    for (const Case& c : cases) {
        WebFixture f;
        f.server.route("/v3/channels/ch", c.channel);
        const MoodboardResult<MoodboardBoard> result = f.arena("ch");
        ASSERT_TRUE(std::holds_alternative<MoodboardError>(result)) << c.name;
        EXPECT_EQ(std::get<MoodboardError>(result), c.error) << c.name;
        EXPECT_EQ(pagesRequested(f.server), 0) << c.name;
    }
}

TEST(MoodboardWebTest, GetReturnsBodiesAndFollowsFewWebRedirects) {
    WebFixture f;
    f.server.route("/empty", {204, "", {}, false});
    f.server.route("/body", {200, "not a picture", {}, false});
    f.server.route("/r1", {302, "", {{"Location", "/body"}}, false});
    f.server.route("/loop", {302, "", {{"Location", "/loop"}}, false});
    EXPECT_EQ(std::get<MoodboardBytes>(f.get("/empty")), MoodboardBytes{});
    const MoodboardBytes body = std::get<MoodboardBytes>(f.get("/body"));
    EXPECT_EQ(std::string(body.begin(), body.end()), "not a picture");
    EXPECT_EQ(std::get<MoodboardBytes>(f.get("/r1")), body);
    EXPECT_TRUE(std::holds_alternative<MoodboardError>(f.get("/loop")));
    EXPECT_EQ(std::get<MoodboardError>(f.get("/body", 5)), MoodboardError::unreadable);
}

TEST(MoodboardWebTest, FetcherSendsPictureRequestsWithTheAcceptHeaderAndNeverReadsFilesForWebBoards) {
    WebFixture f;
    f.server.route("/p.jpg", {200, "bytes", {}, false});
    MoodboardWebFetcher fetcher({"/nonexistent-pictures", f.settings, {}}, &f.network);
    std::optional<MoodboardResult<MoodboardBytes>> result;
    const MoodboardLink web(MoodboardService::arena, "ch");
    fetcher.image(f.server.base() + "/p.jpg", web, &f.context,
                  [&](MoodboardResult<MoodboardBytes> r) { result = r; });
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(std::holds_alternative<MoodboardBytes>(*result));
    ASSERT_EQ(f.server.seen().size(), 1u);
    EXPECT_NE(f.server.seen()[0].head.find("image/jpeg,image/png;q=0.9,*/*;q=0.5"), std::string::npos);

    for (const std::string url : {"file:///etc/hostname", "pelto-photos:a.png", "ftp://127.0.0.1/x"}) {
        result.reset();
        fetcher.image(url, web, &f.context, [&](MoodboardResult<MoodboardBytes> r) { result = r; });
        ASSERT_TRUE(spinUntil([&] { return result.has_value(); })) << url;
        EXPECT_TRUE(std::holds_alternative<MoodboardError>(*result)) << url;
    }
}

} // namespace moodboardstest

namespace moodboardstest {
using namespace pelto;

TEST(MoodboardWebTest, IconLinksAreRankedTouchLargeThenOthers) {
    const std::string base = "https://site.test/";
    struct Case {
        const char* name;
        std::string html;
        std::vector<std::string> urls;
    };
    const Case cases[] = {
        {"touch icon first",
         R"(<link rel="icon" href="/16.png"><link rel="apple-touch-icon" href="/t.png">)",
         {"https://site.test/t.png", "https://site.test/16.png"}},
        {"larger before smaller",
         R"(<link rel="icon" sizes="16x16" href="/a.png"><link rel="icon" sizes="32x32" href="/b.png">)",
         {"https://site.test/b.png", "https://site.test/a.png"}},
        {"capital X is no size",
         R"(<link rel="icon" sizes="48X48" href="/c.png"><link rel="icon" href="/d48x48.png">)",
         {"https://site.test/d48x48.png", "https://site.test/c.png"}},
        {"mask and SVG icons are never taken",
         R"(<link rel="mask-icon" href="/m.png"><link rel="icon" href="/x.SVG"><link rel="icon" type="image/svg+xml" href="/y">)",
         {}},
        {"capitals and single quotes", R"(<LINK REL='icon' HREF='/q.ico'>)", {"https://site.test/q.ico"}},
        {"unclosed tag ends the scan",
         R"(<link rel="icon" href="/ok.png"><link rel="icon" href="/cut.png")",
         {"https://site.test/ok.png"}},
        {"local and odd schemes are dropped",
         R"(<link rel="icon" href="file:///etc/passwd"><link rel="icon" href="javascript:x"><link rel="icon" href="//cdn.test/i.png">)",
         {"https://cdn.test/i.png"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoodboardWeb::iconLinks(c.html, base), c.urls) << c.name;
}

TEST(MoodboardWebTest, FaviconTriesCandidatesInOrderThenTheConventionalAddress) {
    {
        LoopbackServer server;
        QNetworkAccessManager network;
        QObject context;
        server.route(
            "/",
            {200, R"(<link rel="icon" href="/empty.png"><link rel="icon" href="/gone.png">)", {}, false});
        server.route("/empty.png", {200, "", {}, false});
        server.route("/favicon.ico", {200, "ICO", {}, false});
        std::optional<MoodboardResult<MoodboardBytes>> result;
        MoodboardWeb::favicon(network, server.base() + "/", &context, [&](auto r) { result = std::move(r); });
        ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
        EXPECT_EQ(std::get<MoodboardBytes>(*result), (MoodboardBytes{'I', 'C', 'O'}));
        std::vector<std::string> targets;
        for (const auto& seen : server.seen())
            targets.push_back(seen.target);
        EXPECT_EQ(targets, (std::vector<std::string>{"/", "/empty.png", "/gone.png", "/favicon.ico"}));
    }
    {
        LoopbackServer server; // the home page fails: only the conventional address is tried
        QNetworkAccessManager network;
        QObject context;
        server.route("/", {500, "", {}, false});
        std::optional<MoodboardResult<MoodboardBytes>> result;
        MoodboardWeb::favicon(network, server.base() + "/", &context, [&](auto r) { result = std::move(r); });
        ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
        EXPECT_EQ(std::get<MoodboardError>(*result), MoodboardError::notFound);
        EXPECT_EQ(server.seen().size(), 2u);
    }
}

TEST(MoodboardWebTest, AHomePageOfMegabytesOfLinkTagsIsReadInOnePass) {
    // Nearly the largest page accepted: every tag is looked at once, so the icon is found at the end.
    LoopbackServer server;
    QNetworkAccessManager network;
    QObject context;
    std::string page;
    const std::string sheet = R"(<LINK rel="stylesheet" href="/s.css">)";
    while (page.size() + sheet.size() < std::size_t(MoodboardWeb::maxPageBytes) - 100)
        page += sheet;
    page += R"(<link rel="icon" href="/i.png">)";
    server.route("/", {200, page, {}, false});
    server.route("/i.png", {200, "PNG", {}, false});
    std::optional<MoodboardResult<MoodboardBytes>> result;
    MoodboardWeb::favicon(network, server.base() + "/", &context, [&](auto r) { result = std::move(r); });
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_EQ(std::get<MoodboardBytes>(*result), (MoodboardBytes{'P', 'N', 'G'}));
}

} // namespace moodboardstest
