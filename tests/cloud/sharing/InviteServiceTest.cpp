// The invitation web service client against a fake service on loopback: what each request carries,
// how each kind of answer reads, links and tokens, and the owner key.

#include "SharingFixture.h"

#include "cloud/InviteService.h"
#include "services/SettingsStore.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace inviteservicetest {

using namespace pelto;
using namespace pelto::cloudtesting;

/// A one-answer-at-a-time HTTP service on 127.0.0.1 that records what it was asked.
class FakeService {
public:
    struct Request {
        std::string method, path, body;
        std::map<std::string, std::string> headers; // lower-case names
    };
    int status = 200;
    std::string answer = "{}";
    std::string extraHeaders;
    std::vector<Request> requests;

    FakeService() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (auto* socket = server_.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    const int end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    Request r;
                    const auto lines = buffer->left(end).split('\n');
                    const auto first = lines[0].trimmed().split(' ');
                    r.method = first.value(0).toStdString();
                    r.path = first.value(1).toStdString();
                    std::size_t length = 0;
                    for (int i = 1; i < lines.size(); ++i) {
                        const int colon = lines[i].indexOf(':');
                        if (colon < 0)
                            continue;
                        const std::string name = lines[i].left(colon).trimmed().toLower().toStdString();
                        r.headers[name] = lines[i].mid(colon + 1).trimmed().toStdString();
                        if (name == "content-length")
                            length = std::stoul(r.headers[name]);
                    }
                    if (static_cast<std::size_t>(buffer->size()) < end + 4 + length)
                        return;
                    r.body = buffer->mid(end + 4, static_cast<qsizetype>(length)).toStdString();
                    requests.push_back(r);
                    const std::string response = "HTTP/1.1 " + std::to_string(status) +
                                                 " X\r\nContent-Length: " + std::to_string(answer.size()) +
                                                 "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + answer;
                    socket->write(response.data(), static_cast<qint64>(response.size()));
                    socket->disconnectFromHost();
                });
            }
        });
    }
    [[nodiscard]] std::string url() const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort());
    }

private:
    QTcpServer server_;
};

class Service : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("PELTO_INVITE_SERVER", (fake.url() + "/base").c_str(), 1); }
    void TearDown() override { ::unsetenv("PELTO_INVITE_SERVER"); }

    std::optional<std::string> problem(const std::function<void()>& call) {
        try {
            call();
        } catch (const InviteService::Problem& p) {
            lastProblem = p.what();
            return p.code;
        }
        return std::nullopt;
    }

    TempFolder folder;
    SettingsStore settings{(folder.path() / "settings.ini").string()};
    FakeService fake;
    InviteService service{settings, folder.path() / "keys" / "invite-owner-key"};
    std::string lastProblem;
};

TEST_F(Service, EachRequestCarriesWhatItShould) {
    fake.answer = R"({"id": "inv-1", "link": "pelto://invite/abcdefghijklmnop"})";
    auto sent = service.send("ann@example.org", "Olga", "Plans", true, "project-1",
                             "https://share.pelto.invalid/share/tok#Plans");
    EXPECT_EQ(sent, (InviteService::Sent{"inv-1", "pelto://invite/abcdefghijklmnop"}));
    EXPECT_TRUE(settings.contains("PeltoEmailInvitesLastSent"));
    ASSERT_EQ(fake.requests.size(), 1u);
    auto r = fake.requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/base/v1/invites");
    EXPECT_EQ(nlohmann::json::parse(r.body),
              (nlohmann::json{{"email", "ann@example.org"},
                              {"inviter", "Olga"},
                              {"file", "Plans"},
                              {"role", "edit"},
                              {"project", "project-1"},
                              {"shareURL", "https://share.pelto.invalid/share/tok"}}));
    const std::string key = r.headers.at("authorization").substr(7);
    EXPECT_EQ(key.size(), 43u);
    EXPECT_EQ(key.find_first_of("+/="), std::string::npos);
    EXPECT_EQ(r.headers.at("accept"), "application/json");

    fake.answer = R"({"id": "inv-2"})";
    service.send("b@example.org", "Olga", "Plans", false, "project-1", std::nullopt);
    EXPECT_EQ(nlohmann::json::parse(fake.requests.back().body).size(), 5u);
    EXPECT_EQ(fake.requests.back().headers.at("authorization"), "Bearer " + key) << "one key, kept";

    fake.answer = R"({"invites": [{"id": "i", "email": "e", "role": "edit", "project": "p", "user": "u"}]})";
    EXPECT_EQ(service.redeemed(), (std::vector<InviteService::Redeemed>{{"i", "e", "edit", "p", "u"}}));
    EXPECT_EQ(fake.requests.back().method, "GET");
    EXPECT_TRUE(fake.requests.back().body.empty());
    EXPECT_EQ(fake.requests.back().headers.count("content-type"), 0u);
    EXPECT_EQ(fake.requests.back().headers.count("authorization"), 1u);

    fake.answer = R"({"state": "cancelled"})";
    service.cancel("i", std::nullopt);
    EXPECT_EQ(nlohmann::json::parse(fake.requests.back().body), (nlohmann::json{{"id", "i"}}));

    fake.answer =
        R"({"state": "ready", "file": "Plans", "inviter": "Olga", "role": null, "shareURL": "https://x"})";
    auto status = service.redeem("abcdefghijklmnop", "_u");
    EXPECT_EQ(status.state, "ready");
    EXPECT_EQ(status.role, std::nullopt);
    EXPECT_EQ(fake.requests.back().headers.count("authorization"), 0u) << "the recipient sends no key";
    service.status("abcdefghijklmnop");
    EXPECT_EQ(fake.requests.back().headers.count("authorization"), 0u);
}

TEST_F(Service, AnswersReadAsProblems) {
    struct Case {
        int status;
        std::string body;
        std::optional<std::string> code;
        std::string message;
    };
    const Case cases[] = {
        {204, "", "server",
         "The invitation service answered something Pelto does not understand. Update Pelto and try "
         "again."},
        {200, R"({"nope": 1})", "server", ""},
        {404, R"({"error": "gone", "message": "This invitation was withdrawn."})", "gone",
         "This invitation was withdrawn."},
        {503, R"({"error": "mail_busy", "message": "Busy."})", "mail_busy", "Busy."},
        {502, "<html>bad gateway</html>", "server",
         "The invitation service did not answer properly (502). Try again later."},
        {302, R"({})", "server", "The invitation service did not answer properly (302). Try again later."},
        {200, R"({"state": "x"})", std::nullopt, ""},
        // Answers nested without end are answers it does not understand, whatever their status.
        {200, std::string(100000, '[') + std::string(100000, ']'), "server",
         "The invitation service answered something Pelto does not understand. Update Pelto and try "
         "again."},
        {200, R"({"x":)" + std::string(1000000, '[') + std::string(1000000, ']') + "}", "server",
         "The invitation service answered something Pelto does not understand. Update Pelto and try "
         "again."},
        {404, std::string(100000, '[') + std::string(100000, ']'), "server",
         "The invitation service did not answer properly (404). Try again later."},
        {404, R"({"error":"gone","message":"x","x":)" + std::string(1000000, '{') + "}", "server",
         "The invitation service did not answer properly (404). Try again later."},
    };
    for (const auto& c : cases) {
        fake.status = c.status;
        fake.answer = c.body;
        fake.extraHeaders = c.status == 302 ? "Location: http://127.0.0.1:1/elsewhere\r\n" : "";
        EXPECT_EQ(problem([&] { service.done("id", "https://share.pelto.invalid/share/t"); }), c.code)
            << c.status;
        if (!c.message.empty()) {
            EXPECT_EQ(lastProblem, c.message) << c.status;
        }
    }
    EXPECT_EQ(fake.requests.size(), std::size(cases)) << "no redirect was followed";
    EXPECT_TRUE(InviteService::Problem("internal", "").isTemporary());
    EXPECT_FALSE(InviteService::Problem("gone", "").isTemporary());

    // Nobody listening: offline.
    ::setenv("PELTO_INVITE_SERVER", "http://127.0.0.1:1", 1);
    EXPECT_EQ(problem([&] { service.status("abcdefghijklmnop"); }), "offline");
    EXPECT_EQ(lastProblem,
              "No connection to the invitation service. Check the internet connection and try again.");
}

TEST_F(Service, OnlyATokenGoesOutForTheRecipient) {
    // Whatever a caller hands over, the recipient's requests carry a token or do not go out.
    fake.answer = R"({"state": "ready", "file": "Plans", "inviter": "Olga"})";
    for (const std::string& bad :
         std::vector<std::string>{"../v1/pending", "abcdefghijklmno", std::string(65, 'a'),
                                  "abcdefghijklmno.", "abcdefghijklmnop\n", ""}) {
        EXPECT_EQ(problem([&] { service.redeem(bad, "_u"); }), "invalid") << bad;
        EXPECT_EQ(problem([&] { service.status(bad); }), "invalid") << bad;
    }
    EXPECT_TRUE(fake.requests.empty());
    EXPECT_EQ(problem([&] { service.status("abcdefghijklmnop"); }), std::nullopt);
    EXPECT_EQ(fake.requests.size(), 1u);
}

TEST_F(Service, TheKeyGoesOnlyToASecureAddress) {
    for (const char* address : {"http://invites.example.org", "ftp://127.0.0.1/"}) {
        ::setenv("PELTO_INVITE_SERVER", address, 1);
        EXPECT_EQ(problem([&] { service.redeemed(); }), "insecure") << address;
    }
    EXPECT_TRUE(fake.requests.empty());
    ::setenv("PELTO_INVITE_SERVER", "", 1);
    EXPECT_EQ(service.server(), InviteService::defaultServer);
}

TEST_F(Service, TheOwnerKeyLivesInAPrivateFileNotTheSettings) {
    const std::string key = service.ownerKey();
    const auto file = folder.path() / "keys" / "invite-owner-key";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    for (const auto& k : settings.keys())
        EXPECT_EQ(settings.string(k).value_or("").find(key), std::string::npos) << k;
    InviteService again(settings, file);
    EXPECT_EQ(again.ownerKey(), key) << "the next start reads the same key back";
}

TEST_F(Service, FirstUsesAtTheSameMomentMakeOneKey) {
    // Threads of one copy of the program, and a second copy on the same key file.
    const auto file = folder.path() / "keys" / "invite-owner-key";
    InviteService other(settings, file);
    std::vector<std::string> keys(16);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < keys.size(); ++i)
        threads.emplace_back([&, i] {
            while (!go)
                std::this_thread::yield();
            keys[i] = (i % 2 ? other : service).ownerKey();
        });
    go = true;
    for (auto& t : threads)
        t.join();
    std::string kept;
    std::getline(std::ifstream(file), kept);
    EXPECT_EQ(kept.size(), 43u);
    for (const auto& key : keys)
        EXPECT_EQ(key, kept);
}

TEST_F(Service, ASendOnAWorkerLeavesTheSettingsToTheMainThread) {
    bool offMain = false;
    QObject::connect(&settings, &SettingsStore::changed, [&](const QString&) {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            offMain = true;
    });
    // A server setting changed on the main thread reaches the workers' requests.
    ::unsetenv("PELTO_INVITE_SERVER");
    settings.set("PeltoInviteServer", SettingValue(fake.url() + "/set"));
    fake.answer = R"({"id": "inv-1"})";
    std::atomic<bool> done{false};
    std::optional<InviteService::Sent> sent;
    std::thread worker([&] {
        sent = service.send("ann@example.org", "Olga", "Plans", true, "project-1", std::nullopt);
        done = true;
    });
    // The fake service answers from this thread's events.
    while (!done)
        QCoreApplication::processEvents();
    worker.join();
    QCoreApplication::processEvents();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->id, "inv-1");
    ASSERT_EQ(fake.requests.size(), 1u);
    EXPECT_EQ(fake.requests[0].path, "/set/v1/invites");
    EXPECT_TRUE(settings.contains("PeltoEmailInvitesLastSent"));
    EXPECT_FALSE(offMain) << "the settings were written on a worker";
}

TEST(InviteLinks, TokensOfInvitationLinks) {
    const std::string t16(16, 'a'), t64(64, 'Z');
    struct Case {
        std::string url;
        std::optional<std::string> token;
    };
    const Case cases[] = {
        {"PELTO://INVITE/" + t16, t16},
        {"pelto://invite/" + std::string(15, 'a'), std::nullopt},
        {"pelto://invite/" + t64, t64},
        {"pelto://invite/" + t64 + "a", std::nullopt},
        {"pelto://invite/abcdefghijklmno.", std::nullopt},
        {"pelto://invite/abcdefghijklmn%20", std::nullopt},
        {"pelto://invite/abcdefghijklmnoé", std::nullopt},
        {"pelto://invite", std::nullopt},
        {"pelto://join/" + t16, std::nullopt},
        {"https://invite/" + t16, std::nullopt},
        // The token is the whole path as written: nothing in front of it, escaped or not.
        {"pelto://invite/folder/" + t16, std::nullopt},
        {"pelto://invite/%2e%2e%2f" + t16, std::nullopt},
        {"pelto://invite/%2E%2E/" + t16, std::nullopt},
        {"pelto://invite//" + t16, std::nullopt},
        {"pelto://invite:80/" + t16, std::nullopt},
        {"pelto://invite/" + t16 + "?x=1", t16},
        {"pelto://invite/" + t16 + "#Plans", t16},
        {"pelto://invite/a-b_c" + std::string(11, '0'), "a-b_c" + std::string(11, '0')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InviteService::token(c.url), c.token) << c.url;
    EXPECT_EQ(InviteService::withoutTitle("https://h/share/t#Title"), "https://h/share/t");
}

} // namespace inviteservicetest
