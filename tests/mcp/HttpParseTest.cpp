// The request parser alone: limits, framing and the answers it asks for, byte by byte.

#include "mcp/HttpRequest.h"

#include <gtest/gtest.h>

namespace httpparsetest {

using namespace pelto;
using Outcome = HttpParse::Outcome;

QByteArray post(const QByteArray& body, const QByteArray& extra = {}) {
    return "POST /mcp HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extra +
           "\r\n" + body;
}

TEST(HttpParse, FramesRequestsAndAsksForTheRightStatus) {
    struct Case {
        const char* name;
        QByteArray bytes;
        Outcome outcome;
        int status;
        QByteArray body;
    };
    const QByteArray bigHead = "POST /mcp HTTP/1.1\r\nX: " + QByteArray(int(Http::maxHeaderBytes), 'a');
    const Case cases[] = {
        {"empty buffer waits", "", Outcome::needMore, 0, {}},
        {"headers without their end wait", "POST /mcp HTTP/1.1\r\nHost: x\r\n", Outcome::needMore, 0, {}},
        {"header block past the limit", bigHead, Outcome::failure, 431, {}},
        {"request line of one piece", "POST\r\n\r\n", Outcome::failure, 400, {}},
        {"declared body", post("{}"), Outcome::request, 0, "{}"},
        {"length zero", post(""), Outcome::request, 0, ""},
        {"body not yet complete",
         "POST /mcp HTTP/1.1\r\nContent-Length: 5\r\n\r\nab",
         Outcome::needMore,
         0,
         {}},
        {"length exactly 64 MiB is awaited",
         "POST /mcp HTTP/1.1\r\nContent-Length: 67108864\r\n\r\n",
         Outcome::needMore,
         0,
         {}},
        {"one byte more is refused at once",
         "POST /mcp HTTP/1.1\r\nContent-Length: 67108865\r\n\r\n",
         Outcome::failure,
         413,
         {}},
        {"length that is no number",
         "POST /mcp HTTP/1.1\r\nContent-Length: ten\r\n\r\n",
         Outcome::failure,
         400,
         {}},
        {"negative length", "POST /mcp HTTP/1.1\r\nContent-Length: -3\r\n\r\n", Outcome::failure, 400, {}},
        {"huge length does not overflow",
         "POST /mcp HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n",
         Outcome::failure,
         413,
         {}},
        {"one chunk", "POST /mcp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         Outcome::request, 0, "hello"},
        {"chunk extensions are ignored",
         "POST /mcp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5;name=value\r\nhello\r\n0;x\r\n\r\n",
         Outcome::request, 0, "hello"},
        {"trailers are skipped",
         "POST /mcp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n0\r\nX-T: 1\r\n\r\n",
         Outcome::request, 0, "hi"},
        {"chunked wins over a length",
         "POST /mcp HTTP/1.1\r\nContent-Length: 100\r\nTransfer-Encoding: "
         "chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\n",
         Outcome::request, 0, "hi"},
        {"incomplete chunk waits",
         "POST /mcp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel",
         Outcome::needMore,
         0,
         {}},
        {"chunk size that is no number",
         "POST /mcp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
         Outcome::failure,
         400,
         {}},
        {"chunk data without its line end",
         "POST /mcp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhiXX0\r\n\r\n",
         Outcome::failure,
         400,
         {}},
        {"chunks past 64 MiB are refused",
         "POST /mcp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4000001\r\n",
         Outcome::failure,
         413,
         {}},
        {"chunk size beyond any integer",
         "POST /mcp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFFFF\r\n",
         Outcome::failure,
         413,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpParse p = Http::parse(c.bytes);
        EXPECT_EQ(p.outcome, c.outcome);
        EXPECT_EQ(p.status, c.status);
        if (c.outcome == Outcome::request) {
            EXPECT_EQ(p.request.body, c.body);
        }
        // Checked without its body, a request frames and fails alike, and no body is copied out.
        const HttpParse checked = Http::parse(c.bytes, false);
        EXPECT_EQ(checked.outcome, c.outcome);
        EXPECT_EQ(checked.status, c.status);
        EXPECT_EQ(checked.consumed, p.consumed);
        EXPECT_TRUE(checked.request.body.isEmpty());
    }
}

TEST(HttpParse, ChunkedBodiesAddUpAcrossChunksToTheLimit) {
    // Two chunks of 32 MiB are exactly the limit; one more byte in a third chunk is over it.
    const QByteArray half(32 * 1024 * 1024, 'x');
    const QByteArray head = "POST /mcp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray chunk = "2000000\r\n" + half + "\r\n";
    const HttpParse exact = Http::parse(head + chunk + chunk + "0\r\n\r\n");
    ASSERT_EQ(exact.outcome, Outcome::request);
    EXPECT_EQ(exact.request.body.size(), 2 * half.size());
    EXPECT_EQ(Http::parse(head + chunk + chunk + "1\r\n").status, 413);
}

TEST(HttpParse, ReadsTheRequestLineAndHeadersLeniently) {
    const HttpParse p = Http::parse("post /mcp/?x=1 HTTP/1.0\r\n  Content-TYPE :  application/json \r\n"
                                    "X-A: 1\r\nx-a: 2\r\nno colon line\r\nConnection: Close\r\n\r\n");
    ASSERT_EQ(p.outcome, Outcome::request);
    EXPECT_EQ(p.request.method, "POST");
    EXPECT_EQ(p.request.path, "/mcp/");
    EXPECT_EQ(*p.request.header("content-type"), "application/json");
    EXPECT_EQ(*p.request.header("x-a"), "2");
    EXPECT_FALSE(p.request.keepAlive);
}

TEST(HttpParse, ConsumesOneRequestAndLeavesTheNext) {
    const QByteArray first = post("{\"a\":1}");
    const HttpParse p = Http::parse(first + post("{}"));
    ASSERT_EQ(p.outcome, Outcome::request);
    EXPECT_EQ(p.consumed, std::size_t(first.size()));
}

TEST(HttpParse, LocalOriginsAndHosts) {
    struct Case {
        std::string value;
        bool local;
    };
    for (const Case& c : std::vector<Case>{{"http://localhost:3000", true},
                                           {"https://127.0.0.1", true},
                                           {"http://[::1]:8080", true},
                                           {"null", false},
                                           {"http://evil.example", false},
                                           {"http://localhost.evil.example", false},
                                           {"", false}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Http::isLocalOrigin(c.value), c.local);
    }
    for (const Case& c : std::vector<Case>{{"127.0.0.1:29331", true},
                                           {"localhost", true},
                                           {"[::1]:80", true},
                                           {"LOCALHOST:1", true},
                                           {"192.168.1.4:29331", false},
                                           {"evil.example", false}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Http::isLocalHost(c.value), c.local);
    }
}

TEST(HttpParse, ResponsesCarryLengthAndConnection) {
    EXPECT_EQ(Http::response(202, {}, nullptr, true),
              "HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\nCache-Control: no-store\r\nConnection: "
              "keep-alive\r\n\r\n");
    EXPECT_EQ(
        Http::response(405, "Method not allowed", "text/plain; charset=utf-8", false, {{"Allow", "POST"}}),
        "HTTP/1.1 405 Method Not Allowed\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 18\r\n"
        "Cache-Control: no-store\r\nAllow: POST\r\nConnection: close\r\n\r\nMethod not allowed");
}

} // namespace httpparsetest
